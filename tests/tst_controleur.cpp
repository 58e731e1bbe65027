/*
 * Checks what a ControleurMoteur sends, echoes and prints, and when, by running it over a real
 * SerialCommunication link whose far end is a pseudo-terminal. Device, link and controller are
 * built anew before each table row and torn down after it. A row names an operation, perform()
 * turns it into a controller call, and recorded() brings back the bytes with the time of each
 * read. joined() and arrivals() derive the expected bytes and the arrival times from the same
 * command list, so the bytes have to be compared before the times mean anything.
 */
#include "console_capture.h"
#include "controleur.h"
#include "pty_device.h"
#include "serial_comm.h"
#include "texts.h"

#include <QHash>
#include <QTest>

#include <memory>

namespace {

// In nanoseconds, like the stamps of the reads: a gap of 95 ms passes, one of 80 ms fails.
constexpr qint64 pauseMinNs = 90'000'000; // the 100 ms pause, less scheduling slack

// Gives the exact bytes to expect: {"$L1", "$O1"} becomes "$L1\r\n$O1\r\n". An empty list gives no
// bytes, which is how a row demands that nothing is sent.
QByteArray joined(const QStringList &commands)
{
    QByteArray out;
    for (const QString &command : commands)
        out += command.toLatin1() + "\r\n";
    return out;
}

// When the device got the first byte of each command, from the stamped reads;
// the bytes must already be known to be exactly `commands`.
QList<qint64> arrivals(const QList<PtyDevice::Received> &reads, const QStringList &commands)
{
    QList<qint64> out;
    // Offsets into the whole byte stream: `at` is where the current command begins, `readEnd`
    // where the reads passed so far end. Both only grow, so one walk over the reads serves all
    // commands.
    qsizetype at = 0;
    qsizetype readEnd = 0;
    auto read = reads.cbegin();
    for (const QString &command : commands) {
        // Passes the reads that end at or before the command's first byte. With reads of 5 and 7
        // bytes for "$L1" and "$C120", the second command begins at 5, so the first read (0 + 5 <=
        // 5) is passed and the second gives the time. Had one read of 12 bytes brought both, they
        // would share a stamp and the gap would be 0.
        while (read != reads.cend() && readEnd + read->bytes.size() <= at) {
            readEnd += read->bytes.size();
            ++read;
        }
        // -1 marks a command for which the reads ran out.
        out.append(read != reads.cend() ? read->ns : -1);
        // The 2 is the CR LF that joined() puts after each command.
        at += command.size() + 2;
    }
    return out;
}

// The controller calls that a table row can name; perform() makes them.
enum class Op { Start, Stop, Rotation, Speed, Angle, Index };

} // namespace

// Lets a test table hold an Op in a column. The macro specialises a Qt template, so it has to
// stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Op)

class TestControleur : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each row of a table, not once for a whole test, so
    // no row inherits a running motor or leftover bytes from the one before.
    void init();
    void cleanup();

    void sequences_data();
    void sequences();
    void echoAgainstSending_data();
    void echoAgainstSending();
    void chosenPause_data();
    void chosenPause();
    void closedLinkStillEchoesAndRuns_data();
    void closedLinkStillEchoesAndRuns();

private:
    // The motor started, and what that sent taken off the line.
    void startRunning();
    void perform(Op op, const QString &mode, int a, int b);
    // Runs `op` while the device stamps what it receives; reads that come
    // after the recorder stopped are stamped late, never early.
    QList<PtyDevice::Received> recorded(Op op, const QString &mode, int a, int b);

    // Declared in the order of creation, so that destruction in reverse takes the controller
    // before the link and the link before the device.
    std::unique_ptr<PtyDevice> m_device;
    std::unique_ptr<SerialCommunication> m_link;
    // The TX entries that the controller's echo would give the monitor.
    QStringList m_echoes;
    std::unique_ptr<ControleurMoteur> m_controller;
};

void TestControleur::init()
{
    m_device = std::make_unique<PtyDevice>();
    QVERIFY(m_device->isValid());
    m_link = std::make_unique<SerialCommunication>();
    // `first` tells whether the port opened.
    QVERIFY(m_link->connecter_port(m_device->portPath()).first);
    m_echoes.clear();
    m_controller = std::make_unique<ControleurMoteur>(*m_link);
    // The link was opened here directly, so the controller has to be told which port it now has.
    m_controller->lien_ouvert(m_device->portPath());
    // Echoes and failures go into one list, which keeps their order: a test can see that "Not
    // sent: $S1" follows "TX: $S1".
    connect(m_controller.get(), &ControleurMoteur::echo, this,
            [this](const QString &text) { m_echoes.append(QStringLiteral("TX: ") + text); });
    connect(m_controller.get(), &ControleurMoteur::non_envoye, this,
            [this](const QString &text) { m_echoes.append(QStringLiteral("Not sent: ") + text); });
}

