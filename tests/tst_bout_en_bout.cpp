// The whole panel against a simulated drive controller: the real window with
// its own poll timer, driven through its controls, over a pseudo-terminal.
#include "console_capture.h"
#include "ecu_sim.h"
#include "ihm.h"
#include "probes.h"
#include "widgets.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

const QString placeholder = QStringLiteral("Select a port");
const QString readError = QStringLiteral("Erreur lecture port série : ");
const QString writeError = QStringLiteral("Erreur envoi commande: ");
const QString notConnected = QStringLiteral("Port série non connecté");

QStringList startingWith(const QStringList &lines, const QString &prefix)
{
    QStringList out;
    for (const QString &line : lines) {
        if (line.startsWith(prefix))
            out.append(line);
    }
    return out;
}

// What the program printed: QtTest's own messages share standard output.
QStringList printed(const ConsoleCapture &console)
{
    static const QRegularExpression framework(QStringLiteral("^Q[A-Z]+ *: "));
    QStringList out = console.lines();
    out.removeIf([](const QString &line) { return framework.match(line).hasMatch(); });
    return out;
}

// The duration of each run of the window's poll tick: the timer's event
// marks the start, a receiver connected after the window's marks the end.
class TickClock : public QObject
{
public:
    explicit TickClock(QTimer *timer)
    {
        timer->installEventFilter(this);
        connect(timer, &QTimer::timeout, this, [this] {
            longestNs = std::max(longestNs, EcuSim::nowNs() - startNs);
            if (afterTick)
                afterTick();
        });
    }
    qint64 longestNs = 0;
    std::function<void()> afterTick;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            startNs = EcuSim::nowNs();
        return false;
    }

private:
    qint64 startNs = 0;
};

} // namespace

class TestBoutEnBout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void identification_data();
    void identification();
    void operatorsDay();
    void deviceVanishesWhileRunning();
    void stuckDeviceStallsWrites();
    void floodOfLines();
    void receivedTextShownLiterally();
    void innerWhiteSpaceShownLiterally_data();
    void innerWhiteSpaceShownLiterally();

private:
    // The operator picks the port in the combo box.
    void choose(const QString &port);
    // Picks the simulator's port and waits until its model is applied.
    [[nodiscard]] bool connectTo(const EcuSim &ecu);
    void click(QWidget *control)
    {
        QTest::mouseClick(control, Qt::LeftButton);
    }
    void type(const QString &text)
    {
        QTest::keyClicks(w->line_commande, text);
        QTest::keyClick(w->line_commande, Qt::Key_Return);
    }

    std::unique_ptr<EcuSim> sim;
    std::unique_ptr<MonIHM> w;
};

void TestBoutEnBout::initTestCase()
{
    QVERIFY(QDir::setCurrent(QStringLiteral(KVR_DATA_DIR)));
}

void TestBoutEnBout::init()
{
    sim = std::make_unique<EcuSim>();
    QVERIFY(sim->isValid());
    w = std::make_unique<MonIHM>();
}

void TestBoutEnBout::cleanup()
{
    w.reset();
    sim.reset();
}

void TestBoutEnBout::choose(const QString &port)
{
    if (w->combo_ports->findText(port) < 0)
        w->combo_ports->addItem(port);
    w->combo_ports->setCurrentIndex(w->combo_ports->findText(port));
}

bool TestBoutEnBout::connectTo(const EcuSim &ecu)
{
    choose(ecu.portPath());
    return QTest::qWaitFor([&] { return w->windowTitle() == QStringLiteral("KVR HMI - ") + ecu.model(); }, 5000);
}

