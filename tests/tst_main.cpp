// Start-up of the real program: it moves into its own directory whatever it
// was started from, and says on standard output what it found there.
#include "console_capture.h"
#include "ihm.h"
#include "texts.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The path is fixed when the tests are built, through the KVR_PROGRAM macro, so the test runs that
// one program whatever directory it is started from.
const QString program = QStringLiteral(KVR_PROGRAM);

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
};

QTEST_MAIN(TestMain)
#include "tst_main.moc"
