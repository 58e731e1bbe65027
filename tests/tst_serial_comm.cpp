#include "console_capture.h"
#include "pty_device.h"
#include "serial_comm.h"

#include <QElapsedTimer>
#include <QSerialPortInfo>
#include <QTest>

#include <ctime>

namespace {

using Chunks = QList<QByteArray>;
using Drains = QList<QStringList>;

const QString notConnected = QStringLiteral("Port série non connecté");
const QString openFailure = QStringLiteral("Erreur de connexion : ");
const QString sendFailure = QStringLiteral("Erreur envoi commande: ");
const QString readFailure = QStringLiteral("Erreur lecture port série : ");

// Bytes that have reached the link but not yet left it as lines: those in the
// port's own buffer and those in _rx_buf.
qsizetype pendingBytes(const SerialCommunication &link)
{
    return (link.serial_conn ? link.serial_conn->bytesAvailable() : 0) + link._rx_buf.size();
}

// The device sends `bytes`; returns once they have all reached the link, as
// the poll tick finds them after its 200 ms.
[[nodiscard]] bool deliver(PtyDevice &device, SerialCommunication &link, const QByteArray &bytes)
{
    const qsizetype expected = pendingBytes(link) + bytes.size();
    device.write(bytes);
    return QTest::qWaitFor([&] { return pendingBytes(link) >= expected; }, 5000);
}

qint64 processCpuNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace

class TestSerialComm : public QObject
{
    Q_OBJECT

private slots:
    void cutsLinesAcrossDrains_data();
    void cutsLinesAcrossDrains();
    void refusesPlaceholderNames_data();
    void refusesPlaceholderNames();
    void nameThatCannotOpenLeavesLinkClosed_data();
    void nameThatCannotOpenLeavesLinkClosed();
    void reconnectingToOpenPortStartsAfresh();
    void drainWhileClosedKeepsBufferUntilNextOpen();
    void sendWhileClosedComplainsEachTime();
    void sendWritesExactlyTheText_data();
    void sendWritesExactlyTheText();
    void stuckDeviceEndsTheLink_data();
    void stuckDeviceEndsTheLink();
    void vanishedDeviceFailsOnceAndKeepsWhatArrived();
    void runWithoutSeparatorIsHandedOutAtTheBound_data();
    void runWithoutSeparatorIsHandedOutAtTheBound();
    void listsPortsByTheirDeviceNames();
};

void TestSerialComm::cutsLinesAcrossDrains_data()
{
    // Row: what the device sends before each drain (an empty chunk sends
    // nothing), and what each drain hands out.
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<Drains>("drains");

    QTest::newRow("CR LF lines in one read") << Chunks{"ABC\r\nDEF\r\n"} << Drains{{"ABC", "DEF"}, {}};
    QTest::newRow("LF CR is one separator") << Chunks{"ABC\n\rDEF\n"} << Drains{{"ABC", "DEF"}};
    QTest::newRow("empty lines between vanish") << Chunks{"ABC\r\n\r\n\r\nDEF\r"} << Drains{{"ABC", "DEF"}};
    QTest::newRow("unfinished line waits for its separator") << Chunks{"ABC", "", "\r\n"} << Drains{{}, {}, {"ABC"}};
    QTest::newRow("line finished by a later read") << Chunks{"ABC\r\nDE", "F\r\n"} << Drains{{"ABC"}, {"DEF"}};
    QTest::newRow("CR LF split between reads costs a drain")
        << Chunks{"ABC\r", "\nDEF\r\n"} << Drains{{"ABC"}, {}, {"DEF"}};
    QTest::newRow("spaces-only line first") << Chunks{"   \r\nDEF\r\n"} << Drains{{}, {"DEF"}};
    QTest::newRow("spaces-only line between") << Chunks{"ABC\r\n  \r\nDEF\r\n"} << Drains{{"ABC"}, {"DEF"}};
    QTest::newRow("each empty cut costs one drain") << Chunks{"\r\n  \r\n\xff\nX\r"} << Drains{{}, {}, {}, {"X"}, {}};
    QTest::newRow("spaces trimmed, inner kept") << Chunks{"  A B  \r"} << Drains{{"A B"}};
    QTest::newRow("tab kept") << Chunks{"\tABC\r"} << Drains{{"\tABC"}};
    QTest::newRow("other white space kept")
        << Chunks{"ABC\xc2\xa0\x0b\r"} << Drains{{QStringLiteral("ABC\u00a0\u000b")}};
    QTest::newRow("undecodable-only line ends the drain") << Chunks{"\xff\rDEF\r"} << Drains{{}, {"DEF"}};
    QTest::newRow("lead byte not continued") << Chunks{"A\xc3"
                                                       "B\r"}
                                             << Drains{{"AB"}};
    QTest::newRow("two-byte character") << Chunks{"caf\xc3\xa9\r"} << Drains{{QStringLiteral("café")}};
    QTest::newRow("four-byte character") << Chunks{"\xf0\x9f\x98\x80!\r"} << Drains{{QStringLiteral("\U0001F600!")}};
    QTest::newRow("overlong encoding dropped") << Chunks{"A\xc0\xaf"
                                                         "B\r"}
                                               << Drains{{"AB"}};
    QTest::newRow("encoded surrogate dropped") << Chunks{"A\xed\xa0\x80"
                                                         "B\r"}
                                               << Drains{{"AB"}};
    QTest::newRow("truncated sequence at line end") << Chunks{"A\xf0\x9f\x98\r"} << Drains{{"A"}};
    QTest::newRow("encoded U+FFFD is a real character")
        << Chunks{"A\xef\xbf\xbd\r"} << Drains{{QStringLiteral("A\ufffd")}};
}

void TestSerialComm::cutsLinesAcrossDrains()
{
    QFETCH(Chunks, chunks);
    QFETCH(Drains, drains);

    PtyDevice device;
    QVERIFY(device.isValid());
    SerialCommunication link;
    QVERIFY(link.connecter_port(device.portPath()).first);

    for (qsizetype i = 0; i < qMax(chunks.size(), drains.size()); ++i) {
        if (i < chunks.size() && !chunks[i].isEmpty())
            QVERIFY(deliver(device, link, chunks[i]));
        const QStringList expected = i < drains.size() ? drains[i] : QStringList();
        QCOMPARE(link.lire_toutes_les_lignes(), expected);
    }
    QVERIFY(link.est_connecte());
}

void TestSerialComm::refusesPlaceholderNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("openBefore");