void TestControleur::startRunning()
{
    m_controller->demarrer(QStringLiteral("vitesse"), 120, 0);
    // Reading up to "$O1" also takes these bytes off the line, so a later recorded() sees only
    // what its own operation sent.
    QCOMPARE(m_device->readUntil("$O1\r\n", 3000), QByteArray("$L1\r\n$C120\r\n$O1\r\n"));
    QCOMPARE(m_controller->start(), 1);
    // Drops the echo of the start, so that a row's monitor column covers its own operation alone.
    m_echoes.clear();
}

void TestControleur::cleanup()
{
    // Reverse order of creation: the controller was built on a reference to the link, and the link
    // has the device's port open.
    m_controller.reset();
    m_link.reset();
    m_device.reset();
}

// What `a` means depends on the operation: a speed for Start, Speed and Index, an angle for Angle,
// and a direction for Rotation, where any value but 0 is true. Only Start uses `mode` and `b`, its
// angle.
void TestControleur::perform(Op op, const QString &mode, int a, int b)
{
    switch (op) {
    case Op::Start:
        m_controller->demarrer(mode, a, b);
        break;
    case Op::Stop:
        m_controller->arreter();
        break;
    case Op::Rotation:
        m_controller->changer_rotation(a != 0);
        break;
    case Op::Speed:
        m_controller->changer_vitesse(a);
        break;
    case Op::Angle:
        m_controller->changer_angle(a);
        break;
    case Op::Index:
        m_controller->envoyer_index(a);
        break;
    }
}

QList<PtyDevice::Received> TestControleur::recorded(Op op, const QString &mode, int a, int b)
{
    m_device->startRecording();
    perform(op, mode, a, b);
    QList<PtyDevice::Received> reads = m_device->stopRecording();
    // Bytes that the recorder had not taken when it stopped still belong to the operation; without
    // them the end of a sequence could be missing from the byte comparison.
    const QByteArray late = m_device->readAvailable();
    if (!late.isEmpty())
        reads.append({late, PtyDevice::nowNs()});
    return reads;
}

void TestControleur::sequences_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<Op>("op");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<QStringList>("commands"); // what the device gets, each CR LF terminated
    QTest::addColumn<QStringList>("monitor");
    QTest::addColumn<QStringList>("console");
    // What start() has to return after the operation: 1 while the motor counts as running, 0
    // otherwise.
    QTest::addColumn<int>("startAfter");

    const QString vitesse = QStringLiteral("vitesse");
    const QString angle = QStringLiteral("angle");

    // The angle of 90 is passed in speed mode too, so the row also shows that no "$A90" goes out
    // there.
    QTest::newRow("start, speed mode") << false << Op::Start << vitesse << 120 << 90
                                       << QStringList{"$L1", "$C120", "$O1"} << QStringList{"TX: $L1 | $C120 | $O1"}
                                       << QStringList{} << 1;
    QTest::newRow("start, angle mode") << false << Op::Start << angle << 120 << 90
                                       << QStringList{"$L1", "$C120", "$A90", "$O1"}
                                       << QStringList{"TX: $L1 | $C120 | $A90 | $O1"} << QStringList{} << 1;
    QTest::newRow("start at speed 0 sends 0")
        << false << Op::Start << vitesse << 0 << 0 << QStringList{"$L1", "$C0", "$O1"}
        << QStringList{"TX: $L1 | $C0 | $O1"} << QStringList{} << 1;
    QTest::newRow("stop while running") << true << Op::Stop << vitesse << 0 << 0 << QStringList{"$O0"}
                                        << QStringList{"TX: $O0"} << QStringList{} << 0;
    QTest::newRow("stop while stopped") << false << Op::Stop << vitesse << 0 << 0 << QStringList{"$O0"}
                                        << QStringList{"TX: $O0"} << QStringList{} << 0;
    QTest::newRow("direction 1 while stopped") << false << Op::Rotation << vitesse << 1 << 0 << QStringList{"$S1"}
                                               << QStringList{"TX: $S1"} << QStringList{} << 0;
    QTest::newRow("direction 0 while running") << true << Op::Rotation << vitesse << 0 << 0 << QStringList{"$S0"}
                                               << QStringList{"TX: $S0"} << QStringList{} << 1;
    QTest::newRow("speed while running") << true << Op::Speed << vitesse << 200 << 0 << QStringList{"$C200"}
                                         << QStringList{"TX: $C200"}
                                         << QStringList{"Envoi commande vitesse: $C200 (valeur: 200)"} << 1;
    QTest::newRow("angle while running") << true << Op::Angle << vitesse << 45 << 0 << QStringList{"$A45"}
                                         << QStringList{"TX: $A45"}
                                         << QStringList{"Envoi commande angle: $A45 (valeur: 45)"} << 1;
    // Without a running motor, a change of speed or angle leaves no trace at all: no bytes, no
    // echo, no console line.
    QTest::newRow("speed while stopped") << false << Op::Speed << vitesse << 200 << 0 << QStringList{} << QStringList{}
                                         << QStringList{} << 0;
    QTest::newRow("angle while stopped") << false << Op::Angle << vitesse << 45 << 0 << QStringList{} << QStringList{}
                                         << QStringList{} << 0;
    // Index replaces a speed of 0 by 50, where Start sends "$C0" as given. Its two commands are
    // echoed as separate entries, while Start lists its own in one.
    QTest::newRow("index at 0 uses 50") << false << Op::Index << angle << 0 << 0 << QStringList{"$C50", "$I"}
                                        << QStringList{"TX: $C50", "TX: $I"} << QStringList{} << 0;
    QTest::newRow("index while running") << true << Op::Index << vitesse << 120 << 0 << QStringList{"$C120", "$I"}
                                         << QStringList{"TX: $C120", "TX: $I"} << QStringList{} << 1;
}

