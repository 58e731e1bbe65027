/*
 * Serves the master end of a pseudo-terminal from two threads. The reader cuts incoming bytes into
 * lines, updates the state under m_lock and queues any reply. The writer runs the queued jobs in
 * order and sends the periodic state line when the queue is empty. The public send calls only post
 * a job, so they return without waiting for the line. Changes that a thread may be waiting for are
 * announced through m_changed, and through the m_wake pipe when the reader may sit in poll().
 * Shutdown sets m_stopping, wakes and joins both threads, and only then closes the master.
 */
#include "ecu_sim.h"

#include "raw_pty.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace std::chrono_literals;

EcuSim::EcuSim(const QString &model) : m_model(model)
{
    const RawPty pty = openRawPty();
    if (pty.master < 0)
        return;
    // Non-blocking, so that the reader's draining loop ends once the pipe is empty instead of
    // hanging there.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(pty.master);
        return;
    }
    // isValid() tests m_path, so it is set only when both the terminal and the pipe exist. The
    // threads start last because they use m_master and m_wake at once.
    m_path = pty.slavePath;
    m_master = pty.master;
    m_reader = std::thread([this] { readLoop(); });
    m_writer = std::thread([this] { writeLoop(); });
}

EcuSim::~EcuSim()
{
    // Joins the threads before the pipe is closed, since the reader polls m_wake[0].
    vanish();
    for (int fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
    }
    if (!m_link.isEmpty())
        QFile::remove(m_link);
}

qint64 EcuSim::nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// QFile::link() does not overwrite, so an existing path gives false. m_link is set only on
// success, which keeps the destructor from removing a file that was there before.
bool EcuSim::createLink(const QString &path)
{
    if (!isValid() || !QFile::link(m_path, path))
        return false;
    m_link = path;
    return true;
}

QString EcuSim::model() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_model;
}

void EcuSim::setModel(const QString &model)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_model = model;
}

// The first line is due `ms` from now, not at once. The notification makes the writer drop its
// current wait and work out a new one.
void EcuSim::setReportInterval(int ms)
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_reportMs = ms;
        m_nextReport = Clock::now() + std::chrono::milliseconds(ms);
    }
    m_changed.notify_all();
}

QString EcuSim::stateLine(const State &s)
{
    return QStringLiteral("STATE run=%1 speed=%2 angle=%3 dir=%4")
        .arg(int(s.running))
        .arg(s.speed)
        .arg(s.angle)
        .arg(s.direction);
}

EcuSim::State EcuSim::state() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_state;
}

QList<EcuSim::Command> EcuSim::commands() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_commands;
}

QStringList EcuSim::commandTexts() const
{
    QStringList out;
    for (const Command &c : commands())
        out.append(c.text);
    return out;
}

// handle() copies the observer before calling it, so a call to the old one may still be running
// when this returns.
void EcuSim::setCommandObserver(std::function<void(const Command &)> observer)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_observer = std::move(observer);
}

bool EcuSim::portHeldOpen() const
{
    return ptySlaveHeldOpen(m_master);
}

void EcuSim::sendRaw(const QByteArray &bytes)
{
    post([this, bytes] { writeAll(bytes); });
}

void EcuSim::sendLine(const QByteArray &line)
{
    sendRaw(line + "\r\n");
}

// Both writes belong to one job, so no other queued output can fall between CR and LF. If the
// simulator stops during the pause, the LF is not sent.
void EcuSim::sendSplitLine(const QByteArray &line, int pauseMs)
{
    post([this, line, pauseMs] {
        if (writeAll(line + '\r') && pause(std::chrono::milliseconds(pauseMs)))
            writeAll("\n");
    });
}

void EcuSim::sendBlankLines(int count, int width)
{
    sendRaw((QByteArray(width, ' ') + "\r\n").repeated(count));
}

void EcuSim::sendLongRun(qsizetype length, bool terminated)
{
    QByteArray run(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; ++i)
        run[i] = char('a' + i % 26);
    sendRaw(terminated ? run + "\r\n" : run);
}

void EcuSim::flood(int lines, int linesPerSecond, const QMap<int, QString> &models)
{
    post([this, lines, linesPerSecond, models] {
        constexpr qsizetype chunkSize = 64 * 1024;
        const auto start = Clock::now();
        QByteArray chunk;
        for (int n = 1; n <= lines; ++n) {
            if (linesPerSecond > 0) {
                // Everything due by now goes out in one write.
                const auto due = start + std::chrono::nanoseconds(qint64(n - 1) * 1'000'000'000 / linesPerSecond);
                if (Clock::now() < due) {
                    if (!writeAll(chunk) || !pause(due - Clock::now()))
                        return;
                    chunk.clear();
                }
            } else if (chunk.size() >= chunkSize) {
                if (!writeAll(chunk))
                    return;
                chunk.clear();
            }
            chunk += "FLOOD " + QByteArray::number(n) + "\r\n";
            if (models.contains(n))
                chunk += "ECU: " + models.value(n).toUtf8() + "\r\n";
        }
        writeAll(chunk);
    });
}

QList<QByteArray> EcuSim::garbageCorpus()
{
    // The second entry is split into two literals because B is a hex digit and would otherwise be
    // read as part of the \xc3 escape.
    return {
        "\xff\xfe\xfd",
        "A\xc3"
        "B caf\xc3\xa9 \xed\xa0\x80 \xc0\xaf end",
        "\x01\x02\x07 bell \x1b[31mred\x1b[0m",
        "\tTAB\x0b\x0c",
        "<img src=\"Images/fondmoteurs.png\">",
        "<table><tr><td>cell</td></tr></table>",
        "<b>bold</b> &amp; &lt;b&gt;",
    };
}

// A job leaves the queue before it runs, so an empty queue alone would look idle in the middle of
// a write. Periodic state lines are not counted.
bool EcuSim::outputIdle() const
{
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_jobs.empty() && !m_busy;
}

void EcuSim::setStuck(bool stuck)
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_stuck = stuck;
    }
    m_changed.notify_all();
    // The reader may sit in poll(): make it look at the new setting now.
    [[maybe_unused]] const auto n = ::write(m_wake[1], "s", 1);
}

