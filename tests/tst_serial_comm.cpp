/*
 * Opens the serial link on the port of a simulated device whose far end the test holds, then
 * checks both sides: what the link reports and what the device received. Bytes reach the link
 * through the device, or straight into its receive buffer with recevoir(), and leave it as lines
 * when it is drained. The console is captured from the point where a test expects silence or a
 * known message, so the capture starts after the setup. Two tests look at line framing: one cuts a
 * plain buffer near the length bound, the other sends seeded random streams through the port and
 * compares the lines with a model.
 */
#include "console_capture.h"
#include "framing_streams.h"
#include "link_probes.h"
#include "pty_device.h"
#include "serial_comm.h"
#include "texts.h"
#include "trame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSerialPortInfo>
#include <QTest>

#include <cstddef>

namespace {

// The link opened on the device's port.
[[nodiscard]] bool openOn(const PtyDevice &device, SerialCommunication &link)
{
    // The device is checked first, so a device that could not be set up makes the helper return
    // false without a try to open its path.
    return device.isValid() && link.connecter_port(device.portPath()).first;
}

// Fixed seeds make a failing row repeatable: the seed is in the row's data and in the failure
// messages.
constexpr quint32 firstPortSeed = 1001;
constexpr quint32 portSeedCount = 20;
constexpr int longestPortRun = 4000;

} // namespace

Q_DECLARE_METATYPE(PanneLien::Operation)

class TestSerialComm : public QObject
{
    Q_OBJECT

private slots:
    void refusesPlaceholderNames_data();
    void refusesPlaceholderNames();
    void nameThatCannotOpenLeavesLinkClosed_data();
    void nameThatCannotOpenLeavesLinkClosed();
    void reconnectingToOpenPortStartsAfresh();
    void drainWhileClosedKeepsBufferUntilNextOpen();
    void sendWhileClosedComplainsEachTime();
    void sendWritesExactlyTheText_data();
    void sendWritesExactlyTheText();
    void unencodableTextIsRefusedAndTheLinkStays_data();
    void unencodableTextIsRefusedAndTheLinkStays();
    void stuckDeviceEndsTheLink_data();
    void stuckDeviceEndsTheLink();
    void vanishedDeviceFailsOnceAndKeepsWhatArrived();
    void runWithoutSeparatorIsHandedOutAtTheBound_data();
    void runWithoutSeparatorIsHandedOutAtTheBound();
    void listsPortsByTheirDeviceNames();
    void detailsListTheSamePorts();
    void framingThroughPortMatchesModel_data();
    void framingThroughPortMatchesModel();
};

// Names that mean "no port chosen" are refused before anything is done to the link. The match
// ignores case, the accented capital included, and the bare first word is enough.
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
    // Puts bytes in the receive buffer without the device, which works whether the port is open or
    // closed. One complete line and the start of another give the refusal something it could
    // wrongly drain or clear.
    link.recevoir("ABC\r\nDE");

    ConsoleCapture console;
    const auto result = link.connecter_port(name);
    QCOMPARE(result.first, false);
    QCOMPARE(result.second, QStringLiteral("Aucun port sélectionné"));
    QCOMPARE(console.lines(), QStringList());
    // Nothing at all has happened to the link.
    QCOMPARE(link.est_connecte(), openBefore);
    // Asks the device's side as well, since the link's own answer would not show a port that was
    // closed and opened behind it.
    QCOMPARE(device.portHeldOpen(), openBefore);
    QCOMPARE(link.reception_retenue(), QByteArray("ABC\r\nDE"));
}

// These names reach the attempt to open, which ends with the link closed, whereas a refused name
// leaves an open port alone. The near misses show that neither a missing accent nor a leading
// space is evened out.
void TestSerialComm::nameThatCannotOpenLeavesLinkClosed_data()
{
    QTest::addColumn<QString>("name");

    // The window's own placeholder is not a refused name: it is tried, and
    // fails, like any name that matches no port.
    QTest::newRow("window placeholder") << portPlaceholder;
    QTest::newRow("placeholder without accent") << QStringLiteral("Selectionner un port");
    QTest::newRow("placeholder after a space") << QStringLiteral(" Sélectionner un port");
    QTest::newRow("missing device") << missingPort;
}