void TestControleur::sequences()
{
    QFETCH(bool, running);
    QFETCH(Op, op);
    QFETCH(QString, mode);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, monitor);
    QFETCH(QStringList, console);
    QFETCH(int, startAfter);

    // Done before the capture and the recording begin, so nothing of the preparation is counted as
    // the operation's.
    if (running)
        startRunning();
    QList<PtyDevice::Received> reads;
    QStringList printed;
    {
        // The capture lives only as long as the operation, so messages of the comparisons below do
        // not fall into it.
        ConsoleCapture capture;
        reads = recorded(op, mode, a, b);
        printed = capture.lines();
    }

    QByteArray bytes;
    for (const PtyDevice::Received &read : reads)
        bytes += read.bytes;
    // Has to pass before arrivals() is called below, which finds commands by counting bytes and
    // would give wrong times for any other stream.
    QCOMPARE(bytes, joined(commands));
    QCOMPARE(m_echoes, monitor);
    QCOMPARE(printed, console);
    QCOMPARE(m_controller->start(), startAfter);

    // Each command of a sequence comes a pause after the one before.
    const QList<qint64> at = arrivals(reads, commands);
    // Begins at the second command; rows with one command or none have no pause to check.
    for (qsizetype i = 1; i < at.size(); ++i) {
        const qint64 gap = at[i] - at[i - 1];
        QVERIFY2(
            gap >= pauseMinNs,
            qPrintable(
                QStringLiteral("%1 came %2 ms after %3").arg(commands[i]).arg(gap / 1'000'000).arg(commands[i - 1])));
    }
}

void TestControleur::echoAgainstSending_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<QString>("paragraph");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("echoFirst");

    // The start line lists what has gone out, once the pause after the last
    // command is over; Index shows "$I" during its pause, before sending it.
    QTest::newRow("start: listed after the last pause") << Op::Start << "TX: $L1 | $C120 | $O1"
                                                        << "$O1" << false;
    QTest::newRow("index: $I shown before it is sent") << Op::Index << "TX: $I"
                                                       << "$I" << true;
}

void TestControleur::echoAgainstSending()
{
    QFETCH(Op, op);
    QFETCH(QString, paragraph);
    QFETCH(QString, command);
    QFETCH(bool, echoFirst);

    QHash<QString, qint64> shown;
    // Comes on top of the connection made in init(), this time to note when each echo appeared.
    // The key gets the same "TX: " prefix as the paragraph column.
    connect(m_controller.get(), &ControleurMoteur::echo, this, [&](const QString &text) {
        const QString last = QStringLiteral("TX: ") + text;
        if (!shown.contains(last))
            shown.insert(last, PtyDevice::nowNs());
    });
    const QList<PtyDevice::Received> reads = recorded(op, QStringLiteral("vitesse"), 120, 0);

    qint64 sentNs = -1;
    for (const PtyDevice::Received &read : reads) {
        // The CR LF is part of the search, so only the complete command counts. If no read holds
        // it, sentNs stays at -1 and the check below fails.
        if (read.bytes.contains(command.toLatin1() + "\r\n"))
            sentNs = read.ns;
    }
    QVERIFY2(sentNs >= 0, qPrintable(command + QStringLiteral(" never arrived")));
    // Needed before the lookups below: operator[] of a QHash adds a missing key with the value 0,
    // and the lead would be computed from that.
    QVERIFY(shown.contains(paragraph));
    // Positive when the order is the expected one. For Index, an echo at 1000 ms and an arrival at
    // 1100 ms give a lead of 100 ms; the other way round it would be -100 ms and fail.
    const qint64 lead = echoFirst ? sentNs - shown[paragraph] : shown[paragraph] - sentNs;
    QVERIFY2(lead >= pauseMinNs, qPrintable(QStringLiteral("lead of %1 ms").arg(lead / 1'000'000)));
}