// Must not be called from a command observer: that runs on the reader thread, which cannot join
// itself. The exchange makes a second call harmless.
void EcuSim::vanish()
{
    stop();
    const int master = m_master.exchange(-1);
    if (master >= 0) {
        ::close(master);
        m_vanished = true;
    }
}

// Jobs still queued are dropped. The flag is set under the lock so that a thread about to wait
// cannot miss it.
void EcuSim::stop()
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_wake[1] >= 0) {
        [[maybe_unused]] const auto n = ::write(m_wake[1], "q", 1);
    }
    if (m_reader.joinable())
        m_reader.join();
    if (m_writer.joinable())
        m_writer.join();
}

void EcuSim::post(std::function<void()> job)
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_jobs.push_back(std::move(job));
    }
    m_changed.notify_all();
}

// Other notifications also wake this wait, but the predicate sends it back to sleep for the
// remaining time.
bool EcuSim::pause(Clock::duration d)
{
    std::unique_lock<std::mutex> lock(m_lock);
    return !m_changed.wait_for(lock, d, [this] { return m_stopping; });
}

// Takes m_lock on each pass, so callers must not hold it. Returns false on stop or on a write
// error, possibly after part of the bytes has gone out.
bool EcuSim::writeAll(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            if (m_stopping)
                return false;
        }
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;
        // Short timeouts keep vanish() prompt while the line is full.
        pollfd pfd{m_master, POLLOUT, 0};
        // A hang-up makes poll() return at once without POLLOUT; the pause keeps the loop from
        // spinning.
        if (::poll(&pfd, 1, 20) > 0 && !(pfd.revents & POLLOUT))
            pause(10ms);
    }
    return true;
}

void EcuSim::readLoop()
{
    // Kept across reads, so a command arriving as "$L" and then "1\n" is still handled as "$L1".
    QByteArray pending;
    char chunk[4096];
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_changed.wait(lock, [this] { return m_stopping || !m_stuck; });
            if (m_stopping)
                return;
        }
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The pipe only says that a flag changed: empty it and go back to the top, where the flags
        // are tested.
        if (fds[1].revents & POLLIN) {
            while (::read(m_wake[0], chunk, sizeof chunk) > 0) {
            }
            continue;
        }
        // The last read() fails or returns 0 in either case, so only growth of `pending` tells
        // data from a hang-up.
        const qsizetype before = pending.size();
        ssize_t n;
        while ((n = ::read(m_master, chunk, sizeof chunk)) > 0)
            pending.append(chunk, n);
        if (pending.size() == before) {
            // Hung up: nobody has the port open; look again a little later.
            pause(10ms);
            continue;
        }
        for (;;) {
            const qsizetype end = pending.indexOf('\n');
            if (end < 0)
                break;
            QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            while (line.endsWith('\r'))
                line.chop(1);
            if (!line.isEmpty())
                handle(line);
        }
    }
}

void EcuSim::handle(const QByteArray &line)
{
    const Command command{QString::fromUtf8(line), nowNs()};
    const QString &t = command.text;
    std::function<void(const Command &)> observer;
    QByteArray reply;
    {
        // The lock ends before the reply and the observer, because sendRaw() locks the same mutex
        // through post().
        const std::lock_guard<std::mutex> lock(m_lock);
        m_commands.append(command);
        bool numeric = false;
        // "$C1200" gives 1200 and sets the speed; "$Cx" is recorded as a command but changes no
        // state.
        const int value = t.mid(2).toInt(&numeric);
        if (t == QStringLiteral("$DM"))
            reply = "ECU: " + m_model.toUtf8() + "\r\n";
        else if (t == QStringLiteral("$I"))
            ++m_state.indexRequests;
        else if (numeric && t.startsWith(QStringLiteral("$L")))
            m_state.enabled = value != 0;
        else if (numeric && t.startsWith(QStringLiteral("$C")))
            m_state.speed = value;
        else if (numeric && t.startsWith(QStringLiteral("$A")))
            m_state.angle = value;
        else if (numeric && t.startsWith(QStringLiteral("$O")))
            m_state.running = value != 0;
        else if (numeric && t.startsWith(QStringLiteral("$S")))
            m_state.direction = value;
        observer = m_observer;
    }
    // Queued before the observer runs, so the identification precedes any output that the observer
    // queues.
    if (!reply.isEmpty())
        sendRaw(reply);
    if (observer)
        observer(command);
}

void EcuSim::writeLoop()
{
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stopping) {
        if (!m_jobs.empty()) {
            const std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
            lock.unlock();
            job();
            lock.lock();
            m_busy = false;
        } else if (m_reportMs <= 0) {
            m_changed.wait(lock);
        } else if (Clock::now() < m_nextReport) {
            m_changed.wait_until(lock, m_nextReport);
        } else {
            // Counted from now, so missed reports are not caught up: with a 100 ms interval, a job
            // of 450 ms is followed by one line, and the next comes 100 ms later.
            m_nextReport = Clock::now() + std::chrono::milliseconds(m_reportMs);
            const QByteArray line = stateLine(m_state).toUtf8() + "\r\n";
            lock.unlock();
            // A line nobody listens to is lost, as on a real cable.
            if (portHeldOpen())
                writeAll(line);
            lock.lock();
        }
    }
}
