#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A drive controller on the far side of a pseudo-terminal. The panel opens
// the slave path like any serial port; two threads of our own serve the
// master side, so the device keeps answering while the panel's thread is
// blocked, and no event loop is needed.
//
// Like a real device, the simulator does not hold the port itself: the panel
// is the only one with the slave open, so its closes are visible here
// (portHeldOpen) and its reopens behave as on a real line.
class EcuSim
{
public:
    struct Command
    {
        QString text; // without its line end
        qint64 ns;    // steady clock, see nowNs()
    };

    struct State
    {
        bool enabled = false;
        bool running = false;
        int speed = 0;
        int angle = 0;
        int direction = 0;
        int indexRequests = 0;
    };

    explicit EcuSim(const QString &model = QStringLiteral("KVR-30"));
    ~EcuSim();
    EcuSim(const EcuSim &) = delete;
    EcuSim &operator=(const EcuSim &) = delete;

    bool isValid() const
    {
        return !m_path.isEmpty();
    }
    QString portPath() const
    {
        return m_path;
    }
    // A symbolic link to the port, removed again with the simulator.
    bool createLink(const QString &path);

    QString model() const;
    void setModel(const QString &model);
    // A state line every `ms` while someone holds the port open; 0 stops it.
    void setReportInterval(int ms);
    static QString stateLine(const State &state);

    State state() const;
    QList<Command> commands() const;
    QStringList commandTexts() const;
    // Called on the reader thread for each command, after it took effect.
    void setCommandObserver(std::function<void(const Command &)> observer);
    bool portHeldOpen() const;

    // Output is queued and written in order by the writer thread, so a long
    // flood delays replies as it would on a real line.
    void sendRaw(const QByteArray &bytes);
    void sendLine(const QByteArray &line);
    // The line's CR goes out, then its LF `pauseMs` later.
    void sendSplitLine(const QByteArray &line, int pauseMs);
    void sendBlankLines(int count, int width);
    void sendLongRun(qsizetype length, bool terminated);
    // `lines` numbered lines "FLOOD {n}" at `linesPerSecond` (0: as fast as
    // the line takes them, in 64 KiB writes); the identification reply of
    // models[n] follows line n.
    void flood(int lines, int linesPerSecond, const QMap<int, QString> &models = {});
    // Bytes that are not UTF-8, control characters and mark-up, one per line.
    static QList<QByteArray> garbageCorpus();
    bool outputIdle() const;

    // The reader stops taking what the panel writes: once the system's buffer
    // is full, the panel's writes stall.
    void setStuck(bool stuck);
    // The cable is pulled: both threads end and the master side is closed.
    void vanish();
    bool vanished() const
    {
        return m_vanished;
    }

    static qint64 nowNs();

private:
    using Clock = std::chrono::steady_clock;

    void readLoop();
    void writeLoop();
    void handle(const QByteArray &line);
    void post(std::function<void()> job);
    bool writeAll(const QByteArray &bytes);
    // Sleeps unless the simulator is stopping; false when it is.
    bool pause(Clock::duration d);
    void stop();

    std::atomic<int> m_master{-1};
    int m_wake[2] = {-1, -1};
    QString m_path;
    QString m_link;

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    QString m_model;
    State m_state;
    QList<Command> m_commands;
    std::function<void(const Command &)> m_observer;
    std::deque<std::function<void()>> m_jobs;
    bool m_busy = false;
    bool m_stuck = false;
    bool m_stopping = false;
    int m_reportMs = 0;
    Clock::time_point m_nextReport;

    std::atomic<bool> m_vanished{false};
    std::thread m_reader;
    std::thread m_writer;
};
