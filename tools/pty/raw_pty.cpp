/*
 * Makes a raw-mode pseudo-terminal and tells from its master whether the slave is open. On Linux
 * the hang-up shows once a slave has been opened and closed, which openRawPty does itself, so the
 * test works before a first client connects.
 */
#include "raw_pty.h"

#include <cerrno>

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

RawPty openRawPty(int masterFlags)
{
    RawPty pty;
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return pty;
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    const char *name = ::ttyname(slave);
    if (!name) {
        // close may overwrite errno, which the caller reads when master is -1.
        const int error = errno;
        ::close(slave);
        ::close(master);
        errno = error;
        return pty;
    }
    pty.slavePath = QString::fromLocal8Bit(name);
    ::close(slave);
    if (masterFlags & O_NONBLOCK)
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    if (masterFlags & O_CLOEXEC)
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
    pty.master = master;
    return pty;
}

bool ptySlaveHeldOpen(int master)
{
    if (master < 0)
        return false;
    pollfd pfd{master, POLLIN, 0};
    int ready;
    // The zero timeout takes a snapshot without blocking.
    do
        ready = ::poll(&pfd, 1, 0);
    while (ready < 0 && errno == EINTR);
    return ready >= 0 && !(pfd.revents & POLLHUP);
}
