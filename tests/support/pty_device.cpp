/*
 * Acts as the far end of a serial line by holding the master side of a pseudo-terminal. Reads and
 * writes go through m_master, with deadlines taken from the monotonic clock. write() and
 * readUntil() run the Qt event loop while they wait, so that a program in the same thread can move
 * its bytes; readAvailable() blocks instead. During a recording a helper thread does the reading,
 * and close() ends it first.
 */
#include "pty_device.h"

#include "raw_pty.h"

#include <QTest>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

PtyDevice::PtyDevice()
{
    const RawPty pty = openRawPty();
    if (pty.master < 0) {
        qWarning("openpty: %s", std::strerror(errno));
        return;
    }
    m_master = pty.master;
    m_path = pty.slavePath;
}

PtyDevice::~PtyDevice()
{
    close();
}

qint64 PtyDevice::nowNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool PtyDevice::portHeldOpen() const
{
    return ptySlaveHeldOpen(m_master);
}

bool PtyDevice::permissionsApply()
{
    return ::geteuid() != 0;
}

bool PtyDevice::setAccessible(bool accessible)
{
    // 0620 lets the owner read and write and the group write.
    return ::chmod(m_path.toLocal8Bit().constData(), accessible ? 0620 : 0) == 0;
}

void PtyDevice::write(const QByteArray &bytes)
{
    if (m_master < 0) {
        QTest::qFail("PtyDevice::write after close()", __FILE__, __LINE__);
        return;
    }
    // Ten seconds for the whole call, not for each piece.
    const qint64 deadline = nowNs() + 10'000'000'000LL;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            // A write may take only a part: if 4096 of 10000 bytes went, the next one starts at
            // offset 4096.
            done += n;
            continue;
        }
        // A full line (EAGAIN) or a signal (EINTR) only leads to another try.
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            QTest::qFail(
                qPrintable(QStringLiteral("PtyDevice::write: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))),
                __FILE__, __LINE__);
            return;
        }
        if (nowNs() > deadline) {
            QTest::qFail("PtyDevice::write: nobody takes the bytes", __FILE__, __LINE__);
            return;
        }
        QTest::qWait(1);
    }
}

QByteArray PtyDevice::readOnce()
{
    QByteArray out;
    if (m_master < 0)
        return out;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, chunk, sizeof chunk);
        if (n > 0) {
            out.append(chunk, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EAGAIN: nothing more; EIO: the slave is not open at the moment.
        break;
    }
    return out;
}

QByteArray PtyDevice::readAvailable(int waitMs)
{
    QByteArray out = readOnce();
    if (!out.isEmpty() || waitMs <= 0 || m_master < 0)
        return out;
    const qint64 deadline = nowNs() + qint64(waitMs) * 1'000'000;
    while (out.isEmpty()) {
        // Rounded down to whole milliseconds, so the wait ends once less than one is left.
        const qint64 left = (deadline - nowNs()) / 1'000'000;
        if (left <= 0)
            break;
        pollfd pfd{m_master, POLLIN, 0};
        const int r = ::poll(&pfd, 1, int(left));
        out = readOnce();
        // With the slave closed the master polls as hung up at once; do not
        // spin on it.
        if (out.isEmpty() && r > 0 && (pfd.revents & POLLHUP))
            ::usleep(2000);
    }
    return out;
}

QByteArray PtyDevice::readUntil(const QByteArray &needle, int timeoutMs)
{
    QByteArray out;
    const qint64 deadline = nowNs() + qint64(timeoutMs) * 1'000'000;
    for (;;) {
        out += readOnce();
        // The search covers all that was gathered, so a needle split over two reads is found. The
        // deadline is tested after the read, so a timeout of 0 still reads once.
        if (out.contains(needle) || nowNs() >= deadline)
            return out;
        QTest::qWait(2);
    }
}

void PtyDevice::startRecording()
{
    if (m_master < 0 || m_recorder.joinable())
        return;
    m_stopRecording = false;
    m_recorded.clear();
    m_recorder = std::thread([this] {
        while (!m_stopRecording) {
            pollfd pfd{m_master, POLLIN, 0};
            // The 5 ms limit lets the thread notice a stop request on a quiet line.
            const int r = ::poll(&pfd, 1, 5);
            const QByteArray chunk = readOnce();
            if (!chunk.isEmpty()) {
                const std::lock_guard<std::mutex> lock(m_recordedLock);
                // readOnce() empties the line first, so one stamp covers everything it collected.
                m_recorded.append(Received{chunk, nowNs()});
            } else if (r > 0 && (pfd.revents & POLLHUP)) {
                ::usleep(2000);
            }
        }
    });
}

QList<PtyDevice::Received> PtyDevice::stopRecording()
{
    if (m_recorder.joinable()) {
        m_stopRecording = true;
        m_recorder.join();
    }
    const std::lock_guard<std::mutex> lock(m_recordedLock);
    return std::exchange(m_recorded, {});
}

void PtyDevice::close()
{
    // The helper thread must end before the descriptor that it polls is closed; what it recorded
    // is dropped.
    stopRecording();
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}
