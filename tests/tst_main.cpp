// Start-up of the real program: it moves into its own directory whatever it
// was started from, and says on standard output what it found there.
#include "console_capture.h"
#include "ihm.h"
#include "port_choice.h"
#include "pty_device.h"
#include "texte.h"
#include "texts.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The path is fixed when the tests are built, through the KVR_PROGRAM macro, so the test runs that
// one program whatever directory it is started from.
const QString program = QStringLiteral(KVR_PROGRAM);

// Set in the environment of the copy of this program that runs the panel.
const char *const childRole = "KVR_TST_MAIN_ROLE";
// How long the program's end waits for its console at most, and room for a
// loaded machine.
const int endWaitMs = 2000;
const int slackMs = 5000;

// The panel, started as main starts it, in a copy of this program. It takes
// requests on standard input, one a line: "print" writes console lines and
// answers "printed" on standard error once the console has taken them;
// "port PATH" chooses that port, as the operator does, and answers "chosen";
// "close" closes the window, as its close button does.
int runPanel(int argc, char *argv[])
{
    // As a shell starts a program: a write that finds no reader, or a
    // terminal that hangs up, would end it.
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    QApplication application(argc, argv);
    QSocketNotifier requests(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&requests, &QSocketNotifier::activated, &application, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            requests.setEnabled(false);
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray request = pending.left(end);
            pending.remove(0, end + 1);
            if (request == "print") {
                for (int i = 0; i < 20; ++i)
                    ecrire_console(QStringLiteral("ligne %1").arg(i));
                std::fputs(vider_console() ? "printed\n" : "stuck\n", stderr);
                std::fflush(stderr);
            } else if (request.startsWith("port ")) {
                for (QWidget *window : QApplication::topLevelWidgets()) {
                    if (auto *panel = qobject_cast<MonIHM *>(window))
                        choosePort(*panel, QString::fromLocal8Bit(request.mid(5)));
                }
                std::fputs("chosen\n", stderr);
                std::fflush(stderr);
            } else if (request == "close") {
                QApplication::closeAllWindows();
            }
        }
    });
    return lancer_panneau(application);
}

// The first line that arrives on `fd`, without its line end; empty when none
// comes in time.
QByteArray readFirstLine(int fd, int patienceMs)
{
    QByteArray read;
    const QDeadlineTimer patience(patienceMs);
    while (!read.contains('\n') && !patience.hasExpired()) {
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, int(qMin<qint64>(patience.remainingTime(), 1000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        read.append(buffer, n);
    }
    return read.contains('\n') ? read.left(read.indexOf('\n')) : QByteArray();
}

// What the process said on standard error, once it has said `answer` or
// ended, or the patience is spent.
QByteArray waitForAnswer(QProcess &process, const QByteArray &answer)
{
    QByteArray err;
    const QDeadlineTimer patience(60000);
    while (!err.contains(answer) && !patience.hasExpired() && process.state() == QProcess::Running) {
        process.waitForReadyRead(int(qMin<qint64>(patience.remainingTime(), 1000)));
        err += process.readAllStandardError();
    }
    return err + process.readAllStandardError();
}

// Says where the started program lies and what lies beside it: the build's own file, a copy alone
// in a directory, or a copy with the data files, one of them spoiled.
enum class Setup { BuiltProgram, CopyWithoutData, CopyWithTextBackground };

// A copy, not a link: the program finds its directory through the running
// file, which a link would resolve back to the build directory.
bool copyProgram(const QString &dir, QString *copy)
{
    *copy = QDir(dir).filePath(QFileInfo(program).fileName());
    // QFile::copy refuses to overwrite, so the target must not exist yet. The owner's execute bit
    // is added to the original's permissions, since without it the copy could not be started.
    return QFile::copy(program, *copy) && QFile::setPermissions(*copy, QFile::permissions(program) | QFile::ExeOwner);
}

// Directories are made as files need them, so an empty one is not reproduced. The first failure
// returns false and leaves what was copied so far.
bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // The path below `from` is kept below `to`: with from /d/Images and source
        // /d/Images/a/b.png, the target is <to>/a/b.png.
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        // QFile::copy makes no directories, hence mkpath first; it also succeeds when the
        // directory is already there, as for the second file of a directory.
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target))
            return false;
    }
    return true;
}