    QTest::newRow("empty, port open") << QString() << true;
    QTest::newRow("placeholder, port open") << QStringLiteral("Sélectionner un port") << true;
    QTest::newRow("upper case") << QStringLiteral("SÉLECTIONNER UN PORT") << true;
    QTest::newRow("mixed case") << QStringLiteral("sÉlEcTiOnNeR Un PoRt") << true;
    QTest::newRow("bare word") << QStringLiteral("sélectionner") << true;
    QTest::newRow("placeholder, closed") << QStringLiteral("Sélectionner un port") << false;
}

void TestSerialComm::refusesPlaceholderNames()
{
    QFETCH(QString, name);
    QFETCH(bool, openBefore);

    PtyDevice device;
    QVERIFY(device.isValid());
    SerialCommunication link;
    if (openBefore)
        QVERIFY(link.connecter_port(device.portPath()).first);
    const QSerialPort *before = link.serial_conn.get();
    link._rx_buf = "ABC\r\nDE";

    ConsoleCapture console;
    const auto result = link.connecter_port(name);
    QCOMPARE(result.first, false);
    QCOMPARE(result.second, QStringLiteral("Aucun port sélectionné"));
    QCOMPARE(console.lines(), QStringList());
    // Nothing at all has happened to the link.
    QCOMPARE(link.serial_conn.get(), before);
    QCOMPARE(link.est_connecte(), openBefore);
    QCOMPARE(device.portHeldOpen(), openBefore);
    QCOMPARE(link._rx_buf, QByteArray("ABC\r\nDE"));
}

void TestSerialComm::nameThatCannotOpenLeavesLinkClosed_data()
{
    QTest::addColumn<QString>("name");

    // The window's own placeholder is not a refused name: it is tried, and
    // fails, like any name that matches no port.
    QTest::newRow("window placeholder") << QStringLiteral("Select a port");
    QTest::newRow("placeholder without accent") << QStringLiteral("Selectionner un port");
    QTest::newRow("placeholder after a space") << QStringLiteral(" Sélectionner un port");
    QTest::newRow("missing device") << QStringLiteral("/dev/kvr-no-such-tty");
}

