#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The receive framing, which needs no port.

// Longest run of bytes held without a separator before it is handed out as a
// line of its own: a device that never ends its line can neither exhaust
// memory nor hand the monitor a line too long to lay out promptly (the
// layout of a line without break points grows with the square of its
// length).
constexpr qsizetype taille_max_ligne = 8 * 1024;

// Cuts the oldest complete line off the front of `tampon` and returns its
// text. A cut whose text is empty (a blank line, undecodable bytes, a
// separator split between two reads) is consumed and the next one is taken,
// so that a device that sends blank lines cannot hold back the lines behind
// them. None once no complete line is left; an unfinished line stays in
// `tampon`.
std::optional<QString> couper_ligne(QByteArray &tampon);

// Whether the link can send `texte`: UTF-8 has no form for half a character
// (a lone surrogate).
bool texte_encodable(const QString &texte);