// The data files only: the build directory holds much else.
bool copyDataFiles(const QString &to)
{
    const QDir data(dataDir);
    for (const char *sub : {"fonts", "Images", "Fleches"})
        if (!copyTree(data.filePath(QString::fromLatin1(sub)), QDir(to).filePath(QString::fromLatin1(sub))))
            return false;
    // The icons are taken from the top level of the data directory, without descending, and land
    // beside the program.
    for (const QString &icon : data.entryList({QStringLiteral("*.ico")}, QDir::Files))
        if (!QFile::copy(data.filePath(icon), QDir(to).filePath(icon)))
            return false;
    return true;
}

QStringList splitLines(const QByteArray &out)
{
    // The whole buffer is decoded again on each call, so a UTF-8 character split between two reads
    // comes out right once its last byte is in.
    QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'));
    // "a\nb\n" splits into a, b and an empty string, which is dropped. An unfinished last line
    // counts as a line, and empty output gives an empty list.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

Q_DECLARE_METATYPE(Setup)

class TestMain : public QObject
{
    Q_OBJECT

private slots:
    void startUp_data()
    {
        // A column of an enum type needs the metatype declared above, which has to stand outside
        // the namespace.
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QStringList>("printed"); // {dir}: the program's directory

        const QString workDir = QStringLiteral("Répertoire de travail défini: {dir}");
        const QString loaded = QStringLiteral("Image chargée et mise à l'échelle activée");
        const QString background = QStringLiteral("Image trouvée pour le fond");

        QTest::newRow("started from elsewhere") << Setup::BuiltProgram
                                                << QStringList{workDir,
                                                               QStringLiteral("Police Raleway chargée avec succès."),
                                                               QStringLiteral("Police Futura chargée avec succès."),
                                                               background,
                                                               loaded,
                                                               QStringLiteral("Image trouvée pour le logo"),
                                                               loaded};
        // The program goes on after each failure: both fonts and both pictures are reported, and
        // the picture message is the same for the two.
        QTest::newRow("no data files") << Setup::CopyWithoutData
                                       << QStringList{workDir,
                                                      QStringLiteral("Erreur lors du chargement de la police Raleway."),
                                                      QStringLiteral("Erreur lors du chargement de la police Futura."),
                                                      QStringLiteral("Image non trouvée"),
                                                      QStringLiteral("Image non trouvée")};
        QTest::newRow("background not a picture")
            << Setup::CopyWithTextBackground << QStringList{workDir,
                                                            QStringLiteral("Police Raleway chargée avec succès."),
                                                            QStringLiteral("Police Futura chargée avec succès."),
                                                            background,
                                                            QStringLiteral("Erreur de chargement QPixmap"),
                                                            QStringLiteral("Image trouvée pour le logo"),
                                                            loaded};
    }

    void startUp()
    {
        QFETCH(Setup, setup);
        QFETCH(QStringList, printed);

        QTemporaryDir elsewhere;
        QTemporaryDir installed;
        QVERIFY(elsewhere.isValid() && installed.isValid());

        QString started = program;
        // The built program stays where it is; the other two rows start a copy, whose directory is
        // then the one expected in the first printed line.
        if (setup != Setup::BuiltProgram)
            QVERIFY(copyProgram(installed.path(), &started));
        if (setup == Setup::CopyWithTextBackground) {
            QVERIFY(copyDataFiles(installed.path()));
            // The file keeps its name and loses its content, so it is found and then fails to
            // load. Leaving this block closes it, which puts the text on disk before the program
            // starts.
            QFile picture(installed.filePath(QStringLiteral("Images/fondmoteurs.png")));
            QVERIFY(picture.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(picture.write("This is not a picture.\n") > 0);
        }
        // canonicalPath resolves links on the way, such as a linked temporary directory, and needs
        // the file to exist, so this comes after the copy.
        printed.replaceInStrings(QStringLiteral("{dir}"), QFileInfo(started).canonicalPath());

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(elsewhere.path());
        process.start(started, {});
        QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));

        QByteArray out;
        const QDeadlineTimer patience(60000);
        // The loop ends on enough lines, on the deadline or on the program's end, so a missing
        // line fails the comparison below instead of hanging. Waits are cut to a second to recheck
        // these conditions.
        while (splitLines(out).size() < printed.size() && !patience.hasExpired() &&
               process.state() == QProcess::Running) {
            process.waitForReadyRead(int(qMin<qint64>(patience.remainingTime(), 1000)));
            out += process.readAllStandardOutput();
        }
        // Nothing missing may stop it: still running a while after start-up.
        const bool ended = process.waitForFinished(1000);
        // Output of that last second counts too: a line printed beyond the expected ones makes the
        // comparison fail.
        out += process.readAllStandardOutput();
        const QByteArray err = process.readAllStandardError();
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }

        // Checked before the output, so that an early end is reported with its exit status and
        // error text and not as a mere difference of lines.
        QVERIFY2(!ended, qPrintable(QStringLiteral("ended with status %1; stderr:\n%2")
                                        .arg(process.exitCode())
                                        .arg(QString::fromLocal8Bit(err))));
        QCOMPARE(splitLines(out), printed);
        // The directory it was started from must stay empty, hidden files included.
        QVERIFY(QDir(elsewhere.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    // No platform offers a way to close the window from outside the process
    // (offscreen has no window manager), so this holds the window in process:
    // closing it must end the event loop, and with status 0.
    void closingTheWindowEndsTheEventLoop()
    {
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dataDir));
        // Neither the status of a normal end, 0, nor the guard's, 1.
        int status = -1;
        {
            ConsoleCapture quiet;
            MonIHM window;
            // A zero timer fires once the loop runs, so the window is closed inside exec() and not
            // before it.
            QTimer::singleShot(0, &window, &QWidget::close);
            // A loop that does not end would otherwise hang the run.
            QTimer guard;
            guard.setSingleShot(true);
            connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
            guard.start(30000);
            status = QApplication::exec();
        }
        // The working directory belongs to the whole process, so it is put back before the
        // comparison, which returns from the function when it fails.
        QDir::setCurrent(before);
        QCOMPARE(status, 0);
    }

    // `kvr-hmi | head -n 1`: the reader takes the first line and goes. The
    // lines after it are lost, the panel runs on, and closing it ends it
    // with status 0, the end waiting no longer than it does for a console
    // that takes nothing.
    void consoleWhoseReaderHasGone()
    {
        int ends[2];
        QVERIFY(::pipe(ends) == 0);
        for (int end : ends)
            ::fcntl(end, F_SETFD, FD_CLOEXEC);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(childRole), QStringLiteral("panel"));
        process.setProcessEnvironment(environment);
        process.setReadChannel(QProcess::StandardError);
        const int writeEnd = ends[1];
        process.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
        process.start(QCoreApplication::applicationFilePath(), {});
        ::close(ends[1]);
        const bool started = process.waitForStarted();
        const QByteArray first = started ? readFirstLine(ends[0], 60000) : QByteArray();
        ::close(ends[0]);

        QByteArray answer;
        if (started) {
            process.write("print\n");
            answer = waitForAnswer(process, "printed\n");
        }
        const bool livedOn = process.state() == QProcess::Running;
        QElapsedTimer sinceClose;
        sinceClose.start();
        process.write("close\n");
        const bool ended = process.state() == QProcess::NotRunning || process.waitForFinished(60000);
        const qint64 endMs = sinceClose.elapsed();
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }

        QVERIFY2(started, qPrintable(process.errorString()));
        QCOMPARE(QString::fromUtf8(first),
                 QStringLiteral("Répertoire de travail défini: ") + QCoreApplication::applicationDirPath());
        QVERIFY2(livedOn, qPrintable(QStringLiteral("ended, %1 %2; stderr:\n%3")
                                         .arg(QLatin1String(process.exitStatus() == QProcess::CrashExit ? "by signal"
                                                                                                        : "status"))
                                         .arg(process.exitCode())
                                         .arg(QString::fromLocal8Bit(answer))));
        QVERIFY2(answer.contains("printed\n"), answer.constData());
        QVERIFY(ended);
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(endMs <= endWaitMs + slackMs, qPrintable(QString::number(endMs)));
    }

    void signalsFromTheTerminal_data()
    {
        QTest::addColumn<int>("sent"); // 0: the terminal is closed
        QTest::addColumn<bool>("livesOn");

        QTest::newRow("terminal closed") << 0 << true;
        QTest::newRow("hang-up sent") << int(SIGHUP) << true;
        QTest::newRow("terminate") << int(SIGTERM) << false;
        QTest::newRow("interrupt") << int(SIGINT) << false;
    }

    // The panel started from a terminal, which is its controlling terminal
    // and its standard output. That terminal closed under it (its window
    // closed, an SSH session dropped) hangs it up: the panel runs on with its
    // console's lines dropped, still takes its port, and closing it ends it
    // with status 0. An end asked for still ends it.
    void signalsFromTheTerminal()
    {
        QFETCH(int, sent);
        QFETCH(bool, livesOn);

        int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(terminal >= 0);
        const auto closeTerminal = qScopeGuard([&terminal] {
            if (terminal >= 0)
                ::close(terminal);
        });
        QVERIFY(::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0);
        const QByteArray terminalPath = ::ptsname(terminal);
        PtyDevice device;
        QVERIFY(device.isValid());

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(childRole), QStringLiteral("panel"));
        process.setProcessEnvironment(environment);
        process.setReadChannel(QProcess::StandardError);
        // As a shell in that terminal starts it.
        process.setChildProcessModifier([terminalPath] {
            ::setsid();
            const int fd = ::open(terminalPath.constData(), O_RDWR);
            if (fd < 0)
                ::_exit(90);
            ::ioctl(fd, TIOCSCTTY, 0);
            ::dup2(fd, STDOUT_FILENO);
            ::close(fd);
        });
        process.start(QCoreApplication::applicationFilePath(), {});
        const bool started = process.waitForStarted();
        const QByteArray first = started ? readFirstLine(terminal, 60000) : QByteArray();
        if (sent == 0) {
            ::close(terminal);
            terminal = -1;
        } else if (started) {
            ::kill(pid_t(process.processId()), sent);
        }

        QByteArray answers;
        QByteArray identification;
        if (started && livesOn) {
            process.write("print\n");
            answers = waitForAnswer(process, "printed\n");
            process.write("port " + device.portPath().toLocal8Bit() + '\n');
            answers += waitForAnswer(process, "chosen\n");
            identification = device.readUntil("$DM\r\n", 30000);
        }
        const bool running = process.state() == QProcess::Running;
        if (livesOn)
            process.write("close\n");
        const bool ended = process.state() == QProcess::NotRunning || process.waitForFinished(60000);
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }

        QVERIFY2(started, qPrintable(process.errorString()));
        QCOMPARE(QString::fromUtf8(first).remove(u'\r'),
                 QStringLiteral("Répertoire de travail défini: ") + QCoreApplication::applicationDirPath());
        QVERIFY(ended);
        if (!livesOn) {
            QCOMPARE(process.exitStatus(), QProcess::CrashExit);
            QCOMPARE(process.exitCode(), sent);
            return;
        }
        QVERIFY2(running, qPrintable(QStringLiteral("ended, %1 %2; stderr:\n%3")
                                         .arg(QLatin1String(process.exitStatus() == QProcess::CrashExit ? "by signal"
                                                                                                        : "status"))
                                         .arg(process.exitCode())
                                         .arg(QString::fromLocal8Bit(answers))));
        QVERIFY2(answers.contains("printed\n"), answers.constData());
        QCOMPARE(identification, QByteArray("$DM\r\n"));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }
};

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsEmpty(childRole))
        return runPanel(argc, argv);
    QApplication application(argc, argv);
    application.setAttribute(Qt::AA_Use96Dpi, true);
    TestMain test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_main.moc"