void TestSerialComm::nameThatCannotOpenLeavesLinkClosed()
{
    QFETCH(QString, name);

    PtyDevice device;
    SerialCommunication link;
    // The link must be open beforehand, otherwise the closed state checked at the end would prove
    // nothing.
    QVERIFY(openOn(device, link));
    QVERIFY(device.portHeldOpen());

    ConsoleCapture console;
    const auto result = link.connecter_port(name);
    QCOMPARE(result.first, false);
    QVERIFY2(result.second.startsWith(openFailure), qPrintable(result.second));
    // The text must go on after the fixed beginning, so that the user also gets the reason.
    QVERIFY2(result.second.size() > openFailure.size(), "no description of the failure");
    QCOMPARE(console.lines(), QStringList());
    // Asked twice on purpose: the query must give the same answer when it is repeated.
    QVERIFY(!link.est_connecte());
    QVERIFY(!link.est_connecte());
    // The port that was open has been let go of, not merely forgotten.
    QVERIFY(!device.portHeldOpen());
}

void TestSerialComm::reconnectingToOpenPortStartsAfresh()
{
    PtyDevice device;
    SerialCommunication link;
    QVERIFY(openOn(device, link));

    // Received before the reconnection, never drained: it must not survive.
    QVERIFY(deliver(device, link, "OLD\r\n"));
    // The buffer now holds a whole line and an unfinished one. If "part" survived the
    // reconnection, the next line would read "partNEW".
    link.recevoir("stale\r\npart");

    ConsoleCapture console;
    const auto result = link.connecter_port(device.portPath());
    QCOMPARE(result.first, true);
    QCOMPARE(result.second, QStringLiteral("Connecté au port ") + device.portPath());
    QVERIFY(link.est_connecte());
    QVERIFY(device.portHeldOpen());
    QCOMPARE(link.reception_retenue(), QByteArray());

    // Both directions are tried after the reconnection, as a port that was reopened badly could
    // still work in one of them.
    QVERIFY(deliver(device, link, "NEW\r\n"));
    QCOMPARE(link.lire_toutes_les_lignes(), QStringList{"NEW"});
    link.envoyer_commande(QStringLiteral("$DM\r\n"));
    QCOMPARE(device.readUntil("\r\n", 2000), QByteArray("$DM\r\n"));
    QCOMPARE(console.lines(), QStringList());
}

// Closing and opening treat the buffer differently: closing keeps what was received, opening
// clears it. While the link is closed a drain hands out nothing and leaves the buffer as it is.
void TestSerialComm::drainWhileClosedKeepsBufferUntilNextOpen()
{
    PtyDevice device;
    SerialCommunication link;
    QVERIFY(openOn(device, link));
    link.recevoir("ABC\r\nDE");

    ConsoleCapture console;
    link.deconnecter_port();
    QVERIFY(!link.est_connecte());
    QVERIFY(!link.est_connecte());
    QVERIFY(!device.portHeldOpen());
    QCOMPARE(link.reception_retenue(), QByteArray("ABC\r\nDE"));

    // "ABC" is a complete line and yet is not handed out, because the port is closed.
    QCOMPARE(link.lire_toutes_les_lignes(), QStringList());
    QCOMPARE(link.lire_toutes_les_lignes(), QStringList());
    QCOMPARE(link.reception_retenue(), QByteArray("ABC\r\nDE"));

    // Closing twice is harmless.
    link.deconnecter_port();

    // Had the buffer been kept, the drain below would hand out "ABC".
    QVERIFY(link.connecter_port(device.portPath()).first);
    QCOMPARE(link.reception_retenue(), QByteArray());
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
    // Four copies of one message, for four sends: the empty command complains as well, and
    // repeated messages are not merged.
    QCOMPARE(console.lines(), QStringList(4, notConnected));

    // Opened and closed again.
    QVERIFY(link.connecter_port(device.portPath()).first);
    link.deconnecter_port();
    link.envoyer_commande(QStringLiteral("$DM\r\n"));
    // The capture adds up over the whole test, so this is the earlier four and one more.
    QCOMPARE(console.lines(), QStringList(5, notConnected));
    QCOMPARE(device.readAvailable(100), QByteArray());
}

