#pragma once

#include "link_probes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QTextDocument;
class QTextEdit;
class QWidget;

// Plain text of each paragraph of the monitor, oldest first; none when it is
// empty.
QStringList paragraphs(const QTextEdit *monitor);
QString lastParagraph(const QTextEdit *monitor);

// Whether received mark-up was taken for mark-up: a picture, a table or any
// character format other than the entries' own plain runs.
bool holdsRichContent(const QTextDocument *doc);

// The texts that painting `widget` draws, one per run of text, in the order
// drawn: what the operator reads, elided or not, whatever the fonts.
QStringList textsDrawn(QWidget *widget);
