/*
 * Replaces standard output with a full pipe and starts a thread that leaves it unread until
 * release() or the end of the patience. release() then wakes the reader, flushes, restores
 * standard output and joins the thread before it looks at the bytes. The list of held Qt messages
 * is static, as a message handler is a plain function, so only one instance should be active at a
 * time.
 */
#include "blocked_console.h"
#include "texte.h"

#include <cerrno>
#include <chrono>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

BlockedConsole::BlockedConsole(int patienceMs, Kind kind)
{
    // What was printed before belongs to the real console.
    vider_console();
    std::fflush(stdout);
    int ends[2];
    if (::pipe(ends) != 0)
        return;
    // Filled without blocking, byte by byte at the end, so that no room is
    // left; then blocking again, as a console mostly is.
    const int flags = ::fcntl(ends[1], F_GETFL);
    ::fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
    const QByteArray chunk(4096, '#');
    for (qsizetype size : {chunk.size(), qsizetype(1)}) {
        for (;;) {
            const ssize_t n = ::write(ends[1], chunk.constData(), size_t(size));
            if (n <= 0)
                break;
            // This count is where the test's own output begins in m_read: release() skips that
            // many bytes.
            m_filled += n;
        }
    }
    if (kind == Blocking)
        ::fcntl(ends[1], F_SETFL, flags);
    m_readEnd = ends[0];
    m_savedStdout = ::dup(STDOUT_FILENO);
    ::dup2(ends[1], STDOUT_FILENO);
    ::close(ends[1]);
    m_reader = std::thread([this, patienceMs] { read(patienceMs); });
    m_previousHandler = qInstallMessageHandler(hold);
}

void BlockedConsole::hold(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    const std::lock_guard<std::mutex> lock(s_heldLock);
    s_held.append({type, text});
}

BlockedConsole::~BlockedConsole()
{
    if (isValid())
        release();
    if (m_readEnd >= 0)
        ::close(m_readEnd);
}

void BlockedConsole::read(int patienceMs)
{
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // The predicate makes a release that comes before the wait count, and ignores spurious
        // wake-ups; only a real timeout sets the watchdog flag.
        if (!m_go.wait_for(lock, std::chrono::milliseconds(patienceMs), [this] { return m_released; }))
            m_watchdog = true;
    }
    QByteArray all;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(m_readEnd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        all.append(buffer, n);
    }
    const std::lock_guard<std::mutex> lock(m_lock);
    m_read = all;
}

QStringList BlockedConsole::release()
{
    if (!isValid())
        return {};
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_released = true;
    }
    // The reader must be woken before the flushes, which could otherwise block on the full pipe.
    m_go.notify_one();
    vider_console();
    std::fflush(stdout);
    // The last write end goes: the reader meets the end of the pipe.
    ::dup2(m_savedStdout, STDOUT_FILENO);
    ::close(m_savedStdout);
    m_savedStdout = -1;
    m_reader.join();
    // Restored before the held messages are passed on, with standard output already back.
    qInstallMessageHandler(m_previousHandler);
    QList<HeldMessage> held;
    {
        const std::lock_guard<std::mutex> lock(s_heldLock);
        held.swap(s_held);
    }
    for (const HeldMessage &message : std::as_const(held))
        m_previousHandler(message.type, QMessageLogContext(), message.text);
    const std::lock_guard<std::mutex> lock(m_lock);
    // "a\nb\n" splits into "a", "b" and an empty last part, which is dropped; no output at all
    // gives an empty list.
    QStringList lines = QString::fromUtf8(m_read.mid(m_filled)).split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool BlockedConsole::releasedByWatchdog() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_watchdog;
}