// The caller supplies the line end: the link adds none, changes none and encodes the text as
// UTF-8.
void TestSerialComm::sendWritesExactlyTheText_data()
{
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("command") << QStringList{"$DM\r\n"} << QByteArray("$DM\r\n");
    QTest::newRow("no terminator added") << QStringList{"$C1500"} << QByteArray("$C1500");
    QTest::newRow("separators as given") << QStringList{"\n\r"} << QByteArray("\n\r");
    // The four characters take 2, 2, 2 and 4 bytes, so a link that wrote Latin-1 or dropped
    // characters would show here.
    QTest::newRow("UTF-8") << QStringList{QStringLiteral("é°Ω\U0001F600\r\n")}
                           << QByteArray("\xc3\xa9\xc2\xb0\xce\xa9\xf0\x9f\x98\x80\r\n");
    QTest::newRow("sequence in order") << QStringList{"$L1\r\n", "$C100\r\n", "$A90\r\n", "$O1\r\n"}
                                       << QByteArray("$L1\r\n$C100\r\n$A90\r\n$O1\r\n");
    // On an open link an empty text writes nothing and reports nothing, while on a closed link it
    // draws a complaint.
    QTest::newRow("empty") << QStringList{""} << QByteArray();
}

void TestSerialComm::sendWritesExactlyTheText()
{
    QFETCH(QStringList, messages);
    QFETCH(QByteArray, bytes);

    PtyDevice device;
    SerialCommunication link;
    QVERIFY(openOn(device, link));

    ConsoleCapture console;
    for (const QString &message : messages)
        link.envoyer_commande(message);
    QByteArray received = bytes.isEmpty() ? QByteArray() : device.readUntil(bytes, 2000);
    // Waits a little longer for surplus bytes. Without this, anything added behind the expected
    // text would go unnoticed.
    received += device.readAvailable(100);
    QCOMPARE(received, bytes);
    QCOMPARE(console.lines(), QStringList());
    QVERIFY(link.est_connecte());
}

void TestSerialComm::unencodableTextIsRefusedAndTheLinkStays_data()
{
    QTest::addColumn<QString>("message");

    // A high half must be followed by a low one. Here CR follows, so the text has no valid UTF-8
    // form.
    QTest::newRow("lone high surrogate") << QStringLiteral("$C1") + QChar(0xD800) + QStringLiteral("\r\n");
    QTest::newRow("lone low surrogate") << QStringLiteral("$C1") + QChar(0xDE00) + QStringLiteral("\r\n");
    QTest::newRow("pair cut at the end") << QStringLiteral("$C1") + QChar(0xD83D);
}

