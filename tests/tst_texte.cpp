// The text rules below the link: how device text is shown wherever the panel
// shows it, and the console, which must never hold up the program.
#include "blocked_console.h"
#include "console_capture.h"
#include "texte.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {

// Set in the environment of the copies of this program that the tests start.
const char *const childRole = "KVR_TST_TEXTE_ROLE";
const int childLines = 300;
// What a copy prints on standard error as it returns from main.
const QByteArray childEnds = "fin du main\n";
// How long the program's end waits for its console at most, and room for a
// loaded machine.
const int endWaitMs = 2000;
const int slackMs = 5000;

QString numbered(int i, int length)
{
    QString line = QStringLiteral("ligne %1 é ").arg(i);
    return line.leftJustified(length, u'.');
}

// A console whose reader has gone, as `| head -n 1` leaves it once head has
// ended: every write to it fails. Returns the console that was there.
int loseTheReader()
{
    const int before = ::dup(STDOUT_FILENO);
    int ends[2];
    if (before < 0 || ::pipe(ends) != 0)
        return -1;
    ::close(ends[0]);
    ::dup2(ends[1], STDOUT_FILENO);
    ::close(ends[1]);
    return before;
}

// A copy of this program: prints `childLines` lines and ends at once,
// returning from main, with a console that reads ("reading") or one that
// takes nothing ("blocked"). With a console whose reader has gone
// ("reader gone") it prints them, waits until they are gone, then prints
// one more line to the console it was given.
int child(const QByteArray &role)
{
    // As a shell starts a program: a write that finds no reader would end it.
    std::signal(SIGPIPE, SIG_DFL);
    const int console = role == "reader gone" ? loseTheReader() : -1;
    if (role == "reader gone" && console < 0)
        return 2;
    // Never released: the program ends with its console stuck.
    static BlockedConsole *const stuck = role == "blocked" ? new BlockedConsole(600000) : nullptr;
    Q_UNUSED(stuck);
    for (int i = 0; i < childLines; ++i)
        ecrire_console(numbered(i, 20));
    if (console >= 0) {
        if (!vider_console())
            return 3;
        ::dup2(console, STDOUT_FILENO);
        ::close(console);
        ecrire_console(QStringLiteral("après"));
    }
    std::fputs(childEnds.constData(), stderr);
    std::fflush(stderr);
    return 0;
}

// Starts a copy of this program in `role`.
void startChild(QProcess &process, const QString &role)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childRole), role);
    process.setProcessEnvironment(environment);
    process.setReadChannel(QProcess::StandardError);
    process.start(QCoreApplication::applicationFilePath(), {});
}

// Whether the copy said that it returns from main.
bool waitForMainToReturn(QProcess &process)
{
    QByteArray err;
    const QDeadlineTimer patience(60000);
    while (!err.contains(childEnds) && !patience.hasExpired() && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(int(qMin<qint64>(patience.remainingTime(), 1000)));
        err += process.readAllStandardError();
    }
    err += process.readAllStandardError();
    return err.contains(childEnds);
}

// Whether the child ends by itself within a minute; killed otherwise.
bool endsByItself(QProcess &process)
{
    const bool ended = process.state() == QProcess::NotRunning || process.waitForFinished(60000);
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    return ended;
}

} // namespace

Q_DECLARE_METATYPE(BlockedConsole::Kind)

class TestTexte : public QObject
{
    Q_OBJECT

private slots:
    void trimming_data();
    void trimming();
    void visibleText_data();
    void visibleText();
    void displayedText_data();
    void displayedText();
    void blockedConsoleKeepsNewestLines_data();
    void blockedConsoleKeepsNewestLines();
    void lastLinesBeforeTheEndAreWritten();
    void endDoesNotWaitForBlockedConsole();
    void consoleWhoseReaderHasGone();
};