void TestSerialComm::nameThatCannotOpenLeavesLinkClosed()
{
    QFETCH(QString, name);

    PtyDevice device;
    QVERIFY(device.isValid());
    SerialCommunication link;
    QVERIFY(link.connecter_port(device.portPath()).first);
    QVERIFY(device.portHeldOpen());

    ConsoleCapture console;
    const auto result = link.connecter_port(name);
    QCOMPARE(result.first, false);
    QVERIFY2(result.second.startsWith(openFailure), qPrintable(result.second));
    QVERIFY2(result.second.size() > openFailure.size(), "no description of the failure");
    QCOMPARE(console.lines(), QStringList());
    QVERIFY(!link.est_connecte());
    QVERIFY(!link.serial_conn);
    // The port that was open has been let go of, not merely forgotten.
    QVERIFY(!device.portHeldOpen());
}

void TestSerialComm::reconnectingToOpenPortStartsAfresh()
{
    PtyDevice device;
    QVERIFY(device.isValid());
    SerialCommunication link;
    QVERIFY(link.connecter_port(device.portPath()).first);

    // Received before the reconnection, never drained: it must not survive.
    QVERIFY(deliver(device, link, "OLD\r\n"));
    link._rx_buf.append("stale\r\npart");

    ConsoleCapture console;
    const auto result = link.connecter_port(device.portPath());
    QCOMPARE(result.first, true);
    QCOMPARE(result.second, QStringLiteral("Connecté au port ") + device.portPath());
    QVERIFY(link.est_connecte());
    QVERIFY(device.portHeldOpen());
    QCOMPARE(link._rx_buf, QByteArray());

    QVERIFY(deliver(device, link, "NEW\r\n"));
    QCOMPARE(link.lire_toutes_les_lignes(), QStringList{"NEW"});
    link.envoyer_commande(QStringLiteral("$DM\r\n"));
    QCOMPARE(device.readUntil("\r\n", 2000), QByteArray("$DM\r\n"));
    QCOMPARE(console.lines(), QStringList());
}

void TestSerialComm::drainWhileClosedKeepsBufferUntilNextOpen()
{
    PtyDevice device;
    QVERIFY(device.isValid());
    SerialCommunication link;
    QVERIFY(link.connecter_port(device.portPath()).first);
    QVERIFY(deliver(device, link, "ABC\r\nDE"));
    link._read_into_buffer();
    QCOMPARE(link._rx_buf, QByteArray("ABC\r\nDE"));

    ConsoleCapture console;
    link.deconnecter_port();
    QVERIFY(!link.est_connecte());
    QVERIFY(!link.serial_conn);
    QVERIFY(!device.portHeldOpen());
    QCOMPARE(link._rx_buf, QByteArray("ABC\r\nDE"));

    QCOMPARE(link.lire_toutes_les_lignes(), QStringList());
    QCOMPARE(link.lire_toutes_les_lignes(), QStringList());
    QCOMPARE(link._rx_buf, QByteArray("ABC\r\nDE"));

    // Closing twice is harmless.
    link.deconnecter_port();

    QVERIFY(link.connecter_port(device.portPath()).first);
    QCOMPARE(link._rx_buf, QByteArray());
    QCOMPARE(link.lire_toutes_les_lignes(), QStringList());
    QCOMPARE(console.lines(), QStringList());
}

void TestSerialComm::sendWhileClosedComplainsEachTime()
{
    PtyDevice device;
    QVERIFY(device.isValid());
    SerialCommunication link;

    ConsoleCapture console;
    // Never opened.
    for (const char *command : {"$L1\r\n", "$C100\r\n", "$O1\r\n", ""})
        link.envoyer_commande(QString::fromLatin1(command));
    QCOMPARE(console.lines(), QStringList(4, notConnected));

    // Opened and closed again.
    QVERIFY(link.connecter_port(device.portPath()).first);
    link.deconnecter_port();
    link.envoyer_commande(QStringLiteral("$DM\r\n"));
    QCOMPARE(console.lines(), QStringList(5, notConnected));
    QCOMPARE(device.readAvailable(100), QByteArray());
}

void TestSerialComm::sendWritesExactlyTheText_data()
{
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("command") << QStringList{"$DM\r\n"} << QByteArray("$DM\r\n");
    QTest::newRow("no terminator added") << QStringList{"$C1500"} << QByteArray("$C1500");
    QTest::newRow("separators as given") << QStringList{"\n\r"} << QByteArray("\n\r");
    QTest::newRow("UTF-8") << QStringList{QStringLiteral("é°Ω\U0001F600\r\n")}
                           << QByteArray("\xc3\xa9\xc2\xb0\xce\xa9\xf0\x9f\x98\x80\r\n");
    QTest::newRow("sequence in order") << QStringList{"$L1\r\n", "$C100\r\n", "$A90\r\n", "$O1\r\n"}
                                       << QByteArray("$L1\r\n$C100\r\n$A90\r\n$O1\r\n");
    QTest::newRow("empty") << QStringList{""} << QByteArray();
}