// The text is at fault, not the port: a healthy link stays open.
void TestSerialComm::unencodableTextIsRefusedAndTheLinkStays()
{
    QFETCH(QString, message);

    PtyDevice device;
    SerialCommunication link;
    QVERIFY(openOn(device, link));

    ConsoleCapture console;
    link.envoyer_commande(message);
    QCOMPARE(console.lines(), QStringList{QStringLiteral("Commande refusée: texte non encodable en UTF-8")});
    QVERIFY(link.est_connecte());
    // The text is refused whole: even the valid "$C1" in front of the bad character must not go
    // out.
    QCOMPARE(device.readAvailable(100), QByteArray());

    // The next command must arrive alone, which shows that nothing of the refused text stayed in
    // an output buffer.
    link.envoyer_commande(QStringLiteral("$O0\r\n"));
    QCOMPARE(device.readUntil("$O0\r\n", 2000), QByteArray("$O0\r\n"));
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
    SerialCommunication link;
    QVERIFY(openOn(device, link));

    // One "$", size - 3 times "x" and CR LF: the message is exactly messageSize bytes long, since
    // these characters take one byte each in UTF-8.
    const QString message = QLatin1Char('$') + QString(messageSize - 3, QLatin1Char('x')) + QStringLiteral("\r\n");
    ConsoleCapture console;
    QList<qint64> durations;
    // Ends at the first failure or after maxSends. The bound keeps the test from running on if
    // writes never fail; for the first row it allows 4096 sends of 1024 bytes, 4 MiB in all.
    while (link.est_connecte() && durations.size() < maxSends) {
        QElapsedTimer timer;
        timer.start();
        link.envoyer_commande(message);
        durations.append(timer.elapsed());
    }

    QVERIFY2(!link.est_connecte(), "every send succeeded although the device reads nothing");
    QVERIFY(!link.est_connecte());
    const QStringList lines = console.lines();
    // The sends before the failure say nothing, and the failure is told once.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(sendFailure), qPrintable(lines[0]));
    QVERIFY2(lines[0].size() > sendFailure.size(), "no description of the failure");
    // The same failure can be read in three ways that must agree: the console line, the stored
    // text, and the operation with its description.
    QCOMPARE(link.derniere_panne(), lines[0]);
    QCOMPARE(link.panne_lien().operation, PanneLien::Operation::Envoi);
    QCOMPARE(sendFailure + link.panne_lien().description, lines[0]);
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
    SerialCommunication link;
    QVERIFY(openOn(device, link));
    // Received by the program, not yet drained, when the cable is pulled.
    QVERIFY(deliver(device, link, "ABC\r\nDE"));

    ConsoleCapture console;
    // Read before the device goes away, so that the work caused by the loss itself is counted too.
    const qint64 cpuBefore = processCpuNs();
    device.close();
    QTest::qWait(300);

    // The line that was complete is still handed out after the loss, and the unfinished "DE" stays
    // in the buffer.
    QCOMPARE(link.lire_toutes_les_lignes(), QStringList{"ABC"});
    QVERIFY(!link.est_connecte());
    QVERIFY(!link.est_connecte());
    QCOMPARE(link.reception_retenue(), QByteArray("DE"));

    // A vanished device keeps the port signalling for as long as it is open:
    // that must not turn into a busy loop or a flood of diagnostics.
    QTest::qWait(1000);
    QCOMPARE(link.lire_toutes_les_lignes(), QStringList());
    QCOMPARE(link.lire_toutes_les_lignes(), QStringList());
    const qint64 cpu = processCpuNs() - cpuBefore;
    // The two waits last 1.3 s together. A loop that spun all the time would use about that much
    // CPU, well above the limit of 0.5 s.
    QVERIFY2(cpu < 500'000'000, qPrintable(QStringLiteral("%1 ms of CPU").arg(cpu / 1'000'000)));

    const QStringList lines = console.lines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(readFailure), qPrintable(lines[0]));
    QVERIFY2(lines[0].size() > readFailure.size(), "no description of the failure");
    QCOMPARE(link.reception_retenue(), QByteArray("DE"));
    QCOMPARE(link.derniere_panne(), lines[0]);
    QCOMPARE(link.panne_lien().operation, PanneLien::Operation::Lecture);
    QCOMPARE(readFailure + link.panne_lien().description, lines[0]);

    link.envoyer_commande(QStringLiteral("$DM\r\n"));
    // The console gains a line for the closed link, but the stored failure remains the read error
    // that ended it.
    QCOMPARE(console.lines(), lines + QStringList{notConnected});
    // A send while closed is no failure of the link.
    QCOMPARE(link.derniere_panne(), lines[0]);

    // The next open starts with a clean record.
    PtyDevice replacement;
    // Opening any port clears the record, not just the one that failed: the replacement is a
    // different device.
    QVERIFY(openOn(replacement, link));
    QCOMPARE(link.derniere_panne(), QString());
    QCOMPARE(link.panne_lien().operation, PanneLien::Operation::Aucune);
}

