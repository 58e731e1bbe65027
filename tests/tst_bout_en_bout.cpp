// The whole panel against a simulated drive controller: the real window with
// its own poll timer, driven through its controls, over a pseudo-terminal.
#include "console_capture.h"
#include "ecu_sim.h"
#include "ihm.h"
#include "port_choice.h"
#include "probes.h"
#include "short_delays.h"
#include "texts.h"
#include "trame.h"
#include "widgets.h"
#include "window_controls.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace {

// The controls that the enabling rule sets.
QList<QWidget *> nineControls(const MonIHM &w)
{
    const WindowControls c(w);
    return {c.bouton_start,  c.bouton_stop, c.bouton_rotation, c.bouton_index, c.spin_vitesse,
            c.radio_vitesse, c.radio_angle, c.bouton_envoyer,  c.line_commande};
}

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
    // Matches a Q, more capitals, optional blanks, a colon and a space, as in "QDEBUG : ". A line
    // of the program that began like this would be dropped too.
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
    // Has to be built after the window connected its own receiver: receivers run in the order of
    // connection, so an earlier clock would stop before the tick's work was done.
    explicit TickClock(QTimer *timer)
    {
        timer->installEventFilter(this);
        connect(timer, &QTimer::timeout, this, [this] {
            longestNs = std::max(longestNs, EcuSim::nowNs() - m_startNs);
            // Called after the measurement, so that the time of the check itself stays out of
            // longestNs.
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
            m_startNs = EcuSim::nowNs();
        // false passes the event on to the timer; true would swallow it and stop the polling.
        return false;
    }

private:
    qint64 m_startNs = 0;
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
    void linkLost_data();
    void linkLost();
    void limitLoweredAsLinkDrops();
    void typedStartAndStop();
    void stuckDeviceStallsWrites();
    void floodOfLines();
    void receivedTextShownLiterally();
    void innerWhiteSpaceShownLiterally_data();
    void innerWhiteSpaceShownLiterally();

private:
    void choose(const QString &port)
    {
        choosePort(*m_window, port);
    }
    // Picks the simulator's port and waits until its model is applied.
    [[nodiscard]] bool connectTo(const EcuSim &ecu);
    void click(QWidget *control)
    {
        QTest::mouseClick(control, Qt::LeftButton);
    }
    void type(const QString &text)
    {
        QTest::keyClicks(m_ui->line_commande, text);
        QTest::keyClick(m_ui->line_commande, Qt::Key_Return);
    }

    std::unique_ptr<EcuSim> m_sim;
    std::unique_ptr<MonIHM> m_window;
    // Those of m_window, found again with each new window.
    std::optional<WindowControls> m_ui;
};

void TestBoutEnBout::initTestCase()
{
    // resource_path() joins relative names to the working directory, so this has to come before a
    // window is built.
    QVERIFY(QDir::setCurrent(dataDir));
}

void TestBoutEnBout::init()
{
    m_sim = std::make_unique<EcuSim>();
    QVERIFY(m_sim->isValid());
    m_window = std::make_unique<MonIHM>(startIcon, shortDelays);
    m_ui.emplace(*m_window);
}

void TestBoutEnBout::cleanup()
{
    m_ui.reset();
    m_window.reset();
    m_sim.reset();
}

// The title names the model once the device's reply has been applied, so success covers the
// opening, the request and the answer. The event loop runs during the wait of at most 5 s. A title
// that already names this model ends the wait at once.
bool TestBoutEnBout::connectTo(const EcuSim &ecu)
{
    choose(ecu.portPath());
    return QTest::qWaitFor([&] { return m_window->windowTitle() == QStringLiteral("KVR HMI - ") + ecu.model(); }, 5000);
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
    // A model that the panel does not know is accepted all the same: its name goes into the title,
    // the limit is the default of 250 rpm, the icon is that of the KVR-30, and the console line
    // has its own wording.
    QTest::newRow("unknown") << "ZX-9 proto" << 250 << "Ecu non reconnu: ZX-9 proto - Vitesse max par défaut: 250 rpm"
                             << "app_icon_kvr30.ico";
}

void TestBoutEnBout::identification()
{
    QFETCH(QString, model);
    QFETCH(int, limit);
    QFETCH(QString, detected);
    QFETCH(QString, icon);

    m_sim->setModel(model);
    ConsoleCapture console;
    const qint64 chosenNs = EcuSim::nowNs();
    QVERIFY(connectTo(*m_sim));

    QCOMPARE(m_ui->label_etat->text(), connectedTo(m_sim->portPath()));
    QCOMPARE(m_ui->spin_vitesse->maximum(), limit);
    QCOMPARE(paragraphs(m_ui->text_donnees_serie),
             QStringList({QStringLiteral("TX: $DM"), QStringLiteral("RX: ECU: ") + model,
                          QStringLiteral("%1 detected - Speed max: %2 rpm").arg(model).arg(limit)}));
    QCOMPARE(printed(console), QStringList({requestLine, detected, QStringLiteral("Icône changée pour: ") + icon}));
    const QList<EcuSim::Command> received = m_sim->commands();
    QCOMPARE(received.size(), 1);
    QCOMPARE(received[0].text, QStringLiteral("$DM"));
    // Less 10 % for a timer that fires early.
    QVERIFY2(received[0].ns - chosenNs >= shortDelays.identification_ms * 900'000LL,
             "the request waits its delay after the connection");
}

// With the panel's own waits: half a second to the identification request,
// 100 ms after each command of a sequence.
void TestBoutEnBout::operatorsDay()
{
    m_window = std::make_unique<MonIHM>();
    m_ui.emplace(*m_window);
    m_sim->setModel(QStringLiteral("KVR-20"));
    const qint64 chosenNs = EcuSim::nowNs();
    QVERIFY(connectTo(*m_sim));
    QCOMPARE(m_ui->spin_vitesse->maximum(), 380);
    QVERIFY2(m_sim->commands().value(0).ns - chosenNs >= 450'000'000,
             "the request waits half a second after the connection");

    // Speed mode at 300 rpm, allowed by this model.
    m_ui->spin_vitesse->setValue(300);
    click(m_ui->bouton_start);
    QTRY_COMPARE(m_sim->commandTexts(), QStringList({"$DM", "$L1", "$C300", "$O1"}));
    QVERIFY(m_sim->state().enabled);
    QVERIFY(m_sim->state().running);
    QCOMPARE(m_sim->state().speed, 300);
    QVERIFY(m_ui->bouton_stop->isVisible() && m_ui->bouton_stop->isEnabled());
    QVERIFY(!m_ui->bouton_start->isVisible());
    QVERIFY(!m_ui->spin_vitesse->isEnabled());
    QCOMPARE(lastParagraph(m_ui->text_donnees_serie), QStringLiteral("TX: $L1 | $C300 | $O1"));
    {
        const QList<EcuSim::Command> c = m_sim->commands();
        for (int i = 2; i < 4; ++i)
            QVERIFY2(c[i].ns - c[i - 1].ns >= 90'000'000, "commands of a sequence are 100 ms apart");
    }

    // The device is swapped for a slower model and asked again by hand: the
    // lower limit pulls the running speed down at once.
    m_sim->setModel(QStringLiteral("KVR-75"));
    type(QStringLiteral("DM"));
    QTRY_COMPARE(m_window->windowTitle(), QStringLiteral("KVR HMI - KVR-75"));
    QTRY_COMPARE(m_sim->commandTexts().mid(4), QStringList({"$DM", "$C250"}));
    QCOMPARE(m_sim->state().speed, 250);
    QCOMPARE(m_ui->spin_vitesse->value(), 250);
    QCOMPARE(m_ui->line_commande->text(), QStringLiteral("$"));

    // Direction and index while running.
    click(m_ui->bouton_rotation);
    QTRY_COMPARE(m_sim->state().direction, 1);
    click(m_ui->bouton_rotation);
    QTRY_COMPARE(m_sim->state().direction, 0);
    click(m_ui->bouton_index);
    QTRY_COMPARE(m_sim->state().indexRequests, 1);
    {
        const QList<EcuSim::Command> c = m_sim->commands();
        QCOMPARE(m_sim->commandTexts().mid(6), QStringList({"$S1", "$S0", "$C250", "$I"}));
        QVERIFY2(c.last().ns - c[c.size() - 2].ns >= 90'000'000, "the index command waits 100 ms");
    }
    QVERIFY(m_sim->state().running);

    click(m_ui->bouton_stop);
    QTRY_VERIFY(!m_sim->state().running);
    QCOMPARE(m_sim->commandTexts().last(), QStringLiteral("$O0"));
    QVERIFY(m_ui->bouton_start->isVisible() && m_ui->bouton_start->isEnabled());

    // Angle mode.
    click(m_ui->radio_angle);
    QVERIFY(m_ui->radio_angle->isChecked());
    QVERIFY(m_ui->spin_angle->isVisible());
    m_ui->spin_vitesse->setValue(60);
    m_ui->spin_angle->setValue(90);
    const qsizetype before = m_sim->commands().size();
    click(m_ui->bouton_start);
    QTRY_COMPARE(m_sim->commandTexts().mid(before), QStringList({"$L1", "$C60", "$A90", "$O1"}));
    QCOMPARE(m_sim->state().angle, 90);
    QVERIFY(m_sim->state().running);
    QCOMPARE(lastParagraph(m_ui->text_donnees_serie), QStringLiteral("TX: $L1 | $C60 | $A90 | $O1"));
    click(m_ui->bouton_stop);
    QTRY_VERIFY(!m_sim->state().running);

    // Whatever the operator types goes out as typed, trimmed.
    type(QStringLiteral("Z9 <b>x</b>   "));
    QTRY_COMPARE(m_sim->commandTexts().last(), QStringLiteral("$Z9 <b>x</b>"));
    QCOMPARE(lastParagraph(m_ui->text_donnees_serie), QStringLiteral("TX: $Z9 <b>x</b>"));

    click(m_ui->bouton_clear);
    QVERIFY(m_ui->text_donnees_serie->document()->isEmpty());
    m_sim->sendLine("HELLO");
    QTRY_COMPARE(paragraphs(m_ui->text_donnees_serie), QStringList({"RX: HELLO"}));

    choose(portPlaceholder);
    QCOMPARE(m_ui->label_etat->text(), noConnection);
    QTRY_VERIFY(!m_sim->portHeldOpen());
    QVERIFY(!m_ui->bouton_start->isEnabled());
    QVERIFY(!m_ui->line_commande->isEnabled());
}

void TestBoutEnBout::linkLost_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("running"); // Stop stays, for after the reconnection

    QTest::newRow("vanish while idle") << "vanish" << false;
    QTest::newRow("vanish while running") << "vanish" << true;
    // True although nothing starts the motor beforehand: the click on Start is itself part of this
    // fault, and Stop must be showing after it.
    QTest::newRow("vanish during a start sequence") << "vanish during start" << true;
    QTest::newRow("stuck device on a manual send") << "stuck send" << false;
    QTest::newRow("stuck device on Stop") << "stuck stop" << true;
}