void TestTexte::trimming_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");

    const QString sep = QString(QChar(28)) + QChar(29) + QChar(30) + QChar(31);
    const QString nbsp = QStringLiteral("\u00a0");
    const QString zwsp = QStringLiteral("\u200b");
    QTest::newRow("tabs") << "\t\tECU: KVR-30\t"
                          << "ECU: KVR-30";
    QTest::newRow("CR LF and spaces") << " \r\nKVR-20 \r\n"
                                      << "KVR-20";
    QTest::newRow("no-break space") << nbsp + "KVR-75" + nbsp << "KVR-75";
    QTest::newRow("line and paragraph separators") << QStringLiteral("\u2028KVR-75\u2029") << "KVR-75";
    QTest::newRow("ideographic space") << QStringLiteral("\u3000KVR-75\u3000") << "KVR-75";
    QTest::newRow("next line") << QStringLiteral("\u0085KVR-75\u0085") << "KVR-75";
    QTest::newRow("information separators") << sep + "KVR-75" + sep << "KVR-75";
    QTest::newRow("inner white space kept") << " a \t" + nbsp + sep + "b "
                                            << "a \t" + nbsp + sep + "b";
    QTest::newRow("escape is not white space") << "\x1b"
                                                  "KVR\x1b"
                                               << "\x1b"
                                                  "KVR\x1b";
    QTest::newRow("zero-width space is not white space") << zwsp + "KVR" + zwsp << zwsp + "KVR" + zwsp;
    QTest::newRow("only white space") << "\t " + nbsp + sep + QStringLiteral("\u3000") << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestTexte::trimming()
{
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    QCOMPARE(retirer_blancs(text), trimmed);
}

void TestTexte::visibleText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plain text, accents, scripts, emoji kept")
        << QStringLiteral("KVR-20 é 漢字 עברית 😀 <b>&amp;") << QStringLiteral("KVR-20 é 漢字 עברית 😀 <b>&amp;");
    QTest::newRow("tab kept") << QStringLiteral("a\tb") << QStringLiteral("a\tb");
    QTest::newRow("terminal title and screen clear")
        << QStringLiteral("KVR-20 \x1b]0;OWNED\x07 \x1b[2J") << QStringLiteral("KVR-20 \u241b]0;OWNED\u2407 \u241b[2J");
    QTest::newRow("clipboard request") << QStringLiteral("\x1b]52;c;SGk=\x1b\\")
                                       << QStringLiteral("\u241b]52;c;SGk=\u241b\\");
    QTest::newRow("NUL, CR, LF, VT, FF, DEL")
        << QString::fromUtf16(u"a\0b\r\n\v\f\x7f", 8) << QStringLiteral("a\u2400b\u240d\u240a\u240b\u240c\u2421");
    QTest::newRow("C1: first, NEL, ST, CSI, OSC, last")
        << QStringLiteral("\u0080\u0085\u009c\u009b2J\u009d\u009f")
        << QStringLiteral("<U+0080><U+0085><U+009C><U+009B>2J<U+009D><U+009F>");
    QTest::newRow("line and paragraph separators")
        << QStringLiteral("OK\u2028TX: $O0\u2029") << QStringLiteral("OK<U+2028>TX: $O0<U+2029>");
    QTest::newRow("bidirectional marks") << QStringLiteral("\u061c\u200e\u200f")
                                         << QStringLiteral("<U+061C><U+200E><U+200F>");
    QTest::newRow("embeddings and overrides") << QStringLiteral("\u202a\u202b\u202c\u202d\u202eKVR")
                                              << QStringLiteral("<U+202A><U+202B><U+202C><U+202D><U+202E>KVR");
    QTest::newRow("isolates") << QStringLiteral("\u2066\u2067\u2068\u2069")
                              << QStringLiteral("<U+2066><U+2067><U+2068><U+2069>");
    // Next to the marked ranges: spaces, joiners and letters that show, or
    // that emoji and scripts need.
    QTest::newRow("neighbours kept") << QStringLiteral("\u007e\u00a0\u061b\u061d\u200d\u2027\u202f\u2065\u206a")
                                     << QStringLiteral("\u007e\u00a0\u061b\u061d\u200d\u2027\u202f\u2065\u206a");
    QTest::newRow("empty") << QString() << QString();
}

