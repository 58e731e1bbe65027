// The display rule of device text under arbitrary texts, half characters
// included (see texte_des_octets in entrees.h).
//
// texte_visible: the text, character by character in order, with each
// character that acts on the text around it (a control but the tab, a line
// or paragraph separator, a bidirectional control) replaced by its mark (its
// Control Picture for C0 and DEL, "<U+XXXX>" for the others) and every other
// one kept; so nothing that acts is left, and the visible text is its own
// visible text.
//
// texte_affiche: the visible text with the frame marks U+FDD0 and U+FDD1 as
// U+FFFD, and dotted circles inserted, each perhaps after a zero width
// space, only as many as the graphemes past thirty marks need; no grapheme
// of what it shows holds more than 31 code points; what it shows is its own
// display, and so is that of the visible text.
#include "entrees.h"
#include "texte.h"

#include <QTextBoundaryFinder>

#include <cstdint>

namespace {

constexpr int points_max = 31;
constexpr char16_t cercle = 0x25CC;
constexpr char16_t espace_sans_chasse = 0x200B;

bool controle_bidi(QChar c)
{
    switch (c.direction()) {
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return true;
    default:
        // The marks have the direction of a letter.
        return c == u'\u061C' || c == u'\u200E' || c == u'\u200F';
    }
}

bool agit(QChar c)
{
    return (c.category() == QChar::Other_Control && c != u'\t') || c.category() == QChar::Separator_Line ||
           c.category() == QChar::Separator_Paragraph || controle_bidi(c);
}

QString marque(QChar c)
{
    if (c.unicode() < 0x20)
        return QString(QChar(0x2400 + c.unicode()));
    if (c.unicode() == 0x7F)
        return QString(QChar(0x2421));
    return QStringLiteral("<U+%1>").arg(uint(c.unicode()), 4, 16, QLatin1Char('0')).toUpper();
}

// Code points, a half character counting as one.
int points(QStringView texte)
{
    int n = 0;
    for (qsizetype i = 0; i < texte.size(); ++i) {
        if (!(texte[i].isLowSurrogate() && i > 0 && texte[i - 1].isHighSurrogate()))
            ++n;
    }
    return n;
}

template <typename Action> void pour_chaque_graphe(const QString &texte, Action action)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, texte);
    qsizetype debut = 0;
    for (qsizetype fin = graphemes.toNextBoundary(); fin != -1; fin = graphemes.toNextBoundary()) {
        action(QStringView(texte).mid(debut, fin - debut));
        debut = fin;
    }
}

void verifier_visible(const QString &texte, const QString &visible)
{
    qsizetype j = 0;
    for (qsizetype i = 0; i < texte.size(); ++i) {
        const QString attendu = agit(texte[i]) ? marque(texte[i]) : QString(texte[i]);
        verifier(QStringView(visible).mid(j, attendu.size()) == attendu,
                 "a character is not shown as itself or its mark", [&] {
                     return QStringLiteral("character %1 of [%2]: [%3]").arg(i).arg(en_clair(texte), en_clair(visible));
                 });
        j += attendu.size();
    }
    verifier(j == visible.size(), "more shown than the text holds", [&] { return en_clair(visible); });
    for (const QChar c : visible)
        verifier(!agit(c), "a character that acts is left", [&] { return en_clair(visible); });
    verifier(texte_visible(visible) == visible, "the visible text is not its own visible text",
             [&] { return en_clair(visible); });
}

void verifier_affiche(const QString &visible, const QString &affiche)
{
    QString attendu = visible;
    for (QChar &c : attendu) {
        if (c == QChar(0xFDD0) || c == QChar(0xFDD1))
            c = QChar::ReplacementCharacter;
    }
    // What is shown is the visible text with circles inserted, each perhaps
    // after a zero width space.
    qsizetype k = 0;
    qsizetype cercles = 0;
    const auto inseres = [&] {
        verifier(affiche[k] == QChar(cercle) || (affiche[k] == QChar(espace_sans_chasse) && k + 1 < affiche.size() &&
                                                 affiche[k + 1] == QChar(cercle)),
                 "a character shown that the text does not hold", [&] { return en_clair(affiche); });
        k += affiche[k] == QChar(cercle) ? 1 : 2;
        ++cercles;
    };
    for (const QChar c : std::as_const(attendu)) {
        while (k < affiche.size() && affiche[k] != c)
            inseres();
        verifier(k < affiche.size(), "a character of the text not shown", [&] { return en_clair(affiche); });
        ++k;
    }
    while (k < affiche.size())
        inseres();

    // No more circles than the long graphemes need.
    qsizetype besoin = 0;
    pour_chaque_graphe(attendu, [&](QStringView graphe) {
        // The first 31 points stay as they are; each circle carries 30 more.
        const int reste = points(graphe) - points_max;
        if (reste > 0)
            besoin += (reste + points_max - 2) / (points_max - 1);
    });
    verifier(cercles <= besoin, "more circles than the long graphemes need", [&] { return en_clair(affiche); });

    pour_chaque_graphe(affiche, [&](QStringView graphe) {
        verifier(points(graphe) <= points_max, "a grapheme past thirty marks is shown", [&] {
            return QStringLiteral("%1 code points: [%2]").arg(points(graphe)).arg(en_clair(graphe.toString()));
        });
    });
    for (const QChar c : affiche) {
        verifier(c != QChar(0xFDD0) && c != QChar(0xFDD1), "a frame mark is shown", [&] { return en_clair(affiche); });
        verifier(!agit(c), "a character that acts is shown", [&] { return en_clair(affiche); });
    }
    verifier(texte_affiche(affiche) == affiche, "what is shown is not its own display",
             [&] { return en_clair(affiche); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString texte =
        texte_des_octets(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QString visible = texte_visible(texte);
    verifier_visible(texte, visible);
    const QString affiche = texte_affiche(texte);
    verifier_affiche(visible, affiche);
    verifier(texte_affiche(visible) == affiche, "the visible text is shown otherwise than the text",
             [&] { return en_clair(affiche); });
    return 0;
}