void TestSerialComm::sendWritesExactlyTheText()
{
    QFETCH(QStringList, messages);
    QFETCH(QByteArray, bytes);

    PtyDevice device;
    QVERIFY(device.isValid());
    SerialCommunication link;
    QVERIFY(link.connecter_port(device.portPath()).first);

    ConsoleCapture console;
    for (const QString &message : messages)
        link.envoyer_commande(message);
    QByteArray received = bytes.isEmpty() ? QByteArray() : device.readUntil(bytes, 2000);
    received += device.readAvailable(100);
    QCOMPARE(received, bytes);
    QCOMPARE(console.lines(), QStringList());
    QVERIFY(link.est_connecte());
}

void TestSerialComm::stuckDeviceEndsTheLink_data()
{
    QTest::addColumn<int>("messageSize");
    QTest::addColumn<int>("maxSends");

    // Small commands fill the line until one can no longer be written; a
    // single command larger than the line can ever hold is itself the
    // write that does not complete.
    QTest::newRow("commands pile up") << 1024 << 4096;
    QTest::newRow("one command too big for the line") << 256 * 1024 << 1;
}

void TestSerialComm::stuckDeviceEndsTheLink()
{
    QFETCH(int, messageSize);
    QFETCH(int, maxSends);

    // Nobody ever reads the device's side.
    PtyDevice device;
    QVERIFY(device.isValid());
    SerialCommunication link;
    QVERIFY(link.connecter_port(device.portPath()).first);

    const QString message = QLatin1Char('$') + QString(messageSize - 3, QLatin1Char('x')) + QStringLiteral("\r\n");
    ConsoleCapture console;
    QList<qint64> durations;
    while (link.est_connecte() && durations.size() < maxSends) {
        QElapsedTimer timer;
        timer.start();
        link.envoyer_commande(message);
        durations.append(timer.elapsed());
    }

    QVERIFY2(!link.est_connecte(), "every send succeeded although the device reads nothing");
    QVERIFY(!link.serial_conn);
    const QStringList lines = console.lines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(sendFailure), qPrintable(lines[0]));
    QVERIFY2(lines[0].size() > sendFailure.size(), "no description of the failure");
    // The send that failed waited for its write; none waits for long.
    QVERIFY2(durations.last() >= 400, qPrintable(QString::number(durations.last())));
    for (qint64 duration : durations)
        QVERIFY2(duration < 5000, qPrintable(QString::number(duration)));

    // The failed write is no read failure: nothing more is reported later.
    QTest::qWait(250);
    QCOMPARE(link.lire_toutes_les_lignes(), QStringList());
    QCOMPARE(console.lines(), lines);
}

void TestSerialComm::vanishedDeviceFailsOnceAndKeepsWhatArrived()
{
    PtyDevice device;
    QVERIFY(device.isValid());
    SerialCommunication link;
    QVERIFY(link.connecter_port(device.portPath()).first);
    // Received by the program, not yet drained, when the cable is pulled.
    QVERIFY(deliver(device, link, "ABC\r\nDE"));

    ConsoleCapture console;
    const qint64 cpuBefore = processCpuNs();
    device.close();
    QTest::qWait(300);

    QCOMPARE(link.lire_toutes_les_lignes(), QStringList{"ABC"});
    QVERIFY(!link.est_connecte());
    QVERIFY(!link.serial_conn);
    QCOMPARE(link._rx_buf, QByteArray("DE"));

    // A vanished device keeps the port signalling for as long as it is open:
    // that must not turn into a busy loop or a flood of diagnostics.
    QTest::qWait(1000);
    QCOMPARE(link.lire_toutes_les_lignes(), QStringList());
    QCOMPARE(link.lire_toutes_les_lignes(), QStringList());
    const qint64 cpu = processCpuNs() - cpuBefore;
    QVERIFY2(cpu < 500'000'000, qPrintable(QStringLiteral("%1 ms of CPU").arg(cpu / 1'000'000)));

    const QStringList lines = console.lines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(readFailure), qPrintable(lines[0]));
    QVERIFY2(lines[0].size() > readFailure.size(), "no description of the failure");
    QCOMPARE(link._rx_buf, QByteArray("DE"));

    link.envoyer_commande(QStringLiteral("$DM\r\n"));
    QCOMPARE(console.lines(), lines + QStringList{notConnected});
}