void TestBoutEnBout::identification_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("detected");
    QTest::addColumn<QString>("icon");

    QTest::newRow("KVR-30") << "KVR-30" << 250 << "Ecu détecté: KVR-30 - Vitesse max configurée: 250 rpm"
                            << "app_icon_kvr30.ico";
    QTest::newRow("KVR-30-XERA") << "KVR-30-XERA" << 250 << "Ecu détecté: KVR-30-XERA - Vitesse max configurée: 250 rpm"
                                 << "app_icon_kvr30.ico";
    QTest::newRow("KVR-20") << "KVR-20" << 380 << "Ecu détecté: KVR-20 - Vitesse max configurée: 380 rpm"
                            << "app_icon_kvr20.ico";
    QTest::newRow("KVR-75") << "KVR-75" << 250 << "Ecu détecté: KVR-75 - Vitesse max configurée: 250 rpm"
                            << "app_icon_kvr75.ico";
    QTest::newRow("unknown") << "ZX-9 proto" << 250 << "Ecu non reconnu: ZX-9 proto - Vitesse max par défaut: 250 rpm"
                             << "app_icon_kvr30.ico";
}

void TestBoutEnBout::identification()
{
    QFETCH(QString, model);
    QFETCH(int, limit);
    QFETCH(QString, detected);
    QFETCH(QString, icon);

    sim->setModel(model);
    ConsoleCapture console;
    const qint64 chosenNs = EcuSim::nowNs();
    QVERIFY(connectTo(*sim));

    QCOMPARE(w->label_etat->text(), QStringLiteral("Connected to port ") + sim->portPath());
    QCOMPARE(w->spin_vitesse->maximum(), limit);
    QCOMPARE(paragraphs(w->text_donnees_serie),
             QStringList({QStringLiteral("TX: $DM"), QStringLiteral("RX: ECU: ") + model,
                          QStringLiteral("%1 detected - Speed max: %2 rpm").arg(model).arg(limit)}));
    QCOMPARE(printed(console), QStringList({QStringLiteral("Commande $DM envoyée pour détecter le moteur"), detected,
                                            QStringLiteral("Icône changée pour: ") + icon}));
    const QList<EcuSim::Command> received = sim->commands();
    QCOMPARE(received.size(), 1);
    QCOMPARE(received[0].text, QStringLiteral("$DM"));
    QVERIFY2(received[0].ns - chosenNs >= 450'000'000, "the request waits half a second after the connection");
}