void TestTexte::visibleText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(texte_visible(text), shown);
}

void TestTexte::displayedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    const QString acute(QChar(0x0301));
    const QString circle(QChar(0x25CC));
    const QString lowHalf(QChar(0xDC00));
    const QString highHalf(QChar(0xD83D));
    QTest::newRow("thirty marks on a letter") << "a" + acute.repeated(30) << "a" + acute.repeated(30);
    QTest::newRow("the thirty-first on a circle")
        << "a" + acute.repeated(31) << "a" + acute.repeated(30) + circle + acute;
    QTest::newRow("ninety marks") << "a" + acute.repeated(90)
                                  << "a" + acute.repeated(30) + circle + acute.repeated(30) + circle +
                                         acute.repeated(30);
    QTest::newRow("a control's picture takes the marks")
        << "\x01" + acute.repeated(31) << QStringLiteral("\u2401") + acute.repeated(30) + circle + acute;
    QTest::newRow("marks on an emoji") << QStringLiteral("\U0001F600") + acute.repeated(31)
                                       << QStringLiteral("\U0001F600") + acute.repeated(30) + circle + acute;
    // A lone half is a code point of its own, and a base for the marks.
    QTest::newRow("marks on a lone low half")
        << lowHalf + acute.repeated(31) << lowHalf + acute.repeated(30) + circle + acute;
    QTest::newRow("marks on a lone high half")
        << highHalf + acute.repeated(31) << highHalf + acute.repeated(30) + circle + acute;
    // A prepended mark takes whatever follows it into its grapheme, a circle
    // too: a zero width space ends the grapheme first.
    const QString prepended(QChar(0x0600));
    const QString zwsp(QChar(0x200B));
    QTest::newRow("a run of prepended marks")
        << prepended.repeated(40) + "1" << prepended.repeated(31) + zwsp + circle + prepended.repeated(9) + "1";
    QTest::newRow("marks after a run of prepended marks")
        << prepended.repeated(31) + acute.repeated(40)
        << prepended.repeated(31) + zwsp + circle + acute.repeated(30) + circle + acute.repeated(10);
    QTest::newRow("frame marks") << QStringLiteral("a\ufdd0b\ufdd1") << QStringLiteral("a\ufffdb\ufffd");
    QTest::newRow("separators and controls as marks")
        << QStringLiteral("OK\u2028\r\n\u202e") << QStringLiteral("OK<U+2028>\u240d\u240a<U+202E>");
    QTest::newRow("empty") << QString() << QString();
}

void TestTexte::displayedText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(texte_affiche(text), shown);
}

void TestTexte::blockedConsoleKeepsNewestLines_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("kept"); // the most lines that wait
    QTest::addColumn<BlockedConsole::Kind>("kind");

    // Past twice the bound, some must go: besides the lines that wait, only
    // those the writer took before it got stuck come out.
    for (const auto kind : {BlockedConsole::Blocking, BlockedConsole::NonBlocking}) {
        const char *const how = kind == BlockedConsole::Blocking ? "" : ", non-blocking";
        QTest::addRow("a few lines%s", how) << 10 << 20 << 1000 << kind;
        QTest::addRow("more lines than wait%s", how) << 2500 << 20 << 1000 << kind;
        QTest::addRow("more bytes than wait%s", how) << 30 << 100 * 1024 << 10 << kind;
        QTest::addRow("a line longer than the bytes that wait%s", how) << 3 << 2 * 1024 * 1024 << 1 << kind;
    }
}

