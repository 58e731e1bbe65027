// The command line's admission and splitting under arbitrary edits (see
// saisie in entrees.h): nothing reaches the wire that the operator did not
// see whole, no command is cut, and the commands rejoin what was admitted.
//
// The admitted text is checked against a model of what the line may take:
// the text with its invisible controls and half characters left out and
// each run of characters that end commands as one LF. What is admitted is
// that model when it fits the line (the "$" put back in front counting),
// otherwise its longest part that fits and ends where a command ends; the
// commands left out are the rest; a refusal only when not even the first
// command fits; the cursor stays behind the same characters.
//
// What is sent is what the line then holds, split: each command a whole line
// of it, trimmed, blank lines giving none, without a character that ends a
// command or one that does not show, and encodable; the wire's CR LF are the
// commands' ends only. Any text at all splits into commands that are its
// lines, in order, trimmed, nothing else of it lost.
#include "controleur.h"
#include "entrees.h"
#include "trame.h"

#include <QStringList>

#include <cstdint>

namespace {

// Whether the line keeps the bidirectional controls out, like the other
// controls that do not show. The checks hold for either rule as long as this
// is false; true demands that they are kept out.
constexpr bool bidi_hors_de_la_ligne = false;

bool fin_de_commande(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0 || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r' || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool invisible(QChar c)
{
    return c.category() == QChar::Other_Control && c != u'\t' && !fin_de_commande(c);
}

bool controle_bidi(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

// Unicode's Default_Ignorable_Code_Point set, the bidirectional controls
// among them: drawn as nothing, so the line keeps them out.
bool ignorable(char32_t u)
{
    static constexpr char32_t plages[][2] = {
        {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},
        {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164},
        {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3},
        {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    for (const auto &plage : plages)
        if (u >= plage[0] && u <= plage[1])
            return true;
    return false;
}

bool blanc(QChar c)
{
    return c.isSpace() || (c.unicode() >= 28 && c.unicode() <= 31);
}

bool demi_caractere(const QString &texte, qsizetype i)
{
    const QChar c = texte[i];
    if (c.isHighSurrogate())
        return i + 1 >= texte.size() || !texte[i + 1].isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !texte[i - 1].isHighSurrogate();
    return false;
}

// What the line may take of `texte`.
QString modele(const QString &texte, bool sans_bidi)
{
    QString sortie;
    bool en_fin = false;
    for (qsizetype i = 0; i < texte.size(); ++i) {
        const QChar c = texte[i];
        if (sans_bidi && c.isHighSurrogate() && i + 1 < texte.size() && texte[i + 1].isLowSurrogate() &&
            ignorable(QChar::surrogateToUcs4(c, texte[i + 1]))) {
            ++i;
            continue;
        }
        if (invisible(c) || demi_caractere(texte, i) || (sans_bidi && ignorable(c.unicode())))
            continue;
        if (fin_de_commande(c)) {
            if (!en_fin)
                sortie += u'\n';
            en_fin = true;
            continue;
        }
        en_fin = false;
        sortie += c;
    }
    return sortie;
}

// The commands of a text whose only line end is LF: its lines, trimmed,
// blank ones left out.
QStringList lignes(const QString &texte)
{
    QStringList commandes;
    for (const QString &ligne : texte.split(u'\n')) {
        qsizetype debut = 0;
        qsizetype fin = ligne.size();
        while (debut < fin && blanc(ligne[debut]))
            ++debut;
        while (fin > debut && blanc(ligne[fin - 1]))
            --fin;
        if (fin > debut)
            commandes += ligne.mid(debut, fin - debut);
    }
    return commandes;
}

// What breaks the admission of `edition` as `admise` under the model, or
// nothing.
QString ecart(const Saisie &edition, const SaisieAdmise &admise, bool sans_bidi)
{
    const QString m = modele(edition.texte, sans_bidi);
    const qsizetype place = m.startsWith(u'$') ? edition.longueur_max : edition.longueur_max - 1;
    const QStringList toutes = lignes(m);
    if (admise.refusee) {
        if (m.left(place + 1).contains(u'\n'))
            return QStringLiteral("refused, though a command fits");
        if (admise.commandes_omises != toutes.size())
            return QStringLiteral("refused, %1 commands told left out of %2")
                .arg(admise.commandes_omises)
                .arg(toutes.size());
        return QString();
    }
    const QString &t = admise.texte;
    if (t.size() > place)
        return QStringLiteral("%1 characters admitted where %2 fit").arg(t.size()).arg(place);
    if (m.size() <= place && t != m)
        return QStringLiteral("a text that fits is not taken as it is: [%1], expected [%2]")
            .arg(en_clair(t), en_clair(m));
    if (m.left(t.size()) != t)
        return QStringLiteral("admitted [%1] does not begin [%2]").arg(en_clair(t), en_clair(m));
    if (t.size() < m.size() && m[t.size()] != u'\n')
        return QStringLiteral("a command cut: [%1] of [%2]").arg(en_clair(t), en_clair(m));
    if (t.size() < m.size() && m.mid(t.size() + 1, place - t.size()).contains(u'\n'))
        return QStringLiteral("cut before a command that fits: [%1] of [%2]").arg(en_clair(t), en_clair(m));
    const QStringList gardees = lignes(t);
    if (toutes.mid(0, gardees.size()) != gardees || gardees.size() + admise.commandes_omises != toutes.size())
        return QStringLiteral("%1 commands kept and %2 told left out of %3")
            .arg(gardees.size())
            .arg(admise.commandes_omises)
            .arg(toutes.size());
    const qsizetype c = edition.curseur;
    if (c == 0 || c == edition.texte.size() || !edition.texte[c].isLowSurrogate() ||
        !edition.texte[c - 1].isHighSurrogate()) {
        const qsizetype attendu = qMin(modele(edition.texte.left(c), sans_bidi).size(), t.size());
        if (admise.curseur != attendu)
            return QStringLiteral("cursor at %1, expected %2").arg(admise.curseur).arg(attendu);
    }
    return QString();
}

// The commands are the lines of `texte`, in order, trimmed, and nothing of
// it but white space and line ends is left out.
void verifier_decoupage(const QString &texte, const QStringList &commandes)
{
    qsizetype position = 0;
    for (qsizetype i = 0; i < commandes.size(); ++i) {
        const QString &commande = commandes[i];
        verifier(!commande.isEmpty(), "an empty command", [&] { return en_clair(texte); });
        verifier(!blanc(commande.front()) && !blanc(commande.back()), "a command not trimmed",
                 [&] { return en_clair(commande); });
        for (const QChar c : commande)
            verifier(!fin_de_commande(c), "a line end inside a command", [&] { return en_clair(commande); });
        bool fin_vue = i == 0;
        while (position < texte.size() && (blanc(texte[position]) || fin_de_commande(texte[position]))) {
            fin_vue = fin_vue || fin_de_commande(texte[position]);
            ++position;
        }
        verifier(fin_vue, "two commands out of one line", [&] { return en_clair(texte); });
        verifier(QStringView(texte).mid(position, commande.size()) == commande, "a command is not its line's text",
                 [&] { return QStringLiteral("[%1] in [%2]").arg(en_clair(commande), en_clair(texte)); });
        position += commande.size();
        verifier(position == texte.size() || blanc(texte[position]) || fin_de_commande(texte[position]),
                 "a command cut inside its line",
                 [&] { return QStringLiteral("[%1] in [%2]").arg(en_clair(commande), en_clair(texte)); });
    }
    for (; position < texte.size(); ++position)
        verifier(blanc(texte[position]) || fin_de_commande(texte[position]), "text left out of the commands",
                 [&] { return en_clair(texte); });
}

// What the operator sees in the line, and what goes to the device from it.
void verifier_envoi(const SaisieAdmise &admise, qsizetype longueur_max)
{
    const QString ligne = admise.texte.startsWith(u'$') ? admise.texte : QStringLiteral("$") + admise.texte;
    verifier(ligne.size() <= longueur_max, "the line holds more than it shows", [&] { return en_clair(ligne); });
    for (qsizetype i = 0; i < ligne.size(); ++i) {
        const QChar c = ligne[i];
        verifier(!invisible(c) && !demi_caractere(ligne, i), "a character in the line that does not show",
                 [&] { return en_clair(ligne); });
        verifier(!fin_de_commande(c) || c == u'\n', "a line end in the line other than LF",
                 [&] { return en_clair(ligne); });
        if (bidi_hors_de_la_ligne)
            verifier(!controle_bidi(c), "a bidirectional control in the line", [&] { return en_clair(ligne); });
    }
    const QStringList commandes = decouper_commandes(ligne);
    verifier_decoupage(ligne, commandes);
    verifier(commandes == lignes(ligne), "the commands are not the lines that the operator sees",
             [&] { return en_clair(ligne); });

    QByteArray fil;
    for (const QString &commande : commandes) {
        verifier(texte_encodable(commande), "a command that cannot be sent", [&] { return en_clair(commande); });
        fil += commande.toUtf8() + "\r\n";
    }
    QStringList recues = QString::fromUtf8(fil).split(QStringLiteral("\r\n"));
    recues.removeLast();
    verifier(recues == commandes, "the wire holds line ends inside a command", [&] { return en_clair(ligne); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Saisie edition = saisie(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    for (const QChar c : edition.texte)
        verifier(termine_commande(c) == fin_de_commande(c), "a character ends commands against the rule",
                 [&] { return QString::number(c.unicode(), 16); });
    verifier_decoupage(edition.texte, decouper_commandes(edition.texte));

    const SaisieAdmise admise = admettre_saisie(edition.texte, edition.curseur, edition.longueur_max);
    const QString avec_bidi = ecart(edition, admise, false);
    const QString sans_bidi = ecart(edition, admise, true);
    if (bidi_hors_de_la_ligne)
        verifier(sans_bidi.isEmpty(), "admission", [&] { return sans_bidi; });
    else
        verifier(avec_bidi.isEmpty() || sans_bidi.isEmpty(), "admission", [&] { return avec_bidi; });
    if (!admise.refusee)
        verifier_envoi(admise, edition.longueur_max);
    return 0;
}