void TestBoutEnBout::operatorsDay()
{
    sim->setModel(QStringLiteral("KVR-20"));
    QVERIFY(connectTo(*sim));
    QCOMPARE(w->spin_vitesse->maximum(), 380);

    // Speed mode at 300 rpm, allowed by this model.
    w->spin_vitesse->setValue(300);
    click(w->bouton_start);
    QTRY_COMPARE(sim->commandTexts(), QStringList({"$DM", "$L1", "$C300", "$O1"}));
    QVERIFY(sim->state().enabled);
    QVERIFY(sim->state().running);
    QCOMPARE(sim->state().speed, 300);
    QVERIFY(w->bouton_stop->isVisible() && w->bouton_stop->isEnabled());
    QVERIFY(!w->bouton_start->isVisible());
    QVERIFY(!w->spin_vitesse->isEnabled());
    QCOMPARE(lastParagraph(w->text_donnees_serie), QStringLiteral("TX: $L1 | $C300 | $O1"));
    {
        const QList<EcuSim::Command> c = sim->commands();
        for (int i = 2; i < 4; ++i)
            QVERIFY2(c[i].ns - c[i - 1].ns >= 90'000'000, "commands of a sequence are 100 ms apart");
    }

    // The device is swapped for a slower model and asked again by hand: the
    // lower limit pulls the running speed down at once.
    sim->setModel(QStringLiteral("KVR-75"));
    type(QStringLiteral("DM"));
    QTRY_COMPARE(w->windowTitle(), QStringLiteral("KVR HMI - KVR-75"));
    QTRY_COMPARE(sim->commandTexts().mid(4), QStringList({"$DM", "$C250"}));
    QCOMPARE(sim->state().speed, 250);
    QCOMPARE(w->spin_vitesse->value(), 250);
    QCOMPARE(w->line_commande->text(), QStringLiteral("$"));

    // Direction and index while running.
    click(w->bouton_rotation);
    QTRY_COMPARE(sim->state().direction, 1);
    click(w->bouton_rotation);
    QTRY_COMPARE(sim->state().direction, 0);
    click(w->bouton_index);
    QTRY_COMPARE(sim->state().indexRequests, 1);
    {
        const QList<EcuSim::Command> c = sim->commands();
        QCOMPARE(sim->commandTexts().mid(6), QStringList({"$S1", "$S0", "$C250", "$I"}));
        QVERIFY2(c.last().ns - c[c.size() - 2].ns >= 90'000'000, "the index command waits 100 ms");
    }
    QVERIFY(sim->state().running);

    click(w->bouton_stop);
    QTRY_VERIFY(!sim->state().running);
    QCOMPARE(sim->commandTexts().last(), QStringLiteral("$O0"));
    QVERIFY(w->bouton_start->isVisible() && w->bouton_start->isEnabled());

    // Angle mode.
    click(w->radio_angle);
    QVERIFY(w->radio_angle->isChecked());
    QVERIFY(w->spin_angle->isVisible());
    w->spin_vitesse->setValue(60);
    w->spin_angle->setValue(90);
    const qsizetype before = sim->commands().size();
    click(w->bouton_start);
    QTRY_COMPARE(sim->commandTexts().mid(before), QStringList({"$L1", "$C60", "$A90", "$O1"}));
    QCOMPARE(sim->state().angle, 90);
    QVERIFY(sim->state().running);
    QCOMPARE(lastParagraph(w->text_donnees_serie), QStringLiteral("TX: $L1 | $C60 | $A90 | $O1"));
    click(w->bouton_stop);
    QTRY_VERIFY(!sim->state().running);

    // Whatever the operator types goes out as typed, trimmed.
    type(QStringLiteral("Z9 <b>x</b>   "));
    QTRY_COMPARE(sim->commandTexts().last(), QStringLiteral("$Z9 <b>x</b>"));
    QCOMPARE(lastParagraph(w->text_donnees_serie), QStringLiteral("TX: $Z9 <b>x</b>"));

    click(w->bouton_clear);
    QVERIFY(w->text_donnees_serie->document()->isEmpty());
    sim->sendLine("HELLO");
    QTRY_COMPARE(paragraphs(w->text_donnees_serie), QStringList({"RX: HELLO"}));

    choose(placeholder);
    QCOMPARE(w->label_etat->text(), QStringLiteral("No connection"));
    QTRY_VERIFY(!sim->portHeldOpen());
    QVERIFY(!w->bouton_start->isEnabled());
    QVERIFY(!w->line_commande->isEnabled());
}

