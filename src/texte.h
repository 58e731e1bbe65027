#pragma once

#include <QString>

// Text rules that every unit shares, below the serial link: the trims and the
// console.

// Writes one diagnostic line to standard output and flushes it at once, so
// the console keeps the order of events even when output is redirected.
void ecrire_console(const QString &ligne);

// The text without the characters at either end for which `a_retirer` holds.
QString retirer_aux_bouts(const QString &texte, bool (*a_retirer)(QChar));

// Trims white space at both ends, the four information separators (28 to 31)
// included, as operators' tools commonly do.
QString retirer_blancs(const QString &texte);