// In each row start + split is at least 0, so the first part always reaches the bound and the test
// can expect a line before the second part comes. A new row must keep to this.
void TestSerialComm::runWithoutSeparatorIsHandedOutAtTheBound_data()
{
    // Row: a run of 'x' up to `start`, then `character` and a tail ended by
    // CR LF. The first bytes to arrive end after `split` bytes of the
    // character, the second carry the rest. Offsets are from the bound.
    QTest::addColumn<int>("start");
    QTest::addColumn<QByteArray>("character");
    QTest::addColumn<int>("split");

    const QByteArray e = "\xc3\xa9"; // é
    const QByteArray euro = "\xe2\x82\xac";
    const QByteArray smiley = "\xf0\x9f\x98\x80";

    QTest::newRow("plain run reaches the bound") << 0 << QByteArray("y") << 1;
    // The run and the character make up exactly the bound: two bytes less of "x", then two bytes
    // of the character.
    QTest::newRow("character ends at the bound") << -2 << e << 2;
    // The character takes the last byte before the bound and the first one behind it. The line
    // must end in front of it, one byte short of the bound.
    QTest::newRow("2-byte character across the bound") << -1 << e << 2;
    QTest::newRow("3-byte character, 1 byte before") << -1 << euro << 3;
    QTest::newRow("4-byte character, 2 bytes before") << -2 << smiley << 4;
    QTest::newRow("4-byte character, 3 bytes before") << -3 << smiley << 4;
    // The buffer reaches the bound exactly, but its last byte is only the first half of the
    // character. Cutting there would split it, as the other half comes with the second part.
    QTest::newRow("read ends inside 2-byte character at the bound") << -1 << e << 1;
    QTest::newRow("read ends inside 3-byte character at the bound") << -2 << euro << 2;
    QTest::newRow("read ends inside 4-byte character at the bound") << -3 << smiley << 3;
}

void TestSerialComm::runWithoutSeparatorIsHandedOutAtTheBound()
{
    QFETCH(int, start);
    QFETCH(QByteArray, character);
    QFETCH(int, split);
    const qsizetype bound = taille_max_ligne;

    const QByteArray tail = "tail";
    // Its length is bound + start + split bytes; left() takes the bytes of the character that
    // arrive with the run.
    const QByteArray first = QByteArray(bound + start, 'x') + character.left(split);
    const QByteArray second = character.mid(split) + tail + "\r\n";

    ConsoleCapture console;
    QByteArray buffer;
    QStringList lines;
    // Chunks as a tick would find them, with a drain after each; their size
    // does not divide the bound, so only `split` decides where a read ends
    // near it.
    const auto drainInChunks = [&](const QByteArray &bytes) {
        constexpr qsizetype chunkSize = 1000;
        for (qsizetype at = 0; at < bytes.size(); at += chunkSize) {
            buffer += bytes.mid(at, chunkSize);
            lines += cutAll(buffer);
            // A drain must leave less than the bound in the buffer. Stopping here names the number
            // of bytes held, instead of letting the buffer grow through the remaining chunks.
            if (buffer.size() >= bound)
                return false;
        }
        return true;
    };
    QVERIFY2(drainInChunks(first), qPrintable(QStringLiteral("%1 bytes held").arg(buffer.size())));
    // The run reached the bound: it has been handed out, as one line.
    QCOMPARE(lines.size(), 1);
    QVERIFY(drainInChunks(second));
    lines += cutAll(buffer);

    QCOMPARE(buffer, QByteArray());
    // Measured in bytes, not characters, because the bound applies to what was received.
    for (const QString &line : std::as_const(lines))
        QVERIFY(line.toUtf8().size() <= bound);
    // Nothing lost, nothing added, no character split; the end of the run
    // first, where a fault shows.
    const QString received = lines.join(QString());
    // The whole input is decoded at once as the reference. chopped(2) removes CR LF, which ends a
    // line and is not part of it.
    const QString expected = QString::fromUtf8(first + second).chopped(2);
    // The run is plain ASCII, so byte and character positions agree up to its end. Comparing from
    // 4 characters before it keeps the message of a failure short; the next line compares the
    // whole text.
    QCOMPARE(received.mid(bound + start - 4), expected.mid(bound + start - 4));
    QCOMPARE(received, expected);
    // One line for the run and one for the rest: the bound must not produce a third, empty or
    // tiny, line.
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
    // A second call gives the same list, so the names are collected afresh and not added to the
    // earlier ones.
    QCOMPARE(link.maj_ports_com(), expected);
    for (const QString &name : names)
        QVERIFY2(name.startsWith(QStringLiteral("/dev/")), qPrintable(name));
    QVERIFY(!link.est_connecte());
}