void TestBoutEnBout::deviceVanishesWhileRunning()
{
    sim->setReportInterval(100);
    QVERIFY(connectTo(*sim));
    w->spin_vitesse->setValue(120);
    click(w->bouton_start);
    const QString report = QStringLiteral("RX: STATE run=1 speed=120 angle=0 dir=0");
    QTRY_VERIFY(paragraphs(w->text_donnees_serie).count(report) >= 3);

    const QStringList earlier = paragraphs(w->text_donnees_serie);
    auto console = std::make_unique<ConsoleCapture>();
    // Its last words reach the panel's port just before the line drops.
    sim->sendLine("LAST WORDS");
    QTRY_VERIFY(sim->outputIdle());
    QTest::qWait(30);
    sim->vanish();

    QTRY_VERIFY(!startingWith(printed(*console), readError).isEmpty());
    const qint64 cpuBefore = processCpuNs();
    QTest::qWait(2000);
    const qint64 cpuNs = processCpuNs() - cpuBefore;
    QVERIFY2(cpuNs < 500'000'000, "a vanished device must not keep the panel busy");

    QCOMPARE(printed(*console).size(), 1);
    QVERIFY(printed(*console).first().startsWith(readError));
    QVERIFY(!w->serial_comm.est_connecte());
    const QStringList now = paragraphs(w->text_donnees_serie);
    QCOMPARE(now.mid(0, earlier.size()), earlier);
    QVERIFY(now.contains(QStringLiteral("RX: LAST WORDS")));

    // The window was not told: Stop is still there, and finds no port.
    QVERIFY(w->bouton_stop->isVisible() && w->bouton_stop->isEnabled());
    click(w->bouton_stop);
    QCOMPARE(printed(*console).mid(1), QStringList({notConnected}));
    QCOMPARE(lastParagraph(w->text_donnees_serie), QStringLiteral("TX: $O0"));
    type(QStringLiteral("O0"));
    QCOMPARE(lastParagraph(w->text_donnees_serie), QStringLiteral("Erreur: Port série non connecté"));
    QCOMPARE(w->line_commande->text(), QStringLiteral("$O0"));

    // The operator recovers through the placeholder and a fresh device.
    choose(placeholder);
    QCOMPARE(w->label_etat->text(), QStringLiteral("No connection"));
    auto replacement = std::make_unique<EcuSim>(QStringLiteral("KVR-20"));
    QVERIFY(connectTo(*replacement));
    QCOMPARE(w->label_etat->text(), QStringLiteral("Connected to port ") + replacement->portPath());
    click(w->bouton_start);
    QTRY_COMPARE(replacement->commandTexts(), QStringList({"$DM", "$L1", "$C120", "$O1"}));
    console.reset();
    qInfo("CPU time over the 2 s after the device vanished: %lld ms", cpuNs / 1'000'000);
}

void TestBoutEnBout::stuckDeviceStallsWrites()
{
    QVERIFY(connectTo(*sim));
    auto console = std::make_unique<ConsoleCapture>();
    sim->setStuck(true);

    // Long commands fill the system's buffer until one cannot be written.
    const QString longCommand = QStringLiteral("$") + QString(30000, u'F');
    qint64 lastSendMs = 0;
    for (int i = 0; i < 10 && startingWith(printed(*console), writeError).isEmpty(); ++i) {
        w->line_commande->setText(longCommand);
        QElapsedTimer send;
        send.start();
        QTest::keyClick(w->line_commande, Qt::Key_Return);
        lastSendMs = send.elapsed();
    }
    QCOMPARE(startingWith(printed(*console), writeError).size(), 1);
    QCOMPARE(printed(*console).size(), 1);
    QVERIFY2(lastSendMs >= 450, "a stalled write is given half a second");
    QVERIFY(!w->serial_comm.est_connecte());

    // The event loop runs on.
    int fired = 0;
    QTimer probe;
    connect(&probe, &QTimer::timeout, this, [&] { ++fired; });
    probe.start(50);
    QTest::qWait(1000);
    QVERIFY2(fired >= 5, qPrintable(QStringLiteral("%1 timeouts in 1 s").arg(fired)));

    click(w->bouton_index);
    QCOMPARE(printed(*console).mid(1), QStringList({notConnected, notConnected}));
    console.reset();
    qInfo("the stalled command gave up after %lld ms", lastSendMs);
}

