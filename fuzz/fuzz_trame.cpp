// Arbitrary received bytes, cut at arbitrary read boundaries, through the
// link's line framing and into the monitor's entries, checking what the
// tests state: lines of at most 8 KiB that rejoin the received bytes less
// separators, trimmed spaces and dropped bytes; one paragraph per entry;
// never more than the monitor keeps; in its text, no control character, line
// or paragraph separator or bidirectional control, only their marks.
//
// The input is a series of reads: a byte N below 0xF0 announces a read of N
// bytes (0: a tick that finds nothing new), a byte 0xFH followed by a byte L
// a read of H * 256 + L bytes; the announced bytes follow.
#include "serial_comm.h"
#include "widgets.h"

#include <QApplication>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void echec(const char *quoi, const QString &detail = QString())
{
    std::fprintf(stderr, "invariant broken: %s %s\n", quoi, qPrintable(detail));
    std::abort();
}

void verifier(bool condition, const char *quoi, const QString &detail = QString())
{
    if (!condition)
        echec(quoi, detail);
}

bool ecartable(char octet)
{
    // What the framing may leave out: separators, the spaces it trims and
    // bytes outside any well-formed UTF-8 sequence, which are never ASCII.
    return octet == '\r' || octet == '\n' || octet == ' ' || static_cast<unsigned char>(octet) >= 0x80;
}

// The characters that Unicode lets reorder the text around them.
bool controle_bidi(char16_t c)
{
    for (const char16_t bidi : {u'\u061C', u'\u200E', u'\u200F', u'\u202A', u'\u202B', u'\u202C', u'\u202D', u'\u202E',
                                u'\u2066', u'\u2067', u'\u2068', u'\u2069'}) {
        if (c == bidi)
            return true;
    }
    return false;
}

// What must never stand in an entry as such: a control (the tab aside), a
// line or paragraph separator, a bidirectional control.
bool agit_sur_le_texte(QChar c)
{
    return (c.category() == QChar::Other_Control && c != u'\t') || c.category() == QChar::Separator_Line ||
           c.category() == QChar::Separator_Paragraph || controle_bidi(c.unicode());
}

// The monitor's display rule, written apart from it: control pictures for C0
// and DEL, the code of the others that act on the text, and the replacement
// character for the frame marks that would open paragraphs of their own.
QString affichage_attendu(const QString &texte)
{
    QString sortie;
    for (const QChar c : texte) {
        if (c.unicode() < 0x20 && c != u'\t')
            sortie += QChar(0x2400 + c.unicode());
        else if (c.unicode() == 0x7F)
            sortie += QChar(0x2421);
        else if (agit_sur_le_texte(c))
            sortie += QStringLiteral("<U+%1>").arg(uint(c.unicode()), 4, 16, QLatin1Char('0')).toUpper();
        else if (c == QChar(0xFDD0) || c == QChar(0xFDD1))
            sortie += QChar::ReplacementCharacter;
        else
            sortie += c;
    }
    return sortie;
}

TerminalSerie *moniteur = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Lives as long as the process: the monitor is never destroyed.
    new QApplication(*argc, *argv);
    moniteur = new TerminalSerie;
    moniteur->setReadOnly(true);
    moniteur->setUndoRedoEnabled(false);
    moniteur->resize(450, 206);
    moniteur->show();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray entree(reinterpret_cast<const char *>(data), qsizetype(size));
    // The line buffer as the link holds it between two drains.
    QByteArray tampon;
    moniteur->clear();
    QByteArray recu;
    QStringList lignes;
    int entrees = 0;

    for (qsizetype i = 0; i < entree.size();) {
        const auto tete = static_cast<unsigned char>(entree[i++]);
        qsizetype longueur = tete;
        if (tete >= 0xF0) {
            if (i >= entree.size())
                break;
            longueur = (tete & 0x0F) * 256 + static_cast<unsigned char>(entree[i++]);
        }
        const QByteArray lu = entree.mid(i, longueur);
        i += lu.size();
        recu += lu;

        // One poll tick: the drain as the link runs it, then the entries.
        tampon += lu;
        QStringList tick;
        while (auto ligne = couper_ligne(tampon))
            tick += *ligne;
        verifier(!tampon.contains('\r') && !tampon.contains('\n'), "complete line left after a drain");
        verifier(tampon.size() < SerialCommunication::taille_max_ligne, "run past the bound left after a drain");

        moniteur->commencer_lot();
        for (const QString &ligne : std::as_const(tick)) {
            QStringEncoder encodeur(QStringConverter::Utf8);
            const QByteArray utf8 = encodeur(ligne);
            verifier(!encodeur.hasError(), "line without a UTF-8 form");
            verifier(!ligne.isEmpty(), "empty line handed out");
            verifier(utf8.size() <= SerialCommunication::taille_max_ligne, "line past 8 KiB", ligne.left(40));
            verifier(!ligne.contains(u'\r') && !ligne.contains(u'\n'), "separator inside a line");
            verifier(!ligne.startsWith(u' ') && !ligne.endsWith(u' '), "space left at an end");
            moniteur->ajouter_rx(ligne);
        }
        moniteur->terminer_lot();
        entrees += int(tick.size());
        lignes += tick;

        QTextDocument *doc = moniteur->document();
        const int attendus = qMin(entrees, TerminalSerie::paragraphes_max);
        verifier(doc->isEmpty() ? attendus == 0 : doc->blockCount() == attendus, "not one paragraph per entry",
                 QString::number(doc->blockCount()));
        if (!tick.isEmpty()) {
            const QString cercle(QChar(0x25CC));
            const QString montre = doc->lastBlock().text();
            verifier(QString(montre).remove(cercle) ==
                         QString(affichage_attendu(QStringLiteral("RX: ") + tick.last())).remove(cercle),
                     "newest entry does not show its line", montre.left(40));
            QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, montre);
            qsizetype debut = 0;
            for (qsizetype fin = graphemes.toNextBoundary(); fin != -1; fin = graphemes.toNextBoundary()) {
                verifier(montre.mid(debut, fin - debut).toUcs4().size() <= 31, "grapheme past thirty marks");
                debut = fin;
            }
        }
    }

    for (QTextBlock bloc = moniteur->document()->firstBlock(); bloc.isValid(); bloc = bloc.next()) {
        const QString texte = bloc.text();
        for (const QChar c : texte)
            verifier(!agit_sur_le_texte(c), "control, separator or bidirectional control in the monitor's text",
                     QString::number(c.unicode(), 16));
    }

    // The lines rejoin what was received: every byte up to what the link
    // still holds is in a line, in order, or one the framing may leave out.
    verifier(recu.endsWith(tampon), "held bytes are not the end of what came");
    const QByteArray passe = recu.left(recu.size() - tampon.size());
    qsizetype position = 0;
    for (const QString &ligne : std::as_const(lignes)) {
        for (const char octet : ligne.toUtf8()) {
            while (position < passe.size() && passe[position] != octet) {
                verifier(ecartable(passe[position]), "received byte missing from the lines", ligne.left(40));
                ++position;
            }
            verifier(position < passe.size(), "line holds bytes that were not received", ligne.left(40));
            ++position;
        }
    }
    for (; position < passe.size(); ++position)
        verifier(ecartable(passe[position]), "received byte missing from the lines");
    return 0;
}
