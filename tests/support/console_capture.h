#pragma once

#include <QString>
#include <QStringList>

// Catches what the program prints on standard output while it lives: file
// descriptor 1 goes to a private temporary file, and comes back on
// destruction. Captures do not nest. QtTest logs to standard output as well,
// so a failure inside the capture is replayed to the console when it ends.
class ConsoleCapture
{
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;

    // Complete lines printed since the capture began, oldest first, without
    // their line ends; a last line that is not yet ended is included.
    QStringList lines() const;

    // How many captured lines are exactly `line`.
    qsizetype count(const QString &line) const
    {
        return lines().count(line);
    }

private:
    QByteArray readAll() const;

    int m_savedStdout = -1;
    int m_file = -1;
};