// Each line comes out at most once, in order, the newest always; while the
// console takes nothing only the bound waits, and where older lines were
// dropped, one line says how many.
void TestTexte::blockedConsoleKeepsNewestLines()
{
    QFETCH(int, count);
    QFETCH(int, length);
    QFETCH(int, kept);
    QFETCH(BlockedConsole::Kind, kind);

    QStringList written;
    for (int i = 0; i < count; ++i)
        written.append(numbered(i, length));

    BlockedConsole console(30000, kind);
    QVERIFY(console.isValid());
    for (const QString &line : std::as_const(written))
        ecrire_console(line);
    const QStringList out = console.release();
    QVERIFY(!console.releasedByWatchdog());
    if (count <= kept)
        QCOMPARE(out, written);

    static const QRegularExpression dropped(QStringLiteral(
        "^(?:1 ligne de console perdue|([1-9][0-9]*) lignes de console perdues) \\(console bloquée\\)$"));
    int next = 0;
    int shown = 0;
    bool afterNotice = false;
    for (const QString &line : out) {
        const QRegularExpressionMatch notice = dropped.match(line);
        if (notice.hasMatch()) {
            // A notice stands for a gap, between lines.
            QVERIFY2(!afterNotice, qPrintable(line));
            const int gap = notice.captured(1).isEmpty() ? 1 : notice.captured(1).toInt();
            QVERIFY2(gap >= 2 || notice.captured(1).isEmpty(), qPrintable(line));
            next += gap;
            afterNotice = true;
            continue;
        }
        QVERIFY2(next < count, qPrintable(line.left(40)));
        QCOMPARE(line, written[next]);
        ++next;
        ++shown;
        afterNotice = false;
    }
    QCOMPARE(next, count);
    QVERIFY(!afterNotice);
    QVERIFY2(shown >= std::min(count, kept), qPrintable(QString::number(shown)));
    QVERIFY2(shown <= 2 * kept, qPrintable(QString::number(shown)));

    // Taking text again, the console writes at once.
    ConsoleCapture capture;
    ecrire_console(QStringLiteral("après"));
    QCOMPARE(capture.lines(), QStringList{QStringLiteral("après")});
}

void TestTexte::lastLinesBeforeTheEndAreWritten()
{
    QProcess process;
    startChild(process, QStringLiteral("reading"));
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);

    QStringList expected;
    for (int i = 0; i < childLines; ++i)
        expected.append(numbered(i, 20));
    QStringList out = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n');
    if (out.last().isEmpty())
        out.removeLast();
    QCOMPARE(out, expected);
}

// A program whose console is stuck still ends, without its waiting lines:
// the end gives the console its two seconds, and no more.
void TestTexte::endDoesNotWaitForBlockedConsole()
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QProcess process;
    startChild(process, QStringLiteral("blocked"));
    const bool returned = waitForMainToReturn(process);
    QElapsedTimer sinceReturn;
    sinceReturn.start();
    const bool ended = endsByItself(process);
    QVERIFY(returned);
    QVERIFY(ended);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY2(sinceStart.elapsed() >= endWaitMs - 100, qPrintable(QString::number(sinceStart.elapsed())));
    QVERIFY2(sinceReturn.elapsed() <= endWaitMs + slackMs, qPrintable(QString::number(sinceReturn.elapsed())));
}

// Lines to a console whose reader has gone are lost, and the program goes
// on; once a console takes text again, the next line is written, and the end
// does not wait.
void TestTexte::consoleWhoseReaderHasGone()
{
    QProcess process;
    startChild(process, QStringLiteral("reader gone"));
    const bool returned = waitForMainToReturn(process);
    QElapsedTimer sinceReturn;
    sinceReturn.start();
    const bool ended = endsByItself(process);
    QVERIFY(ended);
    QVERIFY2(process.exitStatus() == QProcess::NormalExit,
             qPrintable(QStringLiteral("ended by signal %1").arg(process.exitCode())));
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(returned);
    QVERIFY2(sinceReturn.elapsed() <= endWaitMs + slackMs, qPrintable(QString::number(sinceReturn.elapsed())));
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), QStringLiteral("après\n"));
}

int main(int argc, char *argv[])
{
    const QByteArray role = qgetenv(childRole);
    if (!role.isEmpty())
        return child(role);
    QCoreApplication application(argc, argv);
    TestTexte test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_texte.moc"
