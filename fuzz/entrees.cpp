/*
 * Turns the raw bytes of a fuzz input into the reads of a stream or an edit of a command line, and
 * aborts with a message when an invariant breaks. saisie gets its text through texte_des_octets,
 * while lectures leaves its bytes undecoded. Nothing is kept between calls, so an input replays
 * identically.
 */
#include "entrees.h"

#include <cstdio>
#include <cstdlib>

void echec(const char *quoi, const QString &detail)
{
    std::fprintf(stderr, "invariant broken: %s %s\n", quoi, qPrintable(detail));
    std::abort();
}

QString en_clair(const QString &texte, qsizetype longueur)
{
    QString sortie;
    for (const QChar c : texte.left(longueur)) {
        // The backslash is escaped too, so that one in the report always starts a code.
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F && c != u'\\')
            sortie += c;
        else
            sortie += QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
    }
    if (texte.size() > longueur)
        sortie += QStringLiteral("... (%1 characters)").arg(texte.size());
    return sortie;
}

QList<QByteArray> lectures(const QByteArray &entree)
{
    QList<QByteArray> lues;
    for (qsizetype i = 0; i < entree.size();) {
        const auto tete = static_cast<unsigned char>(entree[i++]);
        qsizetype longueur = tete;
        if (tete >= 0xF0) {
            if (i >= entree.size())
                break;
            // F2 05 announces 2 * 256 + 5 = 517 bytes; FF FF gives the most, 4095.
            longueur = (tete & 0x0F) * 256 + static_cast<unsigned char>(entree[i++]);
        }
        lues.append(entree.mid(i, longueur));
        i += longueur;
    }
    return lues;
}

namespace {

bool suite(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

} // namespace

QString texte_des_octets(const QByteArray &octets)
{
    const auto *p = reinterpret_cast<const unsigned char *>(octets.constData());
    const qsizetype fin = octets.size();
    QString texte;
    texte.reserve(fin);
    for (qsizetype i = 0; i < fin;) {
        const unsigned char c = p[i];
        char32_t point = c;
        int longueur = 1;
        // C0, C1 and the bounds on the second byte after E0 and F0 shut out overlong forms; the
        // bound after F4 keeps the point within U+10FFFF, which two surrogates can hold.
        if (c >= 0xC2 && c <= 0xDF && i + 1 < fin && suite(p[i + 1])) {
            point = char32_t(c & 0x1F) << 6 | (p[i + 1] & 0x3F);
            longueur = 2;
        } else if (c >= 0xE0 && c <= 0xEF && i + 2 < fin && suite(p[i + 1]) && suite(p[i + 2]) &&
                   (c != 0xE0 || p[i + 1] >= 0xA0)) {
            point = char32_t(c & 0x0F) << 12 | char32_t(p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F);
            longueur = 3;
        } else if (c >= 0xF0 && c <= 0xF4 && i + 3 < fin && suite(p[i + 1]) && suite(p[i + 2]) && suite(p[i + 3]) &&
                   (c != 0xF0 || p[i + 1] >= 0x90) && (c != 0xF4 || p[i + 1] <= 0x8F)) {
            point = char32_t(c & 0x07) << 18 | char32_t(p[i + 1] & 0x3F) << 12 | char32_t(p[i + 2] & 0x3F) << 6 |
                    (p[i + 3] & 0x3F);
            longueur = 4;
        }
        if (QChar::requiresSurrogates(point)) {
            texte += QChar(QChar::highSurrogate(point));
            texte += QChar(QChar::lowSurrogate(point));
        } else {
            texte += QChar(char16_t(point));
        }
        // A broken sequence advances by one byte, so the next is read afresh: E2 41 gives U+00E2,
        // then "A".
        i += longueur;
    }
    return texte;
}

Saisie saisie(const QByteArray &entree)
{
    Saisie edition;
    const auto longueur = entree.isEmpty() ? 0x80 : static_cast<unsigned char>(entree[0]);
    edition.longueur_max = longueur & 0x80 ? longueur_ligne_panneau : 1 + longueur;
    edition.texte = texte_des_octets(entree.mid(2));
    // The added one keeps the divisor above zero for an empty text and allows the end: with three
    // code units, 7 % 4 = 3.
    edition.curseur = entree.size() < 2 ? 0 : static_cast<unsigned char>(entree[1]) % (edition.texte.size() + 1);
    return edition;
}
