#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

// Plays the device at the far end of a serial line: a raw pseudo-terminal
// (openRawPty) whose slave path the program opens like any serial port,
// while the test holds the master side. The program is the only one to hold
// the port, so its opens, closes and reopens behave as on a real port.
// Bytes the device sends while the port is closed wait in the system and
// reach the program after its next open, as on a real line.
// Vanishing (close()) closes the master: the program sees the line hang up.
// A stuck device is one whose master side nobody reads.
class PtyDevice
{
public:
    // What the device received in one read, with the monotonic time (ns) at
    // which the read returned it.
    struct Received
    {
        QByteArray bytes;
        qint64 ns;
    };

    PtyDevice();
    ~PtyDevice();
    PtyDevice(const PtyDevice &) = delete;
    PtyDevice &operator=(const PtyDevice &) = delete;

    bool isValid() const
    {
        return m_master >= 0;
    }
    QString portPath() const
    {
        return m_path;
    }

    // Whether anyone (the program) has the port open right now.
    bool portHeldOpen() const;

    // Whether file permissions stop this process at all: root opens any
    // device file whatever its mode.
    static bool permissionsApply();
    // Closes the port's device file to everyone (mode 000), as a serial port
    // is closed to a user outside its group, or opens it again.
    [[nodiscard]] bool setAccessible(bool accessible);

    // Sends bytes to the program; all of them, or fails the running test.
    // The line holds only a few KiB: while it is full, the Qt event loop runs
    // so that the program's port can take bytes off it.
    void write(const QByteArray &bytes);

    // Whatever the program has written so far, without waiting, or after up
    // to waitMs for the first byte. The Qt event loop does not run meanwhile,
    // so this suits only writes the program has already handed to the OS.
    QByteArray readAvailable(int waitMs = 0);

    // Reads until `needle` has arrived (returns everything read, needle
    // included) or timeoutMs has passed (returns what came). Runs the Qt
    // event loop while waiting, so buffered writes of the program proceed.
    QByteArray readUntil(const QByteArray &needle, int timeoutMs);

    // Timing of what the program writes while it blocks its own thread (the
    // pauses of a command sequence): a helper thread reads the master and
    // stamps each chunk as it arrives. Between start and stop, the other read
    // operations must not be used.
    void startRecording();
    QList<Received> stopRecording();

    // The device vanishes (cable pulled): the master side is closed.
    void close();

    // The clock of Received::ns (CLOCK_MONOTONIC), for the test's own marks.
    static qint64 nowNs();

private:
    // One non-blocking read; empty when nothing is waiting or no one has the
    // slave open (the master then reports EIO).
    QByteArray readOnce();

    int m_master = -1;
    QString m_path;

    std::thread m_recorder;
    std::atomic<bool> m_stopRecording{false};
    std::mutex m_recordedLock;
    QList<Received> m_recorded;
};
