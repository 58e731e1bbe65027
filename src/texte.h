#pragma once

#include <QString>

// Text rules that every unit shares, below the serial link: the trims, how
// device text is shown, and the console.

// Hands one diagnostic line to the console and returns at once: a thread of
// its own writes the lines to standard output, in order, each once. A console
// that nobody reads (a pipe left full, a terminal held by Ctrl-S, one left
// non-blocking) must not stop the window, nor one closed under the program (a
// reader gone, a terminal hung up) end it. While the console takes nothing,
// the newest `lignes_console_max` lines, within `octets_console_max` bytes,
// wait; older ones are dropped, and a line says how many once the console
// takes text again.
void ecrire_console(const QString &ligne);

// Waits until the console has taken every line handed to it, at most
// `delai_ms` ms; false if some are still waiting then. The program's end runs
// it too, with a short bound, so its last lines are not lost.
bool vider_console(int delai_ms = 10000);

constexpr int lignes_console_max = 1000;
constexpr qsizetype octets_console_max = qsizetype(1) << 20;

// Device text as the panel shows it, in the monitor, the window title and the
// console: characters that act instead of showing (moving the cursor,
// breaking the line, reordering the text around them, or starting terminal
// sequences) become visible marks. C0 controls but the tab show as their
// Control Pictures (U+2400 + code), DEL as U+2421. The C1 controls, the line
// and paragraph separators and the bidirectional controls have no pictures:
// they show as their code, "<U+0085>". Every other character is kept, tabs
// included.
QString texte_visible(const QString &texte);

// The text of a monitor entry as it is shown: every character, in order, by
// the rule above, so that one entry is one paragraph of one line until it
// wraps, and nothing in it reorders or hides the rest. A grapheme past thirty
// marks goes on with its marks on a dotted circle (U+25CC), after a zero
// width space (U+200B) where the circle would otherwise fall into the
// grapheme (after a prepended mark such as U+0600), and the two frame marks
// that a text document reserves (U+FDD0, U+FDD1) show as U+FFFD.
QString texte_affiche(const QString &texte);

// The bidirectional controls: the Arabic letter mark, the left-to-right and
// right-to-left marks, the embeddings and overrides, and the isolates. They
// show nothing themselves and reorder the text around them.
bool est_controle_bidi(QChar c);

// Unicode's default-ignorable code points (Default_Ignorable_Code_Point, of
// DerivedCoreProperties): drawn as nothing where a font has no glyph for
// them, the bidirectional controls among them. A text that holds them reads
// as one without them.
bool est_ignorable_par_defaut(char32_t u);

// The text without the characters at either end for which `a_retirer` holds.
QString retirer_aux_bouts(const QString &texte, bool (*a_retirer)(QChar));

// Trims white space at both ends, the four information separators (28 to 31)
// included, as operators' tools commonly do.
QString retirer_blancs(const QString &texte);