void TestBoutEnBout::linkLost()
{
    QFETCH(QString, fault);
    QFETCH(bool, running);

    // The cable is pulled within the pause after the first command.
    if (fault == QStringLiteral("vanish during start")) {
        DelaisPanneau delays = shortDelays;
        delays.pause_ms = ControleurMoteur::pause_par_defaut_ms;
        m_window = std::make_unique<MonIHM>(startIcon, delays);
        m_ui.emplace(*m_window);
    }
    // A Stop that did not go out leaves the motor running at a speed that
    // the next model's limit must pull down.
    const bool stopLost = fault == QStringLiteral("stuck stop");
    const int speed = stopLost ? 300 : 120;
    if (stopLost)
        m_sim->setModel(QStringLiteral("KVR-20"));
    m_sim->setReportInterval(fault == QStringLiteral("vanish") ? 100 : 0);
    // The port is known by a name that outlives the device, as a system
    // names an adapter plugged in again: the replacement comes back on it.
    QTemporaryDir links;
    const QString port = links.filePath(QStringLiteral("ttyKVR0"));
    QVERIFY(m_sim->createLink(port));
    choose(port);
    QTRY_COMPARE(m_window->windowTitle(), QStringLiteral("KVR HMI - ") + m_sim->model());
    m_ui->spin_vitesse->setValue(speed);
    const QStringList startSequence{"$L1", QStringLiteral("$C%1").arg(speed), "$O1"};
    if (running && fault != QStringLiteral("vanish during start")) {
        click(m_ui->bouton_start);
        QTRY_COMPARE(m_sim->commandTexts().mid(1), startSequence);
    }
    auto console = std::make_unique<ConsoleCapture>();
    QStringList earlier;
    qint64 cpuNs = -1;

    if (fault == QStringLiteral("vanish")) {
        if (running) {
            const QString report = QStringLiteral("RX: STATE run=1 speed=120 angle=0 dir=0");
            QTRY_VERIFY(paragraphs(m_ui->text_donnees_serie).count(report) >= 3);
        }
        // Its last words reach the panel's port just before the line drops.
        m_sim->sendLine("LAST WORDS");
        QTRY_VERIFY(m_sim->outputIdle());
        QTest::qWait(30);
        earlier = paragraphs(m_ui->text_donnees_serie);
        m_sim->vanish();
        // Shown by the tick that finds the link closed.
        QTRY_COMPARE(m_ui->label_etat->text(), noConnection);
        QVERIFY(paragraphs(m_ui->text_donnees_serie).contains(QStringLiteral("RX: LAST WORDS")));
        const qint64 cpuBefore = processCpuNs();
        QTest::qWait(2000);
        cpuNs = processCpuNs() - cpuBefore;
        QVERIFY2(cpuNs < 500'000'000, "a vanished device must not keep the panel busy");
    } else if (fault == QStringLiteral("vanish during start")) {
        earlier = paragraphs(m_ui->text_donnees_serie);
        // The cable is pulled between the first and the second command.
        std::thread puller([this] {
            const qint64 deadline = EcuSim::nowNs() + 5'000'000'000;
            while (!m_sim->commandTexts().contains(QStringLiteral("$L1")) && EcuSim::nowNs() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            m_sim->vanish();
        });
        click(m_ui->bouton_start);
        puller.join();
        // Shown right after the sequence, without waiting for a tick.
        QTRY_COMPARE_WITH_TIMEOUT(m_ui->label_etat->text(), noConnection, 150);
        // The sequence's TX entry, then what of it did not go out.
        const QStringList shown = paragraphs(m_ui->text_donnees_serie);
        const qsizetype tx = shown.indexOf(QStringLiteral("TX: $L1 | $C120 | $O1"));
        QVERIFY2(tx >= 0, qPrintable(shown.join(u'\n')));
        QCOMPARE(shown.value(tx + 1), notSent + QStringLiteral("$C120 | $O1"));
        QCOMPARE(m_sim->commandTexts(), QStringList({"$DM", "$L1"}));
    } else {
        m_sim->setStuck(true);
        // Long commands fill the system's buffer until one cannot be written.
        const QString longCommand = QStringLiteral("$") + QString(30000, u'F');
        for (int i = 0; i < 10 && m_window->lien().est_connecte(); ++i) {
            m_ui->line_commande->setText(longCommand);
            earlier = paragraphs(m_ui->text_donnees_serie);
            QTest::keyClick(m_ui->line_commande, Qt::Key_Return);
        }
        QVERIFY(!m_window->lien().est_connecte());
        if (fault == QStringLiteral("stuck stop")) {
            // The operator sees the loss, then connects the port again: the
            // line is still full.
            QTRY_COMPARE_WITH_TIMEOUT(m_ui->label_etat->text(), noConnection, 150);
            choose(port);
            QVERIFY(m_window->lien().est_connecte());
            QVERIFY(m_ui->bouton_stop->isVisible() && m_ui->bouton_stop->isEnabled());
            console.reset(); // captures do not nest
            console = std::make_unique<ConsoleCapture>();
            earlier = paragraphs(m_ui->text_donnees_serie);
            click(m_ui->bouton_stop);
            // "$O0" did not reach the device: the motor still counts as
            // running, for the window and the controller alike.
            QCOMPARE(m_window->controleur_moteur().start(), 1);
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_ui->label_etat->text(), noConnection, 150);
    }

    // What the window shows: no link, and why, once.
    QVERIFY(!m_window->lien().est_connecte());
    QCOMPARE(m_ui->label_etat->styleSheet(), styleDisconnected);
    QCOMPARE(m_ui->combo_ports->currentText(), portPlaceholder);
    QCOMPARE(m_ui->combo_ports->currentIndex(), 0);
    for (QWidget *control : nineControls(*m_window))
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    QVERIFY(!m_ui->spin_angle->isVisible());
    QCOMPARE(m_ui->bouton_stop->isVisible(), running);
    QCOMPARE(m_ui->bouton_start->isVisible(), !running);
    QCOMPARE(m_window->controleur_moteur().start(), running ? 1 : 0);
    // Where the operator looks, without hovering: the motor may run on.
    QCOMPARE(m_ui->label_alerte->isVisible(), running);
    if (running)
        QCOMPARE(m_ui->label_alerte->text(), stopLost ? alertStopLost : alertLinkLost);
    const QStringList now = paragraphs(m_ui->text_donnees_serie);
    QCOMPARE(now.mid(0, earlier.size()), earlier);
    QCOMPARE(now.mid(earlier.size()).count(errorEntry), 1);
    QCOMPARE(now.last(), errorEntry);
    const QStringList lines = printed(*console);
    const QStringList failures = startingWith(lines, readFailure) + startingWith(lines, sendFailure);
    QCOMPARE(failures.size(), 1);
    for (const QString &line : lines)
        QVERIFY2(failures.contains(line) || line == notConnected, qPrintable(line));
    if (fault.startsWith(QStringLiteral("stuck")))
        QVERIFY(failures.first().startsWith(sendFailure));
    if (fault == QStringLiteral("vanish"))
        QCOMPARE(lines, failures);
    // Nothing more comes of it while the operator looks.
    QTest::qWait(300);
    QCOMPARE(printed(*console), lines);
    QCOMPARE(paragraphs(m_ui->text_donnees_serie), now);

    // One choice of a port connects again; a motor left running can be stopped.
    console.reset();
    auto replacement = std::make_unique<EcuSim>(stopLost ? QStringLiteral("KVR-75") : QStringLiteral("KVR-20"));
    QVERIFY(QFile::remove(port));
    QVERIFY(replacement->createLink(port));
    choose(port);
    QTRY_COMPARE(m_window->windowTitle(), QStringLiteral("KVR HMI - ") + replacement->model());
    QCOMPARE(m_ui->label_etat->text(), connectedTo(port));
    QCOMPARE(m_ui->label_etat->styleSheet(), styleConnected);
    // A running motor gets the lower limit of the model found.
    const QStringList beforeStop = stopLost ? QStringList{"$DM", "$C250"} : QStringList{"$DM"};
    const QString startedAt = stopLost ? QStringLiteral("$C250") : QStringLiteral("$C120");
    if (running) {
        QTRY_COMPARE(replacement->commandTexts(), beforeStop);
        QVERIFY(m_ui->label_alerte->isVisible());
        QVERIFY(m_ui->bouton_stop->isVisible() && m_ui->bouton_stop->isEnabled());
        click(m_ui->bouton_stop);
        QTRY_COMPARE(replacement->commandTexts(), beforeStop + QStringList{"$O0"});
        QCOMPARE(m_window->controleur_moteur().start(), 0);
        QVERIFY(!m_ui->label_alerte->isVisible());
    }
    QVERIFY(m_ui->bouton_start->isVisible() && m_ui->bouton_start->isEnabled());
    QVERIFY(!m_ui->bouton_stop->isVisible());
    click(m_ui->bouton_start);
    QTRY_COMPARE(replacement->commandTexts().mid(running ? beforeStop.size() + 1 : 1),
                 QStringList({"$L1", startedAt, "$O1"}));
    if (cpuNs >= 0)
        qInfo("CPU time over the 2 s after the device vanished: %lld ms", cpuNs / 1'000'000);
}

// Running at 300 rpm on a KVR-20, the drive's last line names a KVR-75 and
// the line closes in the same tick: the lowered speed never went out, and
// the monitor says so. Once the port is back, the motor gets it at once.
void TestBoutEnBout::limitLoweredAsLinkDrops()
{
    m_sim->setModel(QStringLiteral("KVR-20"));
    QTemporaryDir links;
    const QString port = links.filePath(QStringLiteral("ttyKVR0"));
    QVERIFY(m_sim->createLink(port));
    choose(port);
    QTRY_COMPARE(m_window->windowTitle(), QStringLiteral("KVR HMI - KVR-20"));
    m_ui->spin_vitesse->setValue(300);
    click(m_ui->bouton_start);
    QTRY_COMPARE(m_sim->commandTexts(), QStringList({"$DM", "$L1", "$C300", "$O1"}));

    // The reply and the hang-up both wait for the same tick.
    child<QTimer>(*m_window, QStringLiteral("minuterie_lecture"))->stop();
    m_sim->sendLine("ECU: KVR-75");
    QTRY_VERIFY(m_sim->outputIdle());
    QTest::qWait(30);
    m_sim->vanish();
    child<QTimer>(*m_window, QStringLiteral("minuterie_lecture"))->start();
    QTRY_COMPARE(m_ui->label_etat->text(), noConnection);
    QCOMPARE(m_ui->spin_vitesse->value(), 250);
    const QStringList shown = paragraphs(m_ui->text_donnees_serie);
    const qsizetype tx = shown.indexOf(QStringLiteral("TX: $C250"));
    QVERIFY2(tx >= 0, qPrintable(shown.join(u'\n')));
    QCOMPARE(shown.value(tx + 1), notSent + QStringLiteral("$C250"));
    QCOMPARE(m_sim->commandTexts(), QStringList({"$DM", "$L1", "$C300", "$O1"}));

    auto replacement = std::make_unique<EcuSim>(QStringLiteral("KVR-75"));
    QVERIFY(QFile::remove(port));
    QVERIFY(replacement->createLink(port));
    choose(port);
    QTRY_COMPARE(m_window->windowTitle(), QStringLiteral("KVR HMI - KVR-75"));
    QTRY_COMPARE(replacement->commandTexts(), QStringList({"$C250", "$DM"}));
    QCOMPARE(replacement->state().speed, 250);
    qInfo("the first drive received %s; the second %s", qPrintable(m_sim->commandTexts().join(u' ')),
          qPrintable(replacement->commandTexts().join(u' ')));
}

// The drive started from the command line is running for the panel too, and
// the Stop key stops it.
void TestBoutEnBout::typedStartAndStop()
{
    QVERIFY(connectTo(*m_sim));
    for (const QString &command : {QStringLiteral("L1"), QStringLiteral("C200"), QStringLiteral("O1")})
        type(command);
    QTRY_VERIFY(m_sim->state().running);
    auto *marche = m_window->findChild<QLabel *>(QStringLiteral("label_marche"));
    QCOMPARE(marche->text(), QStringLiteral("Motor running"));
    QVERIFY(m_ui->bouton_stop->isVisible() && m_ui->bouton_stop->isEnabled());
    QCOMPARE(m_ui->spin_vitesse->value(), 200);
    QTest::keyClick(m_ui->line_commande, Qt::Key_Escape);
    QTRY_VERIFY(!m_sim->state().running);
    QCOMPARE(marche->text(), QStringLiteral("Motor stopped"));
    QCOMPARE(m_sim->commandTexts(), QStringList({"$DM", "$L1", "$C200", "$O1", "$O0"}));
}

void TestBoutEnBout::stuckDeviceStallsWrites()
{
    QVERIFY(connectTo(*m_sim));
    auto console = std::make_unique<ConsoleCapture>();
    m_sim->setStuck(true);

    // Long commands fill the system's buffer until one cannot be written.
    const QString longCommand = QStringLiteral("$") + QString(30000, u'F');
    qint64 lastSendMs = 0;
    for (int i = 0; i < 10 && startingWith(printed(*console), sendFailure).isEmpty(); ++i) {
        m_ui->line_commande->setText(longCommand);
        QElapsedTimer send;
        send.start();
        QTest::keyClick(m_ui->line_commande, Qt::Key_Return);
        lastSendMs = send.elapsed();
    }
    QCOMPARE(startingWith(printed(*console), sendFailure).size(), 1);
    QCOMPARE(printed(*console).size(), 1);
    QVERIFY2(lastSendMs >= 450, "a stalled write is given half a second");
    QVERIFY(!m_window->lien().est_connecte());

    // The event loop runs on.
    int fired = 0;
    QTimer probe;
    connect(&probe, &QTimer::timeout, this, [&] { ++fired; });
    probe.start(50);
    QTest::qWait(1000);
    QVERIFY2(fired >= 5, qPrintable(QStringLiteral("%1 timeouts in 1 s").arg(fired)));

    // The window shows the lost link: nothing more can be sent into it.
    QCOMPARE(m_ui->label_etat->text(), noConnection);
    QVERIFY(!m_ui->bouton_index->isEnabled());
    click(m_ui->bouton_index);
    QCOMPARE(printed(*console).size(), 1);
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
    QVERIFY(connectTo(*m_sim));
    auto console = std::make_unique<ConsoleCapture>();

    // After every tick the newest paragraphs must be consecutive lines of
    // the flood: a line cut wrong at a read boundary shows up here.
    TickClock ticks(child<QTimer>(*m_window, QStringLiteral("minuterie_lecture")));
    QStringList misordered;
    ticks.afterTick = [&] {
        int previous = 0;
        for (const QString &p : paragraphs(m_ui->text_donnees_serie)) {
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
    m_sim->flood(total, 0, models);
    QTRY_COMPARE_WITH_TIMEOUT(lastParagraph(m_ui->text_donnees_serie), QStringLiteral("RX: FLOOD %1").arg(total),
                              60000);
    const qint64 floodMs = flood.elapsed();
    const QStringList detectedLines = startingWith(printed(*console), QStringLiteral("Ecu détecté: "));
    console.reset();
    qInfo("flood of %d lines: %lld ms, longest tick %lld ms", total, floodMs, ticks.longestNs / 1'000'000);
    QVERIFY(m_sim->outputIdle());
    QVERIFY2(misordered.isEmpty(), qPrintable(misordered.join(u", ")));

    QStringList newest;
    for (int n = total - 199; n <= total; ++n)
        newest.append(QStringLiteral("RX: FLOOD %1").arg(n));
    QCOMPARE(paragraphs(m_ui->text_donnees_serie), newest);

    QStringList detected;
    for (auto it = models.cbegin(); it != models.cend(); ++it)
        detected.append(QStringLiteral("Ecu détecté: %1 - Vitesse max configurée: %2 rpm")
                            .arg(it.value())
                            .arg(it.value() == QStringLiteral("KVR-20") ? 380 : 250));
    QCOMPARE(detectedLines, detected);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("KVR HMI - KVR-20"));
    QCOMPARE(m_ui->spin_vitesse->maximum(), 380);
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
    QVERIFY(connectTo(*m_sim));
    m_ui->text_donnees_serie->clear();

    QStringList expected;
    for (const Case &c : corpus) {
        m_sim->sendLine(c.sent);
        for (qsizetype i = 0; i < c.shown.size(); ++i)
            expected.append((i == 0 ? QStringLiteral("RX: ") : QString()) + c.shown[i]);
    }
    // Framing the device may produce on a bad day.
    m_sim->sendSplitLine("SPLIT", 300);
    m_sim->sendBlankLines(3, 8);
    m_sim->sendLine("AFTER");
    // Longer than the port's 64 KiB read buffer: it ends over several reads,
    // and comes out in pieces of the longest line, nothing lost.
    m_sim->sendLongRun(70'000, true);
    expected << "RX: SPLIT"
             << "RX: AFTER";
    QString run(70'000, Qt::Uninitialized);
    for (qsizetype i = 0; i < run.size(); ++i)
        run[i] = QChar(char16_t(u'a' + i % 26));
    for (qsizetype at = 0; at < run.size(); at += taille_max_ligne)
        expected << QStringLiteral("RX: ") + run.mid(at, taille_max_ligne);

    QTRY_COMPARE_WITH_TIMEOUT(lastParagraph(m_ui->text_donnees_serie), expected.last(), 10000);
    const QStringList shown = paragraphs(m_ui->text_donnees_serie);
    QStringList wrong;
    for (qsizetype i = 0; i < std::min(shown.size(), expected.size()); ++i) {
        if (shown[i] != expected[i])
            wrong.append(
                QStringLiteral("[%1] \"%2\" instead of \"%3\"").arg(i).arg(shown[i].left(80), expected[i].left(80)));
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u"; ")));
    QCOMPARE(shown.size(), expected.size());
    QVERIFY(!holdsRichContent(m_ui->text_donnees_serie->document()));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("KVR HMI - <i>KVR-20</i>"));

    // A few hundred tables: only the newest 200 lines stay, as text.
    constexpr int tables = 300;
    QByteArray markup;
    for (int n = 1; n <= tables; ++n)
        markup += "<table><tr><td>" + QByteArray::number(n) + "\r\n";
    m_sim->sendRaw(markup);
    const QString lastTable = QStringLiteral("RX: <table><tr><td>%1").arg(tables);
    QTRY_COMPARE_WITH_TIMEOUT(lastParagraph(m_ui->text_donnees_serie), lastTable, 10000);
    QStringList newest;
    for (int n = tables - 199; n <= tables; ++n)
        newest.append(QStringLiteral("RX: <table><tr><td>%1").arg(n));
    QCOMPARE(paragraphs(m_ui->text_donnees_serie), newest);
    QVERIFY(!holdsRichContent(m_ui->text_donnees_serie->document()));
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

    QVERIFY(connectTo(*m_sim));
    if (typed) {
        m_ui->line_commande->setText(text);
        QTest::keyClick(m_ui->line_commande, Qt::Key_Return);
        QTRY_COMPARE(m_sim->commandTexts().last(), text);
    } else {
        m_sim->sendLine(text.toUtf8());
        QTRY_COMPARE(paragraphs(m_ui->text_donnees_serie).size(), 4);
    }
    QCOMPARE(lastParagraph(m_ui->text_donnees_serie), (typed ? QStringLiteral("TX: ") : QStringLiteral("RX: ")) + text);
}

QTEST_MAIN(TestBoutEnBout)
#include "tst_bout_en_bout.moc"
