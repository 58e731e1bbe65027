#include "probes.h"

#include "pty_device.h"
#include "serial_comm.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QThread>

#include <ctime>

namespace {

qsizetype pendingBytes(const SerialCommunication &link)
{
    return (link.serial_conn ? link.serial_conn->bytesAvailable() : 0) + link._rx_buf.size();
}

} // namespace

QStringList paragraphs(const QTextEdit *monitor)
{
    QStringList out;
    const QTextDocument *doc = monitor->document();
    if (doc->isEmpty())
        return out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        out.append(b.text());
    return out;
}

QString lastParagraph(const QTextEdit *monitor)
{
    return monitor->document()->lastBlock().text();
}

bool holdsRichContent(const QTextDocument *doc)
{
    if (!doc->rootFrame()->childFrames().isEmpty())
        return true;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat() || f.isAnchor() || f.fontWeight() > QFont::Normal || f.fontItalic())
                return true;
        }
    }
    return false;
}

qint64 processCpuNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

bool deliver(PtyDevice &device, SerialCommunication &link, const QByteArray &bytes)
{
    const qsizetype expected = pendingBytes(link) + bytes.size();
    device.write(bytes);
    const QDeadlineTimer deadline(5000);
    while (pendingBytes(link) < expected) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
        QThread::usleep(50);
    }
    return true;
}