void TestSerialComm::runWithoutSeparatorIsHandedOutAtTheBound_data()
{
    // Row: a run of 'x' up to `start`, then `character` and a tail ended by
    // CR LF. The device's first write ends after `split` bytes of the
    // character, the second carries the rest. Offsets are from the bound.
    QTest::addColumn<int>("start");
    QTest::addColumn<QByteArray>("character");
    QTest::addColumn<int>("split");

    const QByteArray e = "\xc3\xa9"; // é
    const QByteArray euro = "\xe2\x82\xac";
    const QByteArray smiley = "\xf0\x9f\x98\x80";

    QTest::newRow("plain run reaches the bound") << 0 << QByteArray("y") << 1;
    QTest::newRow("character ends at the bound") << -2 << e << 2;
    QTest::newRow("2-byte character across the bound") << -1 << e << 2;
    QTest::newRow("3-byte character, 1 byte before") << -1 << euro << 3;
    QTest::newRow("4-byte character, 2 bytes before") << -2 << smiley << 4;
    QTest::newRow("4-byte character, 3 bytes before") << -3 << smiley << 4;
    QTest::newRow("read ends inside 2-byte character at the bound") << -1 << e << 1;
    QTest::newRow("read ends inside 3-byte character at the bound") << -2 << euro << 2;
    QTest::newRow("read ends inside 4-byte character at the bound") << -3 << smiley << 3;
}

void TestSerialComm::runWithoutSeparatorIsHandedOutAtTheBound()
{
    QFETCH(int, start);
    QFETCH(QByteArray, character);
    QFETCH(int, split);
    const qsizetype bound = SerialCommunication::taille_max_ligne;

    PtyDevice device;
    QVERIFY(device.isValid());
    SerialCommunication link;
    QVERIFY(link.connecter_port(device.portPath()).first);

    const QByteArray tail = "tail";
    const QByteArray first = QByteArray(bound + start, 'x') + character.left(split);
    const QByteArray second = character.mid(split) + tail + "\r\n";

    ConsoleCapture console;
    QStringList lines;
    // Chunks as a tick would find them, with a drain after each; their size
    // does not divide the bound, so only `split` decides where a read ends
    // near it.
    const auto sendInDrainedChunks = [&](const QByteArray &bytes) {
        constexpr qsizetype chunkSize = 60000;
        for (qsizetype at = 0; at < bytes.size(); at += chunkSize) {
            if (!deliver(device, link, bytes.mid(at, chunkSize)))
                return false;
            lines += link.lire_toutes_les_lignes();
            if (link._rx_buf.size() >= bound)
                return false;
        }
        return true;
    };
    QVERIFY2(sendInDrainedChunks(first), qPrintable(QStringLiteral("%1 bytes held").arg(link._rx_buf.size())));
    // The run reached the bound: it has been handed out, as one line.
    QCOMPARE(lines.size(), 1);
    QVERIFY(sendInDrainedChunks(second));
    lines += link.lire_toutes_les_lignes();

    QCOMPARE(link._rx_buf, QByteArray());
    for (const QString &line : std::as_const(lines))
        QVERIFY(line.toUtf8().size() <= bound);
    // Nothing lost, nothing added, no character split; the end of the run
    // first, where a fault shows.
    const QString received = lines.join(QString());
    const QString expected = QString::fromUtf8(first + second).chopped(2);
    QCOMPARE(received.mid(bound + start - 4), expected.mid(bound + start - 4));
    QCOMPARE(received, expected);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(console.lines(), QStringList());
}

void TestSerialComm::listsPortsByTheirDeviceNames()
{
    SerialCommunication link;
    QStringList expected;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        expected.append(info.systemLocation());

    const QStringList names = link.maj_ports_com();
    QCOMPARE(names, expected);
    for (const QString &name : names)
        QVERIFY2(name.startsWith(QStringLiteral("/dev/")), qPrintable(name));
    QVERIFY(!link.est_connecte());
}

QTEST_GUILESS_MAIN(TestSerialComm)
#include "tst_serial_comm.moc"