void TestSerialComm::detailsListTheSamePorts()
{
    PtyDevice device;
    QVERIFY(device.isValid());
    // The link is given one port of its own, which it lists in addition to those of the system.
    SerialCommunication link({DescriptionPort(device.portPath(), QStringLiteral("Simulated KVR-30 drive (demo)"))});

    const QList<DescriptionPort> ports = link.details_ports_com();
    QStringList names;
    for (const DescriptionPort &port : ports)
        names.append(port.nom);
    QCOMPARE(names, link.maj_ports_com());
    // The extra port comes last, which is what lets the loop below compare the system's ports by
    // index.
    QCOMPARE(names.last(), device.portPath());
    QCOMPARE(ports.last().description, QStringLiteral("Simulated KVR-30 drive (demo)"));

    const auto system = QSerialPortInfo::availablePorts();
    QCOMPARE(ports.size(), system.size() + 1);
    for (qsizetype i = 0; i < system.size(); ++i) {
        QCOMPARE(ports[i].nom, system[i].systemLocation());
        QCOMPARE(ports[i].description, system[i].description());
        QCOMPARE(ports[i].fabricant, system[i].manufacturer());
        QCOMPARE(ports[i].numero_serie, system[i].serialNumber());
        // An identifier is present exactly when the system has one, so a missing vendor is not
        // shown as 0.
        QCOMPARE(ports[i].id_vendeur.has_value(), system[i].hasVendorIdentifier());
        QCOMPARE(ports[i].id_produit.has_value(), system[i].hasProductIdentifier());
    }
}

void TestSerialComm::framingThroughPortMatchesModel_data()
{
    addSeedRows(firstPortSeed, portSeedCount);
}

void TestSerialComm::framingThroughPortMatchesModel()
{
    QFETCH(quint32, seed);
    // The stream and its division into chunks both come from the seed, which makes the reads the
    // same on each run.
    StreamGenerator generator(seed, longestPortRun);
    const Chunks chunks = generator.chunks(generator.stream());

    PtyDevice device;
    SerialCommunication link;
    QVERIFY(openOn(device, link));

    ConsoleCapture console;
    // Holds the number of the first chunk that did not reach the link; -1 means that none was
    // lost.
    int lost = -1;
    int index = 0;
    // Each chunk is one read: all of it is waiting when the drain runs.
    const auto drain = [&](const QByteArray &arrived) {
        ++index;
        // An empty chunk is not sent but is still drained, since a tick may find nothing new.
        // After the first loss the number is kept.
        if (!arrived.isEmpty() && !deliver(device, link, arrived) && lost < 0)
            lost = index;
        return link.lire_toutes_les_lignes();
    };
    const QString difference = firstDifference(chunks, drain, link.reception_retenue());
    // Checked before the difference: a lost chunk would also make the lines differ, and the
    // message would then blame the framing.
    QVERIFY2(lost < 0, qPrintable(QStringLiteral("seed %1: read %2 never reached the link").arg(seed).arg(lost)));
    QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(difference)));
    QVERIFY(link.est_connecte());
    QCOMPARE(console.lines(), QStringList());
}

// The port and the waits need an event loop, so a QCoreApplication is created, without any
// graphical part.
QTEST_GUILESS_MAIN(TestSerialComm)
#include "tst_serial_comm.moc"
