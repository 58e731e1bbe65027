/*
 * Measures process CPU time and pushes device bytes through to the link, running the Qt event loop
 * until the link's pending count has grown by the amount sent.
 */
#include "link_probes.h"

#include "pty_device.h"
#include "serial_comm.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <ctime>

namespace {

qsizetype pendingBytes(const SerialCommunication &link)
{
    return link.octets_en_attente();
}

} // namespace

qint64 processCpuNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

bool deliver(PtyDevice &device, const SerialCommunication &link, const QByteArray &bytes)
{
    // Taken before the write, which may itself run the event loop and let bytes reach the link.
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
