#include "trame.h"

#include "texte.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

bool est_separateur(char c)
{
    return c == '\r' || c == '\n';
}

bool est_continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Length that a sequence beginning with this byte announces: 1 for ASCII, 0
// for a byte that cannot begin one.
int longueur_annoncee(unsigned char c)
{
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return 2;
    if (c >= 0xE0 && c <= 0xEF)
        return 3;
    if (c >= 0xF0 && c <= 0xF4)
        return 4;
    return 0;
}

// Length of the well-formed UTF-8 sequence at `i`, or 0 when the byte there
// does not begin one.
int longueur_sequence(const unsigned char *octets, qsizetype i, qsizetype fin)
{
    const unsigned char c = octets[i];
    const int longueur = longueur_annoncee(c);
    if (longueur <= 1)
        return longueur;
    if (i + longueur > fin)
        return 0;
    // Second bytes that would make an overlong form, a surrogate or a code
    // point past U+10FFFF.
    const unsigned char min2 = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    const unsigned char max2 = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    if (octets[i + 1] < min2 || octets[i + 1] > max2)
        return 0;
    for (int k = 2; k < longueur; ++k) {
        if (!est_continuation(octets[i + k]))
            return 0;
    }
    return longueur;
}

// Decodes UTF-8, leaving out every byte that is not part of a well-formed
// sequence instead of replacing it, so a stray byte never shows as a glyph.
QString decoder_utf8_strict(const char *octets, qsizetype fin)
{
    const auto *p = reinterpret_cast<const unsigned char *>(octets);
    // A byte order mark is a character like any other here: a line may
    // begin with one.
    QStringDecoder decodeur(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    // The well-formed runs go over whole; only what lies between them is
    // left out.
    QByteArray propre;
    qsizetype debut_bon = 0;
    for (qsizetype i = 0; i < fin;) {
        const int n = longueur_sequence(p, i, fin);
        if (n > 0) {
            i += n;
            continue;
        }
        if (propre.isEmpty())
            propre.reserve(fin);
        propre.append(octets + debut_bon, i - debut_bon);
        debut_bon = ++i;
    }
    if (debut_bon == 0)
        return decodeur(QByteArrayView(octets, fin));
    propre.append(octets + debut_bon, fin - debut_bon);
    return decodeur(propre);
}

// The link trims only these; tabs and the rest of white space are left for
// the monitor.
bool est_espace_cr_lf(QChar c)
{
    return c == u' ' || c == u'\r' || c == u'\n';
}

bool est_octet_espace_cr_lf(char c)
{
    return c == ' ' || c == '\r' || c == '\n';
}

// The text of a line's bytes, without space, CR and LF at its ends.
QString texte_de_ligne(const char *debut, qsizetype longueur)
{
    const char *fin = debut + longueur;
    // Nearly every line is ASCII, which reads as Latin-1 just as it stands,
    // and whose trim is the trim of its bytes.
    if (std::all_of(debut, fin, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        while (debut < fin && est_octet_espace_cr_lf(*debut))
            ++debut;
        while (fin > debut && est_octet_espace_cr_lf(fin[-1]))
            --fin;
        return QString::fromLatin1(debut, fin - debut);
    }
    return retirer_aux_bouts(decoder_utf8_strict(debut, longueur), est_espace_cr_lf);
}

// One cut at the front of the buffer: the text of its first complete line,
// empty when nothing is left of it, or none when no line is complete yet.
std::optional<QString> couper_en_tete(QByteArray &tampon)
{
    const char *debut = tampon.constData();
    const char *fin = debut + tampon.size();
    const char *sep = std::find_if(debut, fin, est_separateur);
    qsizetype longueur = sep - debut;
    qsizetype consommes = longueur;

    if (longueur > taille_max_ligne || (sep == fin && tampon.size() >= taille_max_ligne)) {
        // A run without separator this long is handed out as it stands; the
        // cut goes before a character that would straddle it.
        longueur = taille_max_ligne;
        qsizetype tete = longueur - 1;
        while (tete > 0 && longueur - tete < 4 && est_continuation(static_cast<unsigned char>(debut[tete])))
            --tete;
        const int attendu = qMax(1, longueur_annoncee(static_cast<unsigned char>(debut[tete])));
        if (tete + attendu > longueur)
            longueur = tete;
        consommes = longueur;
    } else if (sep == fin) {
        return std::nullopt;
    } else {
        const char *apres = std::find_if_not(sep, fin, est_separateur);
        consommes = apres - debut;
    }

    QString texte = texte_de_ligne(debut, longueur);
    tampon.remove(0, consommes);
    return texte;
}

} // namespace

std::optional<QString> couper_ligne(QByteArray &tampon)
{
    while (auto texte = couper_en_tete(tampon)) {
        if (!texte->isEmpty())
            return texte;
    }
    return std::nullopt;
}

bool texte_encodable(const QString &texte)
{
    for (qsizetype i = 0; i < texte.size(); ++i) {
        const QChar c = texte.at(i);
        if (c.isHighSurrogate() && i + 1 < texte.size() && texte.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    return true;
}
