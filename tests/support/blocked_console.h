#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <thread>

// A console that takes nothing, as a terminal held by Ctrl-S or a pipe whose
// reader stopped: file descriptor 1 becomes a pipe, filled to the brim, that
// nobody reads until release(). Every write to standard output blocks
// meanwhile. QtTest logs there too: Qt's messages (warnings of the platform
// plugin, say) are held and handed on after release(), but a failure message
// would block, so gather what the test checks and check it after release().
// Should the test never release it, a watchdog starts reading after
// `patienceMs`, so that the run fails instead of hanging. A NonBlocking one
// leaves the pipe non-blocking, as a program that shares a terminal may leave
// it: writes fail at once instead of blocking.
class BlockedConsole
{
public:
    enum Kind { Blocking, NonBlocking };

    explicit BlockedConsole(int patienceMs = 30000, Kind kind = Blocking);
    ~BlockedConsole();
    BlockedConsole(const BlockedConsole &) = delete;
    BlockedConsole &operator=(const BlockedConsole &) = delete;

    bool isValid() const
    {
        return m_reader.joinable();
    }

    // Reads the pipe until the program's console has written everything it
    // holds, puts standard output back, and returns the lines written to the
    // pipe after the filling, oldest first, without their line ends.
    QStringList release();

    // Whether the watchdog, not the test, had to start reading.
    bool releasedByWatchdog() const;

private:
    void read(int patienceMs);

    struct HeldMessage
    {
        QtMsgType type;
        QString text;
    };
    static void hold(QtMsgType type, const QMessageLogContext &context, const QString &text);
    static inline QList<HeldMessage> s_held;
    static inline std::mutex s_heldLock;
    QtMessageHandler m_previousHandler = nullptr;

    int m_savedStdout = -1;
    int m_readEnd = -1;
    qsizetype m_filled = 0;
    std::thread m_reader;
    mutable std::mutex m_lock;
    std::condition_variable m_go;
    bool m_released = false;
    bool m_watchdog = false;
    QByteArray m_read;
};