void TestBoutEnBout::floodOfLines()
{
    constexpr int total = 100'000;
    const QMap<int, QString> models = {
        {20'000, QStringLiteral("KVR-20")},
        {45'000, QStringLiteral("KVR-75")},
        {70'000, QStringLiteral("KVR-30-XERA")},
        {95'000, QStringLiteral("KVR-20")},
    };
    QVERIFY(connectTo(*sim));
    auto console = std::make_unique<ConsoleCapture>();

    // After every tick the newest paragraphs must be consecutive lines of
    // the flood: a line cut wrong at a read boundary shows up here.
    TickClock ticks(w->timer.get());
    QStringList misordered;
    ticks.afterTick = [&] {
        int previous = 0;
        for (const QString &p : paragraphs(w->text_donnees_serie)) {
            if (!p.startsWith(QStringLiteral("RX: FLOOD ")))
                continue;
            const int n = p.mid(10).toInt();
            if (previous != 0 && n != previous + 1 && misordered.size() < 5)
                misordered.append(QStringLiteral("%1 after %2").arg(n).arg(previous));
            previous = n;
        }
    };

    QElapsedTimer flood;
    flood.start();
    sim->flood(total, 0, models);
    QTRY_COMPARE_WITH_TIMEOUT(lastParagraph(w->text_donnees_serie), QStringLiteral("RX: FLOOD %1").arg(total), 60000);
    const qint64 floodMs = flood.elapsed();
    const QStringList detectedLines = startingWith(printed(*console), QStringLiteral("Ecu détecté: "));
    console.reset();
    qInfo("flood of %d lines: %lld ms, longest tick %lld ms", total, floodMs, ticks.longestNs / 1'000'000);
    QVERIFY(sim->outputIdle());
    QVERIFY2(misordered.isEmpty(), qPrintable(misordered.join(u", ")));

    QStringList newest;
    for (int n = total - 199; n <= total; ++n)
        newest.append(QStringLiteral("RX: FLOOD %1").arg(n));
    QCOMPARE(paragraphs(w->text_donnees_serie), newest);

    QStringList detected;
    for (auto it = models.cbegin(); it != models.cend(); ++it)
        detected.append(QStringLiteral("Ecu détecté: %1 - Vitesse max configurée: %2 rpm")
                            .arg(it.value())
                            .arg(it.value() == QStringLiteral("KVR-20") ? 380 : 250));
    QCOMPARE(detectedLines, detected);
    QCOMPARE(w->windowTitle(), QStringLiteral("KVR HMI - KVR-20"));
    QCOMPARE(w->spin_vitesse->maximum(), 380);
}

void TestBoutEnBout::receivedTextShownLiterally()
{
    struct Case
    {
        const char *name;
        QByteArray sent;
        QStringList shown; // paragraphs, without the "RX: " of the first
    };
    const QList<Case> corpus = {
        {"plain", "hello", {"hello"}},
        {"only undecodable bytes", "\xff\xfe\xfd", {}},
        {"broken sequences dropped",
         "A\xc3"
         "B caf\xc3\xa9-\xed\xa0\x80-\xc0\xaf-\xf4\x90\x80\x80-end",
         {"AB café----end"}},
        {"control characters as their pictures",
         "\x01\x02\x07 bell \x1b[31mred\x1b[0m",
         {QStringLiteral("\u2401\u2402\u2407 bell \u241b[31mred\u241b[0m")}},
        {"white space at the ends", "\t\x0b\x0c\x1c\x1f TAB \xc2\xa0\xc2\x85\xe2\x80\x83", {"TAB"}},
        {"picture", "<img src=\"Images/fondmoteurs.png\">", {"<img src=\"Images/fondmoteurs.png\">"}},
        {"table", "<table><tr><td>cell</td></tr></table>", {"<table><tr><td>cell</td></tr></table>"}},
        {"bold and link", "<b>bold</b> <a href=\"x\">link</a>", {"<b>bold</b> <a href=\"x\">link</a>"}},
        {"entities", "&amp; &lt;b&gt; &#65; &nbsp;", {"&amp; &lt;b&gt; &#65; &nbsp;"}},
        {"open comment and style", "<!-- <style>p{color:red}</style>", {"<!-- <style>p{color:red}</style>"}},
        {"identification in mark-up",
         "ECU: <i>KVR-20</i>",
         {"ECU: <i>KVR-20</i>", "<i>KVR-20</i> detected - Speed max: 380 rpm"}},
        {"NUL inside", QByteArray("A\0B", 3), {QStringLiteral("A\u2400B")}},
    };
    QVERIFY(connectTo(*sim));
    w->text_donnees_serie->clear();

    QStringList expected;
    for (const Case &c : corpus) {
        sim->sendLine(c.sent);
        for (qsizetype i = 0; i < c.shown.size(); ++i)
            expected.append((i == 0 ? QStringLiteral("RX: ") : QString()) + c.shown[i]);
    }
    // Framing the device may produce on a bad day.
    sim->sendSplitLine("SPLIT", 300);
    sim->sendBlankLines(3, 8);
    sim->sendLine("AFTER");
    // Longer than the port's 64 KiB read buffer: it ends over several reads,
    // and comes out in pieces of the longest line, nothing lost.
    sim->sendLongRun(70'000, true);
    expected << "RX: SPLIT"
             << "RX: AFTER";
    QString run(70'000, Qt::Uninitialized);
    for (qsizetype i = 0; i < run.size(); ++i)
        run[i] = QChar(char16_t(u'a' + i % 26));
    for (qsizetype at = 0; at < run.size(); at += SerialCommunication::taille_max_ligne)
        expected << QStringLiteral("RX: ") + run.mid(at, SerialCommunication::taille_max_ligne);

    QTRY_COMPARE_WITH_TIMEOUT(lastParagraph(w->text_donnees_serie), expected.last(), 10000);
    const QStringList shown = paragraphs(w->text_donnees_serie);
    QStringList wrong;
    for (qsizetype i = 0; i < std::min(shown.size(), expected.size()); ++i) {
        if (shown[i] != expected[i])
            wrong.append(
                QStringLiteral("[%1] \"%2\" instead of \"%3\"").arg(i).arg(shown[i].left(80), expected[i].left(80)));
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u"; ")));
    QCOMPARE(shown.size(), expected.size());
    QVERIFY(!holdsRichContent(w->text_donnees_serie->document()));
    QCOMPARE(w->windowTitle(), QStringLiteral("KVR HMI - <i>KVR-20</i>"));

    // A few hundred tables: only the newest 200 lines stay, as text.
    constexpr int tables = 300;
    QByteArray markup;
    for (int n = 1; n <= tables; ++n)
        markup += "<table><tr><td>" + QByteArray::number(n) + "\r\n";
    sim->sendRaw(markup);
    const QString lastTable = QStringLiteral("RX: <table><tr><td>%1").arg(tables);
    QTRY_COMPARE_WITH_TIMEOUT(lastParagraph(w->text_donnees_serie), lastTable, 10000);
    QStringList newest;
    for (int n = tables - 199; n <= tables; ++n)
        newest.append(QStringLiteral("RX: <table><tr><td>%1").arg(n));
    QCOMPARE(paragraphs(w->text_donnees_serie), newest);
    QVERIFY(!holdsRichContent(w->text_donnees_serie->document()));
}

void TestBoutEnBout::innerWhiteSpaceShownLiterally_data()
{
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("text");

    // Devices line their figures up with spaces and tabs.
    QTest::newRow("received") << false << "speed   120\tangle  90";
    QTest::newRow("typed") << true << "$X  1\t2";
}

void TestBoutEnBout::innerWhiteSpaceShownLiterally()
{
    QFETCH(bool, typed);
    QFETCH(QString, text);

    QVERIFY(connectTo(*sim));
    if (typed) {
        w->line_commande->setText(text);
        QTest::keyClick(w->line_commande, Qt::Key_Return);
        QTRY_COMPARE(sim->commandTexts().last(), text);
    } else {
        sim->sendLine(text.toUtf8());
        QTRY_COMPARE(paragraphs(w->text_donnees_serie).size(), 4);
    }
    QCOMPARE(lastParagraph(w->text_donnees_serie), (typed ? QStringLiteral("TX: ") : QStringLiteral("RX: ")) + text);
}

QTEST_MAIN(TestBoutEnBout)
#include "tst_bout_en_bout.moc"
