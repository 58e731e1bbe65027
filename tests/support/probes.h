#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class PtyDevice;
class QTextDocument;
class QTextEdit;
class SerialCommunication;

// Plain text of each paragraph of the monitor, oldest first; none when it is
// empty.
QStringList paragraphs(const QTextEdit *monitor);
QString lastParagraph(const QTextEdit *monitor);

// Whether received mark-up was taken for mark-up: a picture, a table or any
// character format other than the entries' own plain runs.
bool holdsRichContent(const QTextDocument *doc);

// CPU time of the whole process, all threads.
qint64 processCpuNs();

// The device sends `bytes`; returns once they have all reached the link (the
// port's own buffer or _rx_buf), as the poll tick finds them after its
// 200 ms. Polls without naps: a stream may take hundreds of reads.
[[nodiscard]] bool deliver(PtyDevice &device, SerialCommunication &link, const QByteArray &bytes);