void TestControleur::chosenPause_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<QStringList>("commands");

    QTest::newRow("start") << Op::Start << QStringList{"$L1", "$C120", "$O1"};
    QTest::newRow("index") << Op::Index << QStringList{"$C120", "$I"};
}

// The pause the controller is built with, twice the default here so that the
// default cannot pass for it.
void TestControleur::chosenPause()
{
    QFETCH(Op, op);
    QFETCH(QStringList, commands);

    // With a default of 100 ms this is 200 ms, and the limit further down is 200 * 900'000 ns =
    // 180 ms, which gaps of 100 ms would miss.
    constexpr unsigned long pauseMs = 2 * ControleurMoteur::pause_par_defaut_ms;
    // The connections made in init() go with the controller that is replaced, so m_echoes receives
    // nothing here; the test looks at bytes and times only.
    m_controller = std::make_unique<ControleurMoteur>(*m_link, pauseMs);
    QCOMPARE(m_controller->pause_ms, pauseMs);
    const QList<PtyDevice::Received> reads = recorded(op, QStringLiteral("vitesse"), 120, 0);

    QByteArray bytes;
    for (const PtyDevice::Received &read : reads)
        bytes += read.bytes;
    QCOMPARE(bytes, joined(commands));
    const QList<qint64> at = arrivals(reads, commands);
    for (qsizetype i = 1; i < at.size(); ++i) {
        const qint64 gap = at[i] - at[i - 1];
        // Less 10 % of scheduling slack, as for the default.
        QVERIFY2(
            gap >= qint64(pauseMs) * 900'000,
            qPrintable(
                QStringLiteral("%1 came %2 ms after %3").arg(commands[i]).arg(gap / 1'000'000).arg(commands[i - 1])));
    }
}

void TestControleur::closedLinkStillEchoesAndRuns_data()
{
    QTest::addColumn<Op>("op");
    // Console lines to expect, one for each command that could not go out: four for a start in
    // angle mode, two for Index.
    QTest::addColumn<int>("complaints");
    QTest::addColumn<QStringList>("monitor");
    QTest::addColumn<int>("startAfter");

    // Each entry is followed by what of it did not go out. A sequence that
    // reached nothing starts nothing.
    QTest::newRow("start, angle mode") << Op::Start << 4
                                       << QStringList{"TX: $L1 | $C120 | $A90 | $O1",
                                                      "Not sent: $L1 | $C120 | $A90 | $O1"}
                                       << 0;
    QTest::newRow("index") << Op::Index << 2 << QStringList{"TX: $C120", "Not sent: $C120", "TX: $I", "Not sent: $I"}
                           << 0;
    QTest::newRow("direction") << Op::Rotation << 1 << QStringList{"TX: $S1", "Not sent: $S1"} << 0;
    // A stop that did not reach the device stops nothing: the motor counts
    // as running until one does.
    QTest::newRow("stop") << Op::Stop << 1 << QStringList{"TX: $O0", "Not sent: $O0"} << 1;
}

void TestControleur::closedLinkStillEchoesAndRuns()
{
    QFETCH(Op, op);
    QFETCH(int, complaints);
    QFETCH(QStringList, monitor);
    QFETCH(int, startAfter);

    // Closed after init() reported it open, and no row starts the motor first: the 1 expected
    // after the stop comes from the unsent stop itself.
    m_link->deconnecter_port();
    QStringList printed;
    {
        ConsoleCapture capture;
        perform(op, QStringLiteral("angle"), 120, 90);
        printed = capture.lines();
    }
    // The cast selects the list constructor that takes a count and a value, here `complaints`
    // copies of the same text.
    QCOMPARE(printed, QStringList(qsizetype(complaints), notConnected));
    QCOMPARE(m_echoes, monitor);
    QCOMPARE(m_controller->start(), startAfter);
    QCOMPARE(m_device->readAvailable(), QByteArray());
}

// The Q_OBJECT class is defined in this source file, so its moc output has to be included below,
// after the definition.
QTEST_MAIN(TestControleur)
#include "tst_controleur.moc"
