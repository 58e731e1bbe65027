#include "console_capture.h"
#include "texte.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

ConsoleCapture::ConsoleCapture()
{
    // The console writes on a thread of its own: what came before the
    // capture must not land in it.
    vider_console();
    std::fflush(stdout);
    QByteArray name = QFile::encodeName(QDir::tempPath() + QStringLiteral("/kvr-console-XXXXXX"));
    m_file = ::mkstemp(name.data());
    if (m_file < 0) {
        QTest::qFail(
            qPrintable(QStringLiteral("ConsoleCapture: mkstemp: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))),
            __FILE__, __LINE__);
        return;
    }
    ::unlink(name.constData());
    m_savedStdout = ::dup(STDOUT_FILENO);
    ::dup2(m_file, STDOUT_FILENO);
}

ConsoleCapture::~ConsoleCapture()
{
    if (m_file < 0)
        return;
    vider_console();
    std::fflush(stdout);
    // The test's own messages went to the file too; when it failed, hand the
    // whole capture on so the failure can be read in its context.
    const QByteArray text = QTest::currentTestFailed() ? readAll() : QByteArray();
    ::dup2(m_savedStdout, STDOUT_FILENO);
    ::close(m_savedStdout);
    ::close(m_file);
    if (!text.isEmpty()) {
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
    }
}

QByteArray ConsoleCapture::readAll() const
{
    QByteArray all;
    char chunk[4096];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(m_file, chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        all.append(chunk, n);
        at += n;
    }
    return all;
}

QStringList ConsoleCapture::lines() const
{
    if (m_file < 0)
        return {};
    vider_console();
    std::fflush(stdout);
    QStringList out = QString::fromUtf8(readAll()).split(QLatin1Char('\n'));
    // The text after the last line end is empty when every line is ended.
    if (out.last().isEmpty())
        out.removeLast();
    return out;
}
