#pragma once

#include <QString>

#include <fcntl.h>

// A pseudo-terminal that stands for a serial device: the program under test
// opens the slave path like any serial port, the caller keeps the master side.
struct RawPty
{
    int master = -1; // -1 when no pseudo-terminal could be had (errno says why)
    QString slavePath;
};

// Opens a pseudo-terminal, raw both ways (no echo, no CR/LF translation, no
// signals), so that nothing slips through before the program's own open sets
// the line up. The slave descriptor is closed again at once, as a real device
// does not hold its port: the program is then the only one to have it open.
// `masterFlags` may hold O_NONBLOCK and O_CLOEXEC for the master descriptor.
RawPty openRawPty(int masterFlags = O_NONBLOCK | O_CLOEXEC);

// Whether anyone has the slave side open right now: with nobody there the
// master reports a hang-up.
bool ptySlaveHeldOpen(int master);
