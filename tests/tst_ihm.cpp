#include "blocked_console.h"
#include "console_capture.h"
#include "ihm.h"
#include "port_choice.h"
#include "probes.h"
#include "pty_device.h"
#include "short_delays.h"
#include "texts.h"
#include "widgets.h"
#include "window_controls.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHash>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// The _data slots run before init() has created the device, so its path is not known yet when the
// rows are filled. port() replaces this mark by the real path while the test runs.
const QString pty = QStringLiteral("<pty>"); // stands for the device's port in table rows
// The full start sequence for speed 120 in speed mode, the same bytes that startAt(120) waits for
// and consumes.
const QByteArray startSpeed120 = "$L1\r\n$C120\r\n$O1\r\n";

// What a screen reader reads as the description of the status.
QString statusDescription(const MonIHM &w)
{
    QAccessibleInterface *status = QAccessible::queryAccessibleInterface(WindowControls(w).label_etat);
    return status ? status->text(QAccessible::Description) : QStringLiteral("<no accessible interface>");
}

QList<QWidget *> runControls(const MonIHM &w)
{
    const WindowControls c(w);
    return {c.bouton_start, c.bouton_stop,   c.bouton_index, c.bouton_rotation, c.spin_vitesse,
            c.spin_angle,   c.radio_vitesse, c.radio_angle,  c.bouton_envoyer,  c.line_commande};
}

// The controls of runControls() as "name +e": "+" shown or "-" hidden, then
// "e" enabled or "d" disabled.
QStringList look(const MonIHM &w)
{
    QStringList out;
    // isVisible() and isEnabled() also depend on the parents, so "+" means that the window itself
    // is shown, and "e" that no parent is disabled.
    for (const QWidget *control : runControls(w))
        out.append(QStringLiteral("%1 %2%3").arg(control->objectName(), control->isVisible() ? u"+" : u"-",
                                                 control->isEnabled() ? u"e" : u"d"));
    return out;
}

// Codes in the order of runControls(): start stop index rotation speed angle
// speed-mode angle-mode send command-line.
QStringList expectedLook(const MonIHM &w, const QString &codes)
{
    // Pairs the i-th code with the i-th control: "+d -d ..." begins with the Start button's name
    // followed by " +d". value() returns an empty string past the end, so a code string that is
    // too short fails the comparison instead of reading out of range.
    const QStringList parts = codes.split(u' ');
    const QList<QWidget *> controls = runControls(w);
    QStringList out;
    for (qsizetype i = 0; i < controls.size(); ++i)
        out.append(controls[i]->objectName() + u' ' + parts.value(i));
    return out;
}

// What a notice of the window announced, in order, while it lives.
// The controls that the focus reached, in order, while it lives.
class FocusSteps
{
public:
    FocusSteps() : m_spy(qApp, &QApplication::focusChanged) {}
    QStringList names() const
    {
        QStringList out;
        for (const QList<QVariant> &args : m_spy) {
            if (const auto *w = args.at(1).value<QWidget *>())
                out.append(w->objectName());
        }
        return out;
    }

private:
    QSignalSpy m_spy;
};

class Announcements
{
public:
    explicit Announcements(LibelleAnnonce *libelle) : m_spy(libelle, &LibelleAnnonce::annonce) {}
    QStringList texts() const
    {
        QStringList out;
        for (const QList<QVariant> &args : m_spy)
            out.append(args.at(0).toString());
        return out;
    }

private:
    QSignalSpy m_spy;
};

// Relative luminance of a colour as WCAG defines it, 0 (black) to 1 (white).
double luminance(const QColor &c)
{
    const auto linear = [](int channel) {
        const double v = channel / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

// WCAG contrast ratio, 1 to 21.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour that most pixels of `area` have: a control's fill.
QColor commonest(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor::fromRgb(best);
}

// The pixel of `area` that stands out most from `fill`: the core of its text.
QColor farthest(const QImage &image, const QRect &area, const QColor &fill)
{
    QColor best = fill;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (contrast(c, fill) > contrast(best, fill))
                best = c;
        }
    return best;
}

// How far apart two colours are: the largest difference of one channel.
int distance(const QColor &a, const QColor &b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The window's pixels where `control` lies, background picture included.
QImage seenAt(const MonIHM &w, const QWidget *control)
{
    return const_cast<MonIHM &>(w).grab(QRect(control->mapTo(&w, QPoint(0, 0)), control->size())).toImage();
}

QStyleOptionButton radioOption(const QRadioButton *radio)
{
    QStyleOptionButton option;
    option.initFrom(radio);
    option.text = radio->text();
    option.state |= radio->isChecked() ? QStyle::State_On : QStyle::State_Off;
    return option;
}

QRect radioIndicator(const QRadioButton *radio)
{
    const QStyleOptionButton option = radioOption(radio);
    return radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
}

// Where a mode button's text lies: right of its indicator, within its padding.
QRect radioText(const QRadioButton *radio)
{
    const QRect indicator = radioIndicator(radio);
    return QRect(QPoint(indicator.right() + 4, indicator.top() - 6), QPoint(radio->width() - 8, indicator.bottom() + 6))
        .intersected(radio->rect().adjusted(2, 2, -2, -2));
}

// Where a spin box's value lies: its text field.
QRect spinText(const QSpinBox *spin)
{
    return spin->findChild<QLineEdit *>()->geometry();
}

QRect spinUpButton(const QSpinBox *spin)
{
    QStyleOptionSpinBox option;
    option.initFrom(spin);
    option.subControls = QStyle::SC_All;
    return spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, spin);
}

} // namespace

class TestIhm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void initialState();
    void portChoice_data();
    void portChoice();
    void refreshDropsVanishedPortSilently();
    void refreshKeepsListedPort();
    void extraPortOfferedOnEveryRefresh();
    void portListTellsWhatEachPortIs();
    void portListShowsWholeEntries_data();
    void portListShowsWholeEntries();
    void statusShowsPortNameAsText_data();
    void statusShowsPortNameAsText();
    void statusTellsWhyPortDidNotOpen_data();
    void statusTellsWhyPortDidNotOpen();
    void pressOnPortList_data();
    void pressOnPortList();
    void portListOpenedAnyWayIsFresh_data();
    void portListOpenedAnyWayIsFresh();
    void portNamesShowAsTextEverywhere_data();
    void portNamesShowAsTextEverywhere();
    void longPortNameNeverWidensTheWindow();
    void topBandKeepsOneHeight();
    void identificationRequest_data();
    void identificationRequest();

    void runControls_data();
    void runControls();
    void directionToggleAlternates();
    void speedChange_data();
    void speedChange();
    void portChoiceWhileRunning_data();
    void portChoiceWhileRunning();
    void heldSettingsLegible_data();
    void heldSettingsLegible();

    void identification_data();
    void identification();
    void limitWhileIdle_data();
    void limitWhileIdle();
    void lowerLimitWhileRunningSendsSpeedAtOnce();
    void deviceTextShownAsMarks_data();
    void deviceTextShownAsMarks();
    void blockedConsoleHoldsNothingUp();

    void leavingRunningPort_data();
    void leavingRunningPort();
    void typedCommandsCount_data();
    void typedCommandsCount();
    void lossKeepsSetpointInView();
    void runStateLooks();
    void lostLink_data();
    void lostLink();
    void alarmWhileMotorOutOfReach();
    void runStateAnnounced();
    void keysAfterStop_data();
    void keysAfterStop();
    void escapeStops_data();
    void escapeStops();
    void commandHistory();
    void commandHistoryBound();
    void pasteGivesWay_data();
    void pasteGivesWay();

    void accessibleNames_data();
    void accessibleNames();
    void directionSpokenWithToggle();
    void connectionChangeAnnounced();
    void smallScreenReachesEveryControl_data();
    void smallScreenReachesEveryControl();
    void smallScreenNeverScrollsSideways_data();
    void smallScreenNeverScrollsSideways();
    void keyboardFocusRing_data();
    void keyboardFocusRing();
    void focusHandOver_data();
    void focusHandOver();
    void ringOnPortBox_data();
    void ringOnPortBox();

private:
    QString port(const QString &name) const
    {
        return name == pty ? m_device->portPath() : name;
    }
    // A new window, whose port box offers `extraPorts` beside the system's.
    void openWindowOffering(const QList<DescriptionPort> &extraPorts);
    // Makes `name` the combo box's current entry, as a choice in its popup.
    void choose(const QString &name);
    // Opens the device's port and takes the identification request off the line.
    [[nodiscard]] bool connectAndSettle();
    // The device sends `line`; true once the poll tick has shown it.
    [[nodiscard]] bool reply(const QByteArray &line);
    // Sets the speed and presses Start; true once the device got the start
    // sequence.
    [[nodiscard]] bool startAt(int speed);
    // The device sends a partial line, which the link holds once a tick has
    // read it: no tick takes it away, only the identification request's
    // emptying. The event loop does not run meanwhile.
    [[nodiscard]] bool holdStale();
    // Shows the window and gives it the keyboard.
    [[nodiscard]] bool activate();
    // A key as the operator presses it: to whichever control has the focus.
    void press(Qt::Key key)
    {
        QTest::keyClick(QApplication::focusWidget(), key);
    }
    void sendCommand(const QString &text)
    {
        m_ui->line_commande->setText(text);
        QTest::keyClick(m_ui->line_commande, Qt::Key_Return);
    }

    // Points m_linkPath at the device's port.
    [[nodiscard]] bool relink()
    {
        QFile::remove(m_linkPath);
        return QFile::link(m_device->portPath(), m_linkPath);
    }

    std::unique_ptr<PtyDevice> m_device;
    std::unique_ptr<MonIHM> m_window;
    // Those of m_window, found again with each new window.
    std::optional<WindowControls> m_ui;
    QTemporaryDir m_links;
    const QString m_linkPath = m_links.filePath(QStringLiteral("ttyKVR0"));
};

void TestIhm::initTestCase()
{
    // The panel's pictures and icons are named relative to the working directory.
    QVERIFY(QDir::setCurrent(dataDir));
}

void TestIhm::init()
{
    m_device = std::make_unique<PtyDevice>();
    QVERIFY(m_device->isValid());
    m_window = std::make_unique<MonIHM>(startIcon, shortDelays);
    m_ui.emplace(*m_window);
}

void TestIhm::cleanup()
{
    m_ui.reset();
    m_window.reset();
    m_device.reset();
}

void TestIhm::openWindowOffering(const QList<DescriptionPort> &extraPorts)
{
    m_window = std::make_unique<MonIHM>(startIcon, shortDelays, extraPorts);
    m_ui.emplace(*m_window);
}

void TestIhm::choose(const QString &name)
{
    choosePort(*m_window, port(name));
}

bool TestIhm::connectAndSettle()
{
    m_window->selection_port(m_device->portPath());
    return m_window->lien().est_connecte() && m_device->readUntil("$DM\r\n", 5000) == "$DM\r\n";
}

bool TestIhm::reply(const QByteArray &line)
{
    const qsizetype before = paragraphs(m_ui->text_donnees_serie).size();
    m_device->write(line + "\r\n");
    return QTest::qWaitFor(
        [&] {
            return paragraphs(m_ui->text_donnees_serie).mid(before).contains(QStringLiteral("RX: ") + QString(line));
        },
        5000);
}

bool TestIhm::startAt(int speed)
{
    m_ui->spin_vitesse->setValue(speed);
    m_ui->bouton_start->click();
    const QByteArray start = "$L1\r\n$C" + QByteArray::number(speed) + "\r\n$O1\r\n";
    return m_device->readUntil(start, 3000) == start;
}

bool TestIhm::holdStale()
{
    m_device->write("STALE");
    const QDeadlineTimer deadline(5000);
    while (m_window->lien().reception_retenue() != "STALE") {
        if (deadline.hasExpired())
            return false;
        m_window->lire_serie();
    }
    return true;
}

bool TestIhm::activate()
{
    // The offscreen screen is smaller than the layout: sized to hold it, the
    // window shows every control where the operator's pointer finds it.
    m_window->showNormal();
    m_window->resize(1600, 900);
    m_window->activateWindow();
    if (!QTest::qWaitForWindowActive(m_window.get()) ||
        !QTest::qWaitFor([this] { return m_window->size() == QSize(1600, 900); }))
        return false;
    // Laid out for that width: the monitor beside the run controls.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return true;
}

void TestIhm::initialState()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("KVR HMI"));
    QCOMPARE(m_ui->label_etat->text(), noConnection);
    QCOMPARE(m_ui->label_etat->styleSheet(), QString());
    QCOMPARE(look(*m_window), expectedLook(*m_window, "+d -d +d +d +d -e +d +d +d +d"));
    QVERIFY(m_ui->radio_vitesse->isChecked());
    QCOMPARE(m_ui->spin_vitesse->maximum(), 999);
    QCOMPARE(m_ui->combo_ports->itemText(0), portPlaceholder);
    QCOMPARE(m_ui->combo_ports->currentIndex(), 0);
    QVERIFY(m_ui->combo_ports->isEnabled());
    QVERIFY(child<QTimer>(*m_window, QStringLiteral("minuterie_lecture"))->isActive());
    QCOMPARE(child<QTimer>(*m_window, QStringLiteral("minuterie_lecture"))->interval(), 200);
    QVERIFY(m_ui->text_donnees_serie->document()->isEmpty());
    QVERIFY(!m_window->lien().est_connecte());
}

void TestIhm::portChoice_data()
{
    QTest::addColumn<QString>("first"); // chosen beforehand, when not empty; must open
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("opens");

    QTest::newRow("the device's port") << QString() << pty << true;
    QTest::newRow("a port that does not exist") << QString() << missingPort << false;
    QTest::newRow("the placeholder while connected") << pty << portPlaceholder << false;
    QTest::newRow("a missing port while connected") << pty << missingPort << false;
}

void TestIhm::portChoice()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, opens);

    if (!first.isEmpty()) {
        choose(first);
        QVERIFY(m_window->lien().est_connecte());
    }
    choose(second);

    QCOMPARE(m_window->lien().est_connecte(), opens);
    QCOMPARE(m_ui->label_etat->text(), opens ? connectedTo(port(second)) : noConnection);
    QCOMPARE(m_ui->label_etat->styleSheet(), opens ? styleConnected : styleDisconnected);
    QCOMPARE(look(*m_window),
             expectedLook(*m_window, opens ? "+e -e +e +e +e -e +e +e +e +e" : "+d -d +d +d +d -e +d +d +d +d"));
}

void TestIhm::refreshDropsVanishedPortSilently()
{
    choose(pty);
    QVERIFY(m_window->lien().est_connecte());
    const QStringList before = look(*m_window);
    QSignalSpy changes(m_ui->combo_ports, &QComboBox::currentTextChanged);

    m_window->initialiser_ports_com();

    QCOMPARE(m_ui->combo_ports->findText(m_device->portPath()), -1);
    QCOMPARE(m_ui->combo_ports->currentIndex(), 0);
    QCOMPARE(m_ui->combo_ports->currentText(), portPlaceholder);
    QCOMPARE(changes.count(), 0);
    QVERIFY(m_window->lien().est_connecte());
    QCOMPARE(m_ui->label_etat->text(), connectedTo(m_device->portPath()));
    QCOMPARE(m_ui->label_etat->styleSheet(), styleConnected);
    QCOMPARE(look(*m_window), before);
}

void TestIhm::refreshKeepsListedPort()
{
    const QStringList listed = m_window->lien().maj_ports_com();
    if (listed.isEmpty())
        QSKIP("this machine offers no serial port");
    // Made current without a selection, so no real port gets opened.
    const QString last = listed.last();
    const bool blocked = m_ui->combo_ports->blockSignals(true);
    m_ui->combo_ports->setCurrentIndex(m_ui->combo_ports->findText(last));
    m_ui->combo_ports->blockSignals(blocked);

    m_window->initialiser_ports_com();
    QCOMPARE(m_ui->combo_ports->currentText(), last);
}

// The demo's simulated drive is a pseudo-terminal, which the system never
// lists.
void TestIhm::extraPortOfferedOnEveryRefresh()
{
    const QString path = m_device->portPath();
    openWindowOffering({path});

    QTest::mousePress(m_ui->combo_ports, Qt::LeftButton);
    m_ui->combo_ports->hidePopup();
    QCOMPARE(m_ui->combo_ports->itemText(m_ui->combo_ports->count() - 1), path);
    QCOMPARE(m_ui->combo_ports->itemText(0), portPlaceholder);

    m_ui->combo_ports->setCurrentIndex(m_ui->combo_ports->findText(path));
    QVERIFY(m_window->lien().est_connecte());
    QCOMPARE(m_device->readUntil("$DM\r\n", 5000), QByteArray("$DM\r\n"));

    QTest::mousePress(m_ui->combo_ports, Qt::LeftButton);
    m_ui->combo_ports->hidePopup();
    QCOMPARE(m_ui->combo_ports->currentText(), path);
    QCOMPARE(m_ui->combo_ports->findText(path), m_ui->combo_ports->count() - 1);
}

void TestIhm::portListTellsWhatEachPortIs()
{
    DescriptionPort usb(QStringLiteral("/dev/kvr-test-usb"), QStringLiteral("FT232R USB UART"));
    usb.fabricant = QStringLiteral("FTDI");
    usb.numero_serie = QStringLiteral("A10K3X");
    usb.id_vendeur = 0x0403;
    usb.id_produit = 0x6001;
    const QString plain = QStringLiteral("/dev/kvr-test-plain");
    const QString demo = QStringLiteral("Simulated KVR-30 drive (demo)");
    openWindowOffering({usb, plain, DescriptionPort(m_device->portPath(), demo)});

    QTest::mousePress(m_ui->combo_ports, Qt::LeftButton);
    QComboBox *ports = m_ui->combo_ports;
    QAbstractItemView *list = ports->view();
    const int count = ports->count();
    QVERIFY(count >= 4);
    // Entry text, second line (tooltip and accessible description alike).
    const QList<std::pair<QString, QString>> expected = {
        {usb.nom, QStringLiteral("FT232R USB UART · FTDI · S/N A10K3X · USB 0403:6001")},
        {plain, QString()},
        {m_device->portPath(), demo}};
    QList<int> heights;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const int row = count - int(expected.size()) + int(i);
        const auto &[name, details] = expected[i];
        QCOMPARE(ports->itemText(row), name);
        QCOMPARE(ports->itemData(row, Qt::ToolTipRole).toString(),
                 details.isEmpty() ? QString() : Qt::convertFromPlainText(details, Qt::WhiteSpaceNormal));
        QCOMPARE(ports->itemData(row, Qt::AccessibleDescriptionRole).toString(), details);
        QCOMPARE(ports->itemData(row, role_details_port).toString(), details);
        QStyleOptionViewItem option;
        option.initFrom(list);
        const QSize hint = list->itemDelegate()->sizeHint(option, ports->model()->index(row, 0));
        heights.append(hint.height());
        // The popup is wide enough for the whole of each entry.
        QVERIFY2(list->width() >= hint.width(),
                 qPrintable(QStringLiteral("%1 < %2").arg(list->width()).arg(hint.width())));
    }
    // The details take a second line.
    QVERIFY2(heights[0] > heights[1] && heights[2] > heights[1], qPrintable(QString::number(heights[1])));
    ports->hidePopup();

    // Chosen, the entry is its device name: that is what is opened and shown.
    ports->setCurrentIndex(count - 1);
    QCOMPARE(ports->currentText(), m_device->portPath());
    QCOMPARE(m_ui->label_etat->text(), connectedTo(m_device->portPath()));
}

void TestIhm::portListShowsWholeEntries_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("details");
    QTest::addColumn<bool>("fits"); // within the screen

    QTest::newRow("the demo's drive") << "/dev/pts/41"
                                      << "Simulated KVR-30 drive (demo)" << true;
    QTest::newRow("a USB adapter") << "/dev/ttyUSB0"
                                   << "FT232R USB UART · FTDI · S/N A10K3X · USB 0403:6001" << true;
    QTest::newRow("wide letters") << "/dev/ttyACM0"
                                  << "WWW MMM Wide Motion Works Modbus Gateway (MWM-400)" << true;
    QTest::newRow("a name longer than its details") << "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3X-if00-port0"
                                                    << "FT232R" << true;
    QTest::newRow("wider than the screen") << "/dev/ttyUSB1" << QString(160, u'W') << false;
}

// The open list shows each entry whole, its name and the line under it, as
// far as the screen allows; it never reaches past the screen.
void TestIhm::portListShowsWholeEntries()
{
    QFETCH(QString, name);
    QFETCH(QString, details);
    QFETCH(bool, fits);

    openWindowOffering({DescriptionPort(name, details)});
    QVERIFY(activate());
    QComboBox *ports = m_ui->combo_ports;
    QTest::mousePress(ports, Qt::LeftButton);
    QAbstractItemView *list = ports->view();
    QTRY_VERIFY(list->isVisible());
    const auto closePopup = qScopeGuard([ports] { ports->hidePopup(); });

    const QStringList drawn = textsDrawn(list->viewport());
    QVERIFY2(drawn.contains(name), qPrintable(drawn.join(u'|')));
    if (fits) {
        QVERIFY2(drawn.contains(details), qPrintable(drawn.join(u'|')));
        for (const QString &text : drawn)
            QVERIFY2(!text.contains(QChar(0x2026)), qPrintable(text));
    } else {
        // Elided where the list ends.
        const bool elided = std::any_of(drawn.begin(), drawn.end(), [&details](const QString &text) {
            return text.size() > 1 && text.endsWith(QChar(0x2026)) && details.startsWith(text.chopped(1));
        });
        QVERIFY2(elided, qPrintable(drawn.join(u'|')));
    }
    const QRect screen = ports->screen()->availableGeometry();
    const QRect popup = list->window()->geometry();
    QVERIFY2(screen.contains(popup), qPrintable(QStringLiteral("%1 px wide at %2").arg(popup.width()).arg(popup.x())));
}

void TestIhm::statusShowsPortNameAsText_data()
{
    QTest::addColumn<QString>("name"); // of a link to the device's port
    QTest::addColumn<QString>("shown");

    QTest::newRow("font mark-up") << QStringLiteral("ttyS1<font color=green size=7>MOTOR STOPPED")
                                  << QStringLiteral("ttyS1<font color=green size=7>MOTOR STOPPED");
    QTest::newRow("picture") << QStringLiteral("ttyS1<img src=\"x.png\" width=900 height=300>")
                             << QStringLiteral("ttyS1<img src=\"x.png\" width=900 height=300>");
    QTest::newRow("ampersand") << QStringLiteral("ttyS1 R&D lab") << QStringLiteral("ttyS1 R&D lab");
    QTest::newRow("entity and line break tag")
        << QStringLiteral("ttyS1&lt;b&gt;<br>x") << QStringLiteral("ttyS1&lt;b&gt;<br>x");
    QTest::newRow("escape sequences") << QStringLiteral("ttyS1\x1b[2J\x1b]0;OWNED\x07")
                                      << QStringLiteral("ttyS1\u241b[2J\u241b]0;OWNED\u2407");
    QTest::newRow("line break") << QStringLiteral("ttyS1\nMOTOR STOPPED") << QStringLiteral("ttyS1\u240aMOTOR STOPPED");
    QTest::newRow("right-to-left override")
        << QStringLiteral("ttyS1\u202egnp.exe") << QStringLiteral("ttyS1<U+202E>gnp.exe");
}

// A port's name is the system's or a program's words: the status shows them
// as they are written, marks for what would act, in one line, and says the
// same to a screen reader.
void TestIhm::statusShowsPortNameAsText()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(name);
    QVERIFY(QFile::link(m_device->portPath(), link));
    // Room for the whole status.
    QVERIFY(activate());
    choose(pty);
    QVERIFY(m_window->lien().est_connecte());
    const int oneLine = m_ui->label_etat->sizeHint().height();

    choose(link);
    QVERIFY(m_window->lien().est_connecte());
    const QString status = connectedTo(dir.path() + u'/' + shown);
    QCOMPARE(m_ui->label_etat->textFormat(), Qt::PlainText);
    QTRY_COMPARE(textsDrawn(m_ui->label_etat).join(QString()), status);
    QCOMPARE(m_ui->label_etat->sizeHint().height(), oneLine);
    QCOMPARE(m_ui->combo_ports->accessibleDescription(), status);
    QAccessibleInterface *label = QAccessible::queryAccessibleInterface(m_ui->label_etat);
    QVERIFY(label);
    QCOMPARE(label->text(QAccessible::Name), status);
}

void TestIhm::statusTellsWhyPortDidNotOpen_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("advice"); // the tooltip's second line begins so; empty: no tooltip

    QTest::newRow("missing device") << "missing"
                                    << "The port is gone";
    QTest::newRow("held by another program") << "held"
                                             << "Another program is using this port";
    QTest::newRow("device file closed to the user") << "closed"
                                                    << "You may not use this port";
    // The operator's way to disconnect is no failure to explain.
    QTest::newRow("the placeholder") << "placeholder" << QString();
}

void TestIhm::statusTellsWhyPortDidNotOpen()
{
    QFETCH(QString, cause);
    QFETCH(QString, advice);

    SerialCommunication holder;
    QString name = m_device->portPath();
    if (cause == u"missing") {
        name = QStringLiteral("/dev/does-not-exist");
    } else if (cause == u"held") {
        QVERIFY(holder.connecter_port(name).first);
    } else if (cause == u"closed") {
        if (!PtyDevice::permissionsApply())
            QSKIP("running as root, whom no file permission stops");
        QVERIFY(m_device->setAccessible(false));
    } else {
        choose(pty);
        QVERIFY(m_window->lien().est_connecte());
        name = portPlaceholder;
    }

    ConsoleCapture capture;
    choose(name);
    QVERIFY(!m_window->lien().est_connecte());
    QCOMPARE(m_ui->label_etat->text(), noConnection);
    QCOMPARE(m_ui->label_etat->styleSheet(), styleDisconnected);
    const QString tooltip = m_ui->label_etat->toolTip();
    if (advice.isEmpty()) {
        QCOMPARE(tooltip, QString());
    } else {
        const QStringList lines = tooltip.split(u'\n');
        QVERIFY2(lines.first().startsWith(couldNotOpen), qPrintable(tooltip));
        QVERIFY2(lines.value(1).startsWith(advice), qPrintable(tooltip));
    }
    QCOMPARE(statusDescription(*m_window), tooltip);
    QCOMPARE(capture.lines(), QStringList());

    // Once the cause is gone, a connection leaves nothing to explain.
    holder.deconnecter_port();
    QVERIFY(m_device->setAccessible(true));
    choose(portPlaceholder);
    choose(pty);
    QVERIFY(m_window->lien().est_connecte());
    QCOMPARE(m_ui->label_etat->toolTip(), QString());
    QCOMPARE(statusDescription(*m_window), QString());
}

void TestIhm::pressOnPortList_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("refreshed");

    QTest::newRow("left press") << Qt::LeftButton << true;
    QTest::newRow("right press") << Qt::RightButton << false;
}

void TestIhm::pressOnPortList()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, refreshed);

    m_ui->combo_ports->addItem(QStringLiteral("bogus-port"));
    QTest::mousePress(m_ui->combo_ports, button);
    m_ui->combo_ports->hidePopup();
    QCOMPARE(m_ui->combo_ports->findText(QStringLiteral("bogus-port")) < 0, refreshed);
    QCOMPARE(m_ui->combo_ports->itemText(0), portPlaceholder);
}

void TestIhm::portListOpenedAnyWayIsFresh_data()
{
    QTest::addColumn<int>("key"); // 0: a left press
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");

    QTest::newRow("left press") << 0 << Qt::KeyboardModifiers();
    QTest::newRow("Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers();
    QTest::newRow("Alt+Down") << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::AltModifier);
    QTest::newRow("F4") << int(Qt::Key_F4) << Qt::KeyboardModifiers();
}

// The list offers the ports there are now however the operator opens it,
// the keyboard included: an entry of a port gone since is not offered.
void TestIhm::portListOpenedAnyWayIsFresh()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);

    const QString offered = m_device->portPath();
    openWindowOffering({DescriptionPort(offered, QStringLiteral("the drive"))});
    QVERIFY(activate());
    auto *ports = m_window->findChild<QComboBox *>(QStringLiteral("combo_ports"));
    QVERIFY(ports);
    ports->addItem(QStringLiteral("bogus-port"));

    ports->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(ports->hasFocus());
    if (key == 0)
        QTest::mousePress(ports, Qt::LeftButton);
    else
        QTest::keyClick(ports, Qt::Key(key), modifiers);
    QAbstractItemView *list = ports->view();
    QTRY_VERIFY(list->isVisible());
    const auto closePopup = qScopeGuard([ports] { ports->hidePopup(); });
    QCOMPARE(ports->findText(QStringLiteral("bogus-port")), -1);
    QVERIFY(ports->findText(offered) > 0);
    const QStringList drawn = textsDrawn(list->viewport());
    QVERIFY2(!drawn.contains(QStringLiteral("bogus-port")), qPrintable(drawn.join(u'|')));
    QVERIFY2(drawn.contains(offered), qPrintable(drawn.join(u'|')));
    // Nothing was chosen on the way.
    QCOMPARE(ports->currentText(), portPlaceholder);
    QVERIFY(!m_window->lien().est_connecte());
}

void TestIhm::portNamesShowAsTextEverywhere_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");

    // Reordered, it would read "ttyS0".
    QTest::newRow("right-to-left override") << QStringLiteral("ttyS\u202e0") << QStringLiteral("ttyS<U+202E>0");
    QTest::newRow("line break") << QStringLiteral("ttyS0\nRUN") << QStringLiteral("ttyS0\u240aRUN");
    QTest::newRow("ESC and BEL") << QStringLiteral("ttyS0\x1b[2J\x07") << QStringLiteral("ttyS0\u241b[2J\u2407");
}

// In the list's entries, with or without details under them, and in the
// closed box, a port's name shows with the monitor's marks for what would
// act; what gets opened is the name itself.
void TestIhm::portNamesShowAsTextEverywhere()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);

    const QString other = name + QStringLiteral("-2");
    openWindowOffering({DescriptionPort(name, QString()), DescriptionPort(other, QStringLiteral("FT232R"))});
    QVERIFY(activate());
    auto *ports = m_window->findChild<QComboBox *>(QStringLiteral("combo_ports"));
    QVERIFY(ports);
    QTest::mousePress(ports, Qt::LeftButton);
    QAbstractItemView *list = ports->view();
    QTRY_VERIFY(list->isVisible());
    QStringList drawn = textsDrawn(list->viewport());
    ports->hidePopup();
    QVERIFY2(drawn.contains(shown), qPrintable(drawn.join(u'|')));
    QVERIFY2(drawn.contains(shown + QStringLiteral("-2")), qPrintable(drawn.join(u'|')));
    QVERIFY2(drawn.contains(QStringLiteral("FT232R")), qPrintable(drawn.join(u'|')));

    QSignalSpy chosen(ports, &QComboBox::currentTextChanged);
    ports->setCurrentIndex(ports->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.at(0).at(0).toString(), name);
    drawn = textsDrawn(ports);
    QCOMPARE(drawn.join(QString()), shown);
}

// A name longer than the window is wide: the status shows it elided, whole
// in its tooltip and to a screen reader, and the window needs no more room
// than for a short one.
void TestIhm::longPortNameNeverWidensTheWindow()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("ttyUSB") + QString(190, u'W') + QStringLiteral("-end"));
    QVERIFY(QFile::link(m_device->portPath(), link));
    QVERIFY(activate());
    auto *status = m_window->findChild<QLabel *>(QStringLiteral("label_etat"));
    auto *area = m_window->findChild<QScrollArea *>(QStringLiteral("zone_defilement"));
    QVERIFY(status && area);
    choose(pty);
    QVERIFY(m_window->lien().est_connecte());
    const int needed = area->widget()->minimumSizeHint().width();

    choose(link);
    QVERIFY(m_window->lien().est_connecte());
    const QString whole = connectedTo(link);
    QCOMPARE(area->widget()->minimumSizeHint().width(), needed);
    QTRY_VERIFY(status->geometry().right() < m_window->width());
    const QString drawn = textsDrawn(status).join(QString());
    QVERIFY2(drawn.size() < whole.size() && drawn.contains(QChar(0x2026)), qPrintable(drawn));
    // Elided in its middle: how it begins and how it ends stay.
    const qsizetype cut = drawn.indexOf(QChar(0x2026));
    QVERIFY2(whole.startsWith(drawn.left(cut)) && whole.endsWith(drawn.mid(cut + 1)), qPrintable(drawn));
    QVERIFY2(drawn.endsWith(QStringLiteral("W-end")), qPrintable(drawn));
    QCOMPARE(status->text(), whole);
    QCOMPARE(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Name), whole);
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), status->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(status, &help);
    QTRY_COMPARE(QToolTip::text(), whole);
    QToolTip::hideText();
    // The closed box elides it as well, in its middle.
    const QString box = textsDrawn(m_window->findChild<QComboBox *>(QStringLiteral("combo_ports"))).join(QString());
    QVERIFY2(box.contains(QChar(0x2026)) && box.endsWith(QStringLiteral("W-end")), qPrintable(box));
}

// The band of the port box, the status and the run state keeps one height
// whatever the run state shows and whether the alarm shows, with the logo's
// picture or without it (no data files), so the run controls and the
// monitor never move down.
void TestIhm::topBandKeepsOneHeight()
{
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    const QString before = QDir::currentPath();
    const auto restore = qScopeGuard([&before] { QDir::setCurrent(before); });
    QStringList heights;
    for (const QString &dir : {QString(dataDir), empty.path()}) {
        QVERIFY(QDir::setCurrent(dir));
        std::unique_ptr<MonIHM> window;
        {
            ConsoleCapture quiet;
            window = std::make_unique<MonIHM>(startIcon, shortDelays);
        }
        window->showNormal();
        window->resize(1600, 900);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *runState = window->findChild<LibelleMarche *>(QStringLiteral("label_marche"));
        auto *alarm = window->findChild<LibelleAnnonce *>(QStringLiteral("label_alerte"));
        auto *content = window->findChild<QWidget *>(QStringLiteral("contenu"));
        QVERIFY(runState && alarm && content);
        auto *grid = qobject_cast<QGridLayout *>(content->layout());
        QVERIFY(grid);
        const auto band = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
            return QStringLiteral("%1 px").arg(grid->itemAtPosition(0, 0)->geometry().height());
        };
        const QString name = dir == empty.path() ? QStringLiteral("no data files") : QStringLiteral("with the logo");
        heights << name + u' ' + band();
        runState->montrer(EtatMarche::Arrete, motorStopped);
        heights << name + u' ' + band();
        runState->montrer(EtatMarche::EnMarche, motorRunning);
        heights << name + u' ' + band();
        alarm->annoncer(alertLinkLost);
        heights << name + u' ' + band();
        runState->montrer(EtatMarche::PeutTourner, QStringLiteral("Motor may be running"));
        heights << name + u' ' + band();
        runState->montrer(EtatMarche::Aucun, QString());
        heights << name + u' ' + band();
    }
    const QString first = heights.first().section(u' ', -2);
    for (const QString &height : std::as_const(heights))
        QVERIFY2(height.endsWith(first), qPrintable(heights.join(u'|')));
}

void TestIhm::identificationRequest_data()
{
    QTest::addColumn<bool>("ownDelay"); // the panel's own, not the tests' short one
    QTest::addColumn<QStringList>("choices");
    QTest::addColumn<int>("requests");

    QTest::newRow("one connection, the panel's own delay") << true << QStringList{pty} << 1;
    // Chosen before the event loop runs again: within the delay however slow
    // the machine.
    QTest::newRow("one connection") << false << QStringList{pty} << 1;
    QTest::newRow("placeholder chosen meanwhile") << false << QStringList{pty, portPlaceholder} << 0;
    QTest::newRow("two connections within the delay") << false << QStringList{pty, pty} << 2;
}

void TestIhm::identificationRequest()
{
    QFETCH(bool, ownDelay);
    QFETCH(QStringList, choices);
    QFETCH(int, requests);

    if (ownDelay) {
        m_window = std::make_unique<MonIHM>();
        m_ui.emplace(*m_window);
    }
    const int delayMs = ownDelay ? 500 : shortDelays.identification_ms;
    ConsoleCapture capture;
    QList<qint64> chosenNs;
    m_device->startRecording();
    for (const QString &choice : choices) {
        chosenNs.append(PtyDevice::nowNs());
        m_window->selection_port(port(choice));
        if (m_window->lien().est_connecte())
            QVERIFY(holdStale());
    }
    // Started after every request's timer and for longer: timers fire in the
    // order they fall due, so each request has had its turn when this fires.
    QTimer after;
    after.setSingleShot(true);
    after.setTimerType(Qt::PreciseTimer);
    after.start(delayMs + 50);
    QTRY_VERIFY_WITH_TIMEOUT(!after.isActive(), 10000);
    QList<PtyDevice::Received> reads = m_device->stopRecording();
    // Bytes the recorder had not taken yet: stamped late, never early.
    if (const QByteArray late = m_device->readAvailable(); !late.isEmpty())
        reads.append({late, PtyDevice::nowNs()});

    QByteArray bytes;
    QList<qint64> requestNs;
    for (const PtyDevice::Received &read : reads) {
        bytes += read.bytes;
        for (qsizetype i = 0; i < read.bytes.count("$DM\r\n"); ++i)
            requestNs.append(read.ns);
    }
    QCOMPARE(bytes, QByteArray("$DM\r\n").repeated(requests));
    QCOMPARE(paragraphs(m_ui->text_donnees_serie), QStringList(requests, QStringLiteral("TX: $DM")));
    QCOMPARE(capture.count(requestLine), requests);
    QCOMPARE(m_window->lien().reception_retenue(), requests > 0 ? QByteArray() : QByteArray("STALE"));
    // Less 10 % for a timer that fires early.
    const qint64 leastNs = qint64(delayMs) * 900'000;
    for (qsizetype i = 0; i < requestNs.size(); ++i) {
        const qint64 delay = requestNs[i] - chosenNs[i];
        QVERIFY2(delay >= leastNs,
                 qPrintable(QStringLiteral("$DM %1 ms after its connection").arg(double(delay) / 1e6)));
    }
}

void TestIhm::runControls_data()
{
    QTest::addColumn<bool>("angleMode");
    QTest::addColumn<int>("speed");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("codes");

    // While the motor runs, Stop takes the place of Start, and the speed box and the mode buttons
    // are locked. Index, direction and the command line stay usable. Angle mode differs only in
    // showing its box, locked as well.
    const QString running = QStringLiteral("-d +e +e +e +d -d +d +d +e +e");
    const QString runningAngle = QStringLiteral("-d +e +e +e +d +d +d +d +e +e");

    QTest::newRow("start, speed mode") << false << 120 << QStringList{"bouton_start"} << startSpeed120 << running;
    // Angle mode adds "$A90" between the speed and the final "$O1". The 90 is the value that the
    // test puts in the angle box.
    QTest::newRow("start, angle mode") << true << 120 << QStringList{"bouton_start"}
                                       << QByteArray("$L1\r\n$C120\r\n$A90\r\n$O1\r\n") << runningAngle;
    // After a stop the settings are unlocked again, including the angle box, which shows as "+e".
    QTest::newRow("stop, angle mode") << true << 120 << QStringList{"bouton_start", "bouton_stop"}
                                      << QByteArray("$L1\r\n$C120\r\n$A90\r\n$O1\r\n$O0\r\n")
                                      << "+e -d +e +e +e +e +e +e +e +e";
    // An index move at speed 0 sends 50 instead of 0. Stop appears as "-e": enabled, yet hidden
    // because the motor is not running.
    QTest::newRow("index at speed 0") << false << 0 << QStringList{"bouton_index"} << QByteArray("$C50\r\n$I\r\n")
                                      << "+e -e +e +e +e -e +e +e +e +e";
    // An index move during a run sends the chosen speed again, then "$I", and leaves the controls
    // in their running state.
    QTest::newRow("index while running") << false << 120 << QStringList{"bouton_start", "bouton_index"}
                                         << startSpeed120 + "$C120\r\n$I\r\n"
                                         << running;
}

void TestIhm::runControls()
{
    QFETCH(bool, angleMode);
    QFETCH(int, speed);
    QFETCH(QStringList, clicks);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, codes);

    QVERIFY(connectAndSettle());
    if (angleMode)
        m_ui->radio_angle->click();
    m_ui->spin_vitesse->setValue(speed);
    m_ui->spin_angle->setValue(90);
    for (const QString &name : clicks)
        m_window->findChild<QPushButton *>(name)->click();

    QCOMPARE(m_device->readUntil(bytes, 3000), bytes);
    QCOMPARE(look(*m_window), expectedLook(*m_window, codes));
}

void TestIhm::directionToggleAlternates()
{
    QVERIFY(connectAndSettle());
    const auto *label = m_window->findChild<QLabel *>(QStringLiteral("label_rotation"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Counterclockwise"));

    const QList<std::pair<QString, QByteArray>> clicks = {{"Clockwise", "$S1\r\n"}, {"Counterclockwise", "$S0\r\n"}};
    for (const auto &[text, bytes] : clicks) {
        QTest::mouseClick(m_ui->bouton_rotation, Qt::LeftButton);
        QCOMPARE(label->text(), text);
        QCOMPARE(m_device->readUntil(bytes, 3000), bytes);
    }
}

void TestIhm::speedChange_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("console");

    QTest::newRow("idle: kept for later") << false << QByteArray() << QStringList{};
    QTest::newRow("running on a re-opened port: a change by the program is sent at once")
        << true << QByteArray("$C200\r\n") << QStringList{"Envoi commande vitesse: $C200 (valeur: 200)"};
}

void TestIhm::speedChange()
{
    QFETCH(bool, running);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, console);

    QVERIFY(connectAndSettle());
    m_ui->spin_vitesse->setValue(120);
    if (running) {
        QVERIFY(startAt(120));
        m_window->selection_port(m_device->portPath());
        QVERIFY(!m_ui->spin_vitesse->isEnabled());
    }
    const QStringList before = paragraphs(m_ui->text_donnees_serie);

    ConsoleCapture capture;
    m_ui->spin_vitesse->setValue(200);
    // Sent before the call returns, ahead of the re-opening's request, which
    // waits for the event loop.
    QCOMPARE(m_device->readAvailable(), bytes);
    QCOMPARE(capture.lines(), console);
    QCOMPARE(paragraphs(m_ui->text_donnees_serie).mid(before.size()),
             running ? QStringList{"TX: $C200"} : QStringList{});
}

void TestIhm::portChoiceWhileRunning_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("codes");

    // Either way the motor is left alone; Stop stays in place. A port that
    // opens gives the running controls: the motor's settings stay locked.
    QTest::newRow("port opens") << pty << "-d +e +e +e +d -d +d +d +e +e";
    // Stop stays visible but disabled, since there is no link to send it over. Start does not come
    // back: the panel still takes the motor as running.
    QTest::newRow("choice fails") << missingPort << "-d +d +d +d +d -d +d +d +d +d";
}

void TestIhm::portChoiceWhileRunning()
{
    QFETCH(QString, choice);
    QFETCH(QString, codes);

    QVERIFY(connectAndSettle());
    QVERIFY(startAt(120));
    const QStringList before = paragraphs(m_ui->text_donnees_serie);

    ConsoleCapture capture;
    m_window->selection_port(port(choice));

    QCOMPARE(look(*m_window), expectedLook(*m_window, codes));
    QCOMPARE(m_window->controleur_moteur().start(), 1);
    QCOMPARE(m_device->readAvailable(), QByteArray());
    QCOMPARE(capture.lines(), QStringList());
    QCOMPARE(paragraphs(m_ui->text_donnees_serie), before);
}

void TestIhm::heldSettingsLegible_data()
{
    QTest::addColumn<bool>("angleMode");

    QTest::newRow("speed mode") << false;
    QTest::newRow("angle mode") << true;
}

// While the motor runs, the mode buttons and the spin boxes are held: they
// cannot be changed, and still tell at a glance what the motor runs with.
// Measured off the window's pixels, background picture included: each value
// reads at 4.5:1 or more against the control's fill, the running mode's dot
// stands out at 3:1 or more from what surrounds it and from the other mode's
// indicator, and none of it looks like the grey of a control that cannot be
// used at all, nor like a control that can. After Stop they look as before.
void TestIhm::heldSettingsLegible()
{
    QFETCH(bool, angleMode);

    QVERIFY(activate());
    QSpinBox *speed = m_ui->spin_vitesse;
    QSpinBox *angle = m_ui->spin_angle;
    QRadioButton *checked = angleMode ? m_ui->radio_angle : m_ui->radio_vitesse;
    QRadioButton *other = angleMode ? m_ui->radio_vitesse : m_ui->radio_angle;
    const QList<QWidget *> held =
        angleMode ? QList<QWidget *>{speed, angle, checked, other} : QList<QWidget *>{speed, checked, other};

    // Not connected: the grey look.
    const QColor greyFill = commonest(seenAt(*m_window, speed), spinText(speed));
    const QImage greyRadio = seenAt(*m_window, m_ui->radio_vitesse);
    const QColor greyDot = greyRadio.pixelColor(radioIndicator(m_ui->radio_vitesse).center());
    const QColor greyText =
        farthest(greyRadio, radioText(m_ui->radio_vitesse), commonest(greyRadio, radioText(m_ui->radio_vitesse)));

    QVERIFY(connectAndSettle());
    if (angleMode)
        m_ui->radio_angle->click();
    speed->setValue(120);
    angle->setValue(90);
    QHash<QWidget *, QImage> idle;
    QHash<QWidget *, QRect> places;
    for (QWidget *control : held) {
        idle.insert(control, seenAt(*m_window, control));
        places.insert(control, control->geometry());
    }
    m_ui->bouton_start->click();
    QVERIFY(m_device->readUntil("$O1\r\n", 3000).endsWith("$O1\r\n"));
    for (QWidget *control : held) {
        QVERIFY(!control->isEnabled());
        QCOMPARE(control->geometry(), places.value(control));
        // Says why it cannot be changed, and what to do.
        QVERIFY2(control->toolTip().contains(QStringLiteral("Stop")), qPrintable(control->toolTip()));
    }

    // The text of `area` on the control's commonest colour there, as drawn.
    struct Lecture
    {
        QImage seen;
        QColor fill;
        QColor text;
        QString figures;
    };
    const auto lire = [this](QWidget *control, const QRect &area) {
        Lecture l;
        l.seen = seenAt(*m_window, control);
        l.fill = commonest(l.seen, area);
        l.text = farthest(l.seen, area, l.fill);
        l.figures = QStringLiteral("%1: text %2 on %3, %4:1")
                        .arg(control->objectName(), l.text.name(), l.fill.name())
                        .arg(contrast(l.text, l.fill), 0, 'f', 2);
        qInfo("%s", qPrintable(l.figures));
        return l;
    };

    for (QSpinBox *spin : angleMode ? QList<QSpinBox *>{speed, angle} : QList<QSpinBox *>{speed}) {
        const auto [seen, fill, text, figures] = lire(spin, spinText(spin));
        QVERIFY2(contrast(text, fill) >= 4.5, qPrintable(figures));
        QVERIFY2(distance(fill, greyFill) >= 40, qPrintable(figures + QStringLiteral(", grey ") + greyFill.name()));
        // No green or red left on the arrow buttons: nothing asks to be pressed.
        const QColor up = commonest(seen, spinUpButton(spin));
        QVERIFY2(up.hsvSaturation() < 40, qPrintable(up.name()));
    }

    const QImage seenChecked = seenAt(*m_window, checked);
    const QRect indicator = radioIndicator(checked);
    const QColor dot = seenChecked.pixelColor(indicator.center());
    double dotContrast = 21;
    for (const QPoint &beside :
         {QPoint(indicator.left() - 3, indicator.center().y()), QPoint(indicator.right() + 3, indicator.center().y()),
          QPoint(indicator.center().x(), indicator.top() - 3), QPoint(indicator.center().x(), indicator.bottom() + 3)})
        dotContrast = std::min(dotContrast, contrast(dot, seenChecked.pixelColor(beside)));
    const QColor otherIndicator = seenAt(*m_window, other).pixelColor(radioIndicator(other).center());
    const QString dotFigures = QStringLiteral("%1's dot %2: %3:1 to what surrounds it, %4:1 to %5's %6")
                                   .arg(checked->objectName(), dot.name())
                                   .arg(dotContrast, 0, 'f', 2)
                                   .arg(contrast(dot, otherIndicator), 0, 'f', 2)
                                   .arg(other->objectName(), otherIndicator.name());
    qInfo("%s", qPrintable(dotFigures));
    QVERIFY2(dotContrast >= 3, qPrintable(dotFigures));
    QVERIFY2(contrast(dot, otherIndicator) >= 3, qPrintable(dotFigures));
    QVERIFY2(distance(dot, greyDot) >= 40, qPrintable(dotFigures + QStringLiteral(", grey ") + greyDot.name()));

    for (QRadioButton *radio : {checked, other}) {
        const auto [seen, fill, text, figures] = lire(radio, radioText(radio));
        QVERIFY2(contrast(text, fill) >= 4.5, qPrintable(figures));
        QVERIFY2(distance(text, greyText) >= 40, qPrintable(figures + QStringLiteral(", grey ") + greyText.name()));
    }

    // Unlike the live look, and back to it exactly after Stop.
    for (QWidget *control : held)
        QVERIFY2(seenAt(*m_window, control) != idle.value(control), qPrintable(control->objectName()));
    m_ui->bouton_stop->click();
    QVERIFY(m_device->readUntil("$O0\r\n", 3000).endsWith("$O0\r\n"));
    // Where Stop's focus went is a look of its own.
    m_window->setFocus(Qt::OtherFocusReason);
    for (QWidget *control : held) {
        QVERIFY(control->isEnabled());
        // Start comes back before Stop goes: the row is laid out once more.
        QTRY_COMPARE(control->geometry(), places.value(control));
        QVERIFY2(seenAt(*m_window, control) == idle.value(control), qPrintable(control->objectName()));
        QCOMPARE(control->toolTip(), QString());
    }
}

void TestIhm::identification_data()
{
    QTest::addColumn<QByteArray>("line");
    // Null and empty differ here. QString() means that the line is no identification at all, while
    // "" is an identification with an empty name, which still sets the limit and the title.
    QTest::addColumn<QString>("name"); // null: not an identification reply
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("console");

    const QString icon30 = QStringLiteral("Icône changée pour: app_icon_kvr30.ico");
    const QString icon20 = QStringLiteral("Icône changée pour: app_icon_kvr20.ico");

    // The rule and the model table have their own tables (tst_protocole);
    // these rows show the window applying what they give.
    QTest::newRow("lower case, shown as received")
        << QByteArray("ecu: kvr-20") << "kvr-20" << 380
        << QStringList{"Ecu détecté: kvr-20 - Vitesse max configurée: 380 rpm", icon20};
    // A name outside the model table gets the fallback limit of 250, and the console line says
    // that it was not recognised.
    QTest::newRow("unknown model") << QByteArray("ECU: XYZ") << "XYZ" << 250
                                   << QStringList{"Ecu non reconnu: XYZ - Vitesse max par défaut: 250 rpm", icon30};
    QTest::newRow("empty name") << QByteArray("ECU:") << "" << 250
                                << QStringList{"Ecu non reconnu:  - Vitesse max par défaut: 250 rpm", icon30};
    // Without the colon the line appears in the monitor and nothing more: the limit keeps its
    // initial 999 and the title gains no name.
    QTest::newRow("no colon: only shown") << QByteArray("ECU X1") << QString() << 999 << QStringList{};
}

void TestIhm::identification()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, name);
    QFETCH(int, limit);
    QFETCH(QStringList, console);

    QVERIFY(connectAndSettle());
    const qsizetype before = paragraphs(m_ui->text_donnees_serie).size();
    ConsoleCapture capture;
    QVERIFY(reply(line));

    QStringList monitor{QStringLiteral("RX: ") + QString(line)};
    // An empty name leaves its blank in front: the entry shows its text as is.
    if (!name.isNull())
        monitor.append(name + QStringLiteral(" detected - Speed max: %1 rpm").arg(limit));
    QCOMPARE(paragraphs(m_ui->text_donnees_serie).mid(before), monitor);
    QCOMPARE(capture.lines(), console);
    QCOMPARE(m_ui->spin_vitesse->maximum(), limit);
    QCOMPARE(m_window->windowTitle(), name.isNull() ? QStringLiteral("KVR HMI") : QStringLiteral("KVR HMI - ") + name);
}

void TestIhm::limitWhileIdle_data()
{
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<int>("speed"); // set before the last reply
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("speedAfter");

    // Setting the maximum of a spin box clamps its value: 300 becomes 250. In the next row the
    // limit goes up to 380, and 200 stays as it is.
    QTest::newRow("KVR-30 lowers 300") << QList<QByteArray>{"ECU: KVR-30"} << 300 << 250 << 250;
    QTest::newRow("KVR-20 after KVR-30 raises the limit")
        << QList<QByteArray>{"ECU: KVR-30", "ECU: KVR-20"} << 200 << 380 << 200;
    QTest::newRow("KVR-75 after KVR-20 lowers 300")
        << QList<QByteArray>{"ECU: KVR-20", "ECU: KVR-75"} << 300 << 250 << 250;
}

void TestIhm::limitWhileIdle()
{
    QFETCH(QList<QByteArray>, replies);
    QFETCH(int, speed);
    QFETCH(int, limit);
    QFETCH(int, speedAfter);

    QVERIFY(connectAndSettle());
    for (qsizetype i = 0; i + 1 < replies.size(); ++i)
        QVERIFY(reply(replies[i]));
    m_ui->spin_vitesse->setValue(speed);
    QCOMPARE(m_ui->spin_vitesse->value(), speed);
    QVERIFY(reply(replies.last()));

    QCOMPARE(m_ui->spin_vitesse->maximum(), limit);
    QCOMPARE(m_ui->spin_vitesse->value(), speedAfter);
    QCOMPARE(m_device->readAvailable(), QByteArray());
    // The lowered value is what the next start sends.
    QVERIFY(startAt(speedAfter));
}

void TestIhm::lowerLimitWhileRunningSendsSpeedAtOnce()
{
    QVERIFY(connectAndSettle());
    QVERIFY(startAt(300));
    const qsizetype before = paragraphs(m_ui->text_donnees_serie).size();

    ConsoleCapture capture;
    QVERIFY(reply("ECU: KVR-75"));

    QCOMPARE(capture.lines(),
             (QStringList{"Ecu détecté: KVR-75 - Vitesse max configurée: 250 rpm",
                          "Envoi commande vitesse: $C250 (valeur: 250)", "Icône changée pour: app_icon_kvr75.ico"}));
    QCOMPARE(paragraphs(m_ui->text_donnees_serie).mid(before),
             (QStringList{"RX: ECU: KVR-75", "TX: $C250", "KVR-75 detected - Speed max: 250 rpm"}));
    QCOMPARE(m_device->readAvailable(), QByteArray("$C250\r\n"));
    QCOMPARE(m_ui->spin_vitesse->value(), 250);
}

void TestIhm::deviceTextShownAsMarks_data()
{
    QTest::addColumn<QByteArray>("name"); // as the device sends it
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("limit"); // 0: not a known model

    // An ASCII control character turns into its visible symbol: escape becomes U+241B and the bell
    // U+2407. The rest of the sequence stays as ordinary text. The model is still recognised,
    // hence 380.
    QTest::newRow("terminal title, bell, screen clear")
        << QByteArray("KVR-20 \x1b]0;OWNED\x07 \x1b[2J") << QStringLiteral("KVR-20 \u241b]0;OWNED\u2407 \u241b[2J")
        << 380;
    QTest::newRow("clipboard request") << QByteArray("X \x1b]52;c;SGk=\x07")
                                       << QStringLiteral("X \u241b]52;c;SGk=\u2407") << 0;
    // The length is given because a NUL would otherwise end the literal: three letters, the NUL,
    // "-30" and three more control characters make 10. The NUL splits the model's name, so it is
    // not recognised.
    QTest::newRow("NUL, vertical tab, form feed, delete")
        << QByteArray("KVR\0-30\x0b\x0c\x7f", 10) << QStringLiteral("KVR\u2400-30\u240b\u240c\u2421") << 0;
    // The bytes C2 9B are the UTF-8 form of U+009B, which has no symbol of its own and is shown by
    // its code. The literal is cut after \x9B because the "2" that follows would be read as
    // another hexadecimal digit.
    QTest::newRow("C1: control sequence, next line") << QByteArray("KVR-75 \xC2\x9B"
                                                                   "2J\xC2\x85"
                                                                   "x")
                                                     << QStringLiteral("KVR-75 <U+009B>2J<U+0085>x") << 250;
    QTest::newRow("line separator") << QByteArray("KVR-30\xE2\x80\xA8Stop") << QStringLiteral("KVR-30<U+2028>Stop")
                                    << 250;
    QTest::newRow("right-to-left override")
        << QByteArray("\xE2\x80\xAEKVR-20") << QStringLiteral("<U+202E>KVR-20") << 380;
    // Qt treats "[*]" in a window title as the place of the modified mark and removes it, unless
    // it is escaped. The device's text has to come through unchanged.
    QTest::newRow("title's modified mark") << QByteArray("KVR-30 [*]") << QStringLiteral("KVR-30 [*]") << 250;
}

// What the device names shows the same in the console, the title and the
// monitor, and acts on none of them.
void TestIhm::deviceTextShownAsMarks()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    QFETCH(int, limit);

    QVERIFY(connectAndSettle());
    const qsizetype before = paragraphs(m_ui->text_donnees_serie).size();
    ConsoleCapture capture;
    m_device->write("ECU: " + name + "\r\n");
    QTRY_COMPARE(paragraphs(m_ui->text_donnees_serie).size(), before + 2);

    const QString consoleLine = limit > 0 ? QStringLiteral("Ecu détecté: %1 - Vitesse max configurée: %2 rpm")
                                          : QStringLiteral("Ecu non reconnu: %1 - Vitesse max par défaut: %2 rpm");
    if (limit == 0)
        limit = 250;
    QCOMPARE(capture.lines().value(0), consoleLine.arg(shown, QString::number(limit)));
    QCOMPARE(m_window->windowHandle()->title(), QStringLiteral("KVR HMI - ") + shown);
    QCOMPARE(paragraphs(m_ui->text_donnees_serie).mid(before),
             (QStringList{QStringLiteral("RX: ECU: ") + shown,
                          shown + QStringLiteral(" detected - Speed max: %1 rpm").arg(limit)}));
}

// A console that takes nothing holds up neither the poll tick nor Escape;
// what the panel printed meanwhile comes out in order once it reads again.
void TestIhm::blockedConsoleHoldsNothingUp()
{
    QVERIFY(connectAndSettle());
    QVERIFY(activate());
    QVERIFY(startAt(300));
    m_ui->line_commande->setFocus();

    // Nothing is checked until the console is released: a failure message
    // would block on it too.
    BlockedConsole console;
    QVERIFY(console.isValid());
    const qsizetype before = paragraphs(m_ui->text_donnees_serie).size();
    m_device->write("ECU: KVR-75\r\n");
    const bool ticked = QTest::qWaitFor(
        [&] {
            return paragraphs(m_ui->text_donnees_serie)
                .mid(before)
                .contains(QStringLiteral("KVR-75 detected - Speed max: 250 rpm"));
        },
        10000);
    press(Qt::Key_Escape);
    const QByteArray sent = m_device->readUntil("$O0\r\n", 10000);
    const bool stoppedWhileBlocked = !console.releasedByWatchdog();
    const QStringList printed = console.release();

    QVERIFY(ticked);
    QVERIFY(stoppedWhileBlocked);
    QCOMPARE(sent, QByteArray("$C250\r\n$O0\r\n"));
    QVERIFY(m_ui->bouton_start->isVisible());
    QCOMPARE(printed,
             (QStringList{"Ecu détecté: KVR-75 - Vitesse max configurée: 250 rpm",
                          "Envoi commande vitesse: $C250 (valeur: 250)", "Icône changée pour: app_icon_kvr75.ico"}));
}

void TestIhm::leavingRunningPort_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("leaves");

    // In passing on the closed box: the port stays.
    QTest::newRow("a wheel notch on the closed box") << "wheel" << false;
    QTest::newRow("Up on the closed box") << "up" << false;
    QTest::newRow("Down on the closed box") << "down" << false;
    QTest::newRow("a letter on the closed box") << "letter" << false;
    // A deliberate choice in the open list leaves it, and the alarm names it.
    QTest::newRow("Select a port chosen") << "placeholder" << true;
    QTest::newRow("another port chosen") << "other" << true;
}

// While the motor runs, its port is left only by a choice; left, the motor
// may run on out of reach, and only a stop that goes out on its own port
// ends the alarm. Another port shows its own state.
void TestIhm::leavingRunningPort()
{
    QFETCH(QString, how);
    QFETCH(bool, leaves);

    PtyDevice other;
    QVERIFY(other.isValid());
    QVERIFY(relink());
    QVERIFY(activate());
    // The motor's port between two entries, so that every key in passing
    // would change it.
    m_ui->combo_ports->addItem(m_linkPath);
    choose(other.portPath());
    QCOMPARE(other.readUntil("$DM\r\n", 5000), QByteArray("$DM\r\n"));
    choose(m_linkPath);
    QCOMPARE(m_device->readUntil("$DM\r\n", 5000), QByteArray("$DM\r\n"));
    QVERIFY(startAt(120));
    QComboBox *ports = m_window->findChild<QComboBox *>(QStringLiteral("combo_ports"));
    auto *marche = m_window->findChild<LibelleMarche *>(QStringLiteral("label_marche"));
    auto *alerte = m_window->findChild<AvisAlarme *>(QStringLiteral("label_alerte"));
    auto *stop = m_window->findChild<QPushButton *>(QStringLiteral("bouton_stop"));
    auto *start = m_window->findChild<QPushButton *>(QStringLiteral("bouton_start"));
    ports->setFocus(Qt::TabFocusReason);

    if (how == QLatin1String("wheel")) {
        const QPointF at = ports->rect().center();
        QWheelEvent notch(at, ports->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(ports, &notch);
    } else if (how == QLatin1String("up")) {
        press(Qt::Key_Up);
    } else if (how == QLatin1String("down")) {
        press(Qt::Key_Down);
    } else if (how == QLatin1String("letter")) {
        QTest::keyClicks(ports, QStringLiteral("S"));
    } else if (how == QLatin1String("placeholder")) {
        choose(portPlaceholder);
    } else {
        choose(other.portPath());
        QCOMPARE(other.readUntil("$DM\r\n", 5000), QByteArray("$DM\r\n"));
    }

    QCOMPARE(m_device->readAvailable(100), QByteArray());
    if (!leaves) {
        QCOMPARE(ports->currentText(), m_linkPath);
        QVERIFY(m_window->lien().est_connecte());
        QCOMPARE(marche->text(), motorRunning);
        QVERIFY(!alerte->isVisible());
        return;
    }
    QVERIFY(alerte->isVisible());
    QCOMPARE(alerte->text(), alertOnPort(m_linkPath));
    if (how == QLatin1String("placeholder")) {
        QCOMPARE(marche->text(), motorMayRun);
        QVERIFY(stop->isVisible() && !stop->isEnabled());
    } else {
        // The other port never got a start: it shows its own state, and a
        // stop there leaves the alarm for the first.
        QCOMPARE(marche->text(), motorStopped);
        QVERIFY(start->isVisible() && start->isEnabled());
        m_ui->line_commande->setFocus();
        press(Qt::Key_Escape);
        QCOMPARE(other.readUntil("$O0\r\n", 3000), QByteArray("$O0\r\n"));
        QCOMPARE(alerte->text(), alertOnPort(m_linkPath));
    }
    // Back on its port: Stop, and only then no alarm.
    choose(m_linkPath);
    QCOMPARE(m_device->readUntil("$DM\r\n", 5000), QByteArray("$DM\r\n"));
    QCOMPARE(marche->text(), motorMayRun);
    QCOMPARE(alerte->text(), alertReconnected);
    stop->click();
    QCOMPARE(m_device->readUntil("$O0\r\n", 3000), QByteArray("$O0\r\n"));
    QVERIFY(!alerte->isVisible());
    QCOMPARE(marche->text(), motorStopped);
}

void TestIhm::typedCommandsCount_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QByteArray>("escape"); // what Escape then sends

    QTest::newRow("$L1 $C300 $O1: running at 300")
        << QStringList{"$L1", "$C300", "$O1"} << motorRunning << QByteArray("$O0\r\n");
    QTest::newRow("$O1 then $O0: stopped") << QStringList{"$O1", "$O0"} << motorStopped << QByteArray("$O0\r\n");
    QTest::newRow("Start, then $O0: stopped") << QStringList{"start", "$O0"} << motorStopped << QByteArray("$O0\r\n");
}

// What the command line sends counts as what the panel's controls send: the
// run state follows, and Escape stops whatever the panel believes.
void TestIhm::typedCommandsCount()
{
    QFETCH(QStringList, typed);
    QFETCH(QString, state);
    QFETCH(QByteArray, escape);

    QVERIFY(connectAndSettle());
    QVERIFY(activate());
    QByteArray bytes;
    for (const QString &command : typed) {
        if (command == QLatin1String("start")) {
            QVERIFY(startAt(120));
            continue;
        }
        sendCommand(command);
        bytes += command.toLatin1() + "\r\n";
    }
    QCOMPARE(m_device->readUntil(bytes, 3000), bytes);
    auto *marche = m_window->findChild<LibelleMarche *>(QStringLiteral("label_marche"));
    auto *stop = m_window->findChild<QPushButton *>(QStringLiteral("bouton_stop"));
    QCOMPARE(marche->text(), state);
    QCOMPARE(stop->isVisible(), state == motorRunning);
    if (state == motorRunning)
        QCOMPARE(m_window->findChild<QSpinBox *>(QStringLiteral("spin_vitesse"))->value(), 300);
    m_ui->line_commande->setFocus();
    press(Qt::Key_Escape);
    QCOMPARE(m_device->readAvailable(300), escape);
    QCOMPARE(marche->text(), motorStopped);
}

// Lost in angle mode, the motor's last setpoint stays in view: the angle box
// with the speed, and the mode, all in the held look.
void TestIhm::lossKeepsSetpointInView()
{
    QVERIFY(connectAndSettle());
    QVERIFY(activate());
    m_ui->radio_angle->click();
    m_ui->spin_vitesse->setValue(120);
    m_ui->spin_angle->setValue(90);
    m_ui->bouton_start->click();
    QCOMPARE(m_device->readUntil("$O1\r\n", 3000), QByteArray("$L1\r\n$C120\r\n$A90\r\n$O1\r\n"));

    m_device->close();
    QTRY_COMPARE(m_ui->label_etat->text(), noConnection);
    auto *angle = m_window->findChild<QSpinBox *>(QStringLiteral("spin_angle"));
    auto *speed = m_window->findChild<QSpinBox *>(QStringLiteral("spin_vitesse"));
    QVERIFY(angle->isVisible());
    QCOMPARE(angle->value(), 90);
    QCOMPARE(speed->value(), 120);
    QVERIFY(m_window->findChild<QRadioButton *>(QStringLiteral("radio_angle"))->isChecked());
    for (const char *name : {"spin_vitesse", "spin_angle", "radio_vitesse", "radio_angle"}) {
        QWidget *held = m_window->findChild<QWidget *>(QLatin1String(name));
        QVERIFY2(held->property("verrouille_en_marche").toBool(), name);
        QVERIFY2(!held->isEnabled(), name);
    }
    auto *marche = m_window->findChild<LibelleMarche *>(QStringLiteral("label_marche"));
    QVERIFY(marche->isVisible());
    QCOMPARE(marche->text(), motorMayRun);
}

// Running, stopped and may be running tell themselves apart at a glance,
// not by colour alone: the mark before the text differs in shape (seen in
// grey), and each reads at 4.5:1 or more. The alarm sits right under Stop.
void TestIhm::runStateLooks()
{
    QVERIFY(connectAndSettle());
    QVERIFY(activate());
    auto *marche = m_window->findChild<LibelleMarche *>(QStringLiteral("label_marche"));
    struct Look
    {
        QString text;
        QColor fill;
        QColor ink;
        QImage mark; // in grey
    };
    const auto lookNow = [&] {
        QTest::qWait(50);
        const QImage seen = marche->grab().toImage();
        Look l;
        l.text = marche->text();
        const QRect inner = seen.rect().adjusted(4, 4, -4, -4);
        l.fill = commonest(seen, inner);
        l.ink = farthest(seen, inner, l.fill);
        l.mark = seen.copy(QRect(10, 0, 26, seen.height())).convertToFormat(QImage::Format_Grayscale8);
        qInfo("%s: text %s on %s, %.2f:1", qPrintable(l.text), qPrintable(l.ink.name()), qPrintable(l.fill.name()),
              contrast(l.ink, l.fill));
        return l;
    };
    const Look stopped = lookNow();
    QVERIFY(startAt(120));
    const Look running = lookNow();
    m_device->close();
    QTRY_COMPARE(m_ui->label_etat->text(), noConnection);
    const Look mayRun = lookNow();

    QCOMPARE(stopped.text, motorStopped);
    QCOMPARE(running.text, motorRunning);
    QCOMPARE(mayRun.text, motorMayRun);
    for (const Look *l : {&stopped, &running, &mayRun})
        QVERIFY2(contrast(l->ink, l->fill) >= 4.5, qPrintable(l->text));
    const QList<std::pair<const Look *, const Look *>> pairs = {
        {&stopped, &running}, {&stopped, &mayRun}, {&running, &mayRun}};
    for (const auto &[a, b] : pairs) {
        QVERIFY2(distance(a->fill, b->fill) >= 60, qPrintable(a->text + QStringLiteral(" / ") + b->text));
        // Without colour: the marks' shapes, as lit or dark pixels.
        int differ = 0;
        const int h = std::min(a->mark.height(), b->mark.height());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < a->mark.width(); ++x) {
                const int inkA = std::abs(qGray(a->mark.pixel(x, y)) - qGray(a->fill.rgb())) > 60;
                const int inkB = std::abs(qGray(b->mark.pixel(x, y)) - qGray(b->fill.rgb())) > 60;
                differ += inkA != inkB;
            }
        QVERIFY2(
            differ >= 30,
            qPrintable(QStringLiteral("%1 / %2: %3 pixels of the marks differ").arg(a->text, b->text).arg(differ)));
    }

    auto *alerte = m_window->findChild<AvisAlarme *>(QStringLiteral("label_alerte"));
    auto *stop = m_window->findChild<QPushButton *>(QStringLiteral("bouton_stop"));
    QVERIFY(alerte->isVisible());
    const QRect alarm(alerte->mapTo(m_window.get(), QPoint()), alerte->size());
    const QRect stopAt(stop->mapTo(m_window.get(), QPoint()), stop->size());
    QVERIFY2(alarm.top() >= stopAt.bottom() && alarm.top() - stopAt.bottom() <= 20,
             qPrintable(QStringLiteral("alarm at %1, Stop ends at %2").arg(alarm.top()).arg(stopAt.bottom())));
    QVERIFY2(std::abs(alarm.left() - stopAt.left()) <= 4, qPrintable(QString::number(alarm.left() - stopAt.left())));
}

void TestIhm::lostLink_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("codes");

    QTest::newRow("idle") << false << "+d -d +d +d +d -e +d +d +d +d";
    QTest::newRow("running: Stop stays") << true << "-d +d +d +d +d -d +d +d +d +d";
}

void TestIhm::lostLink()
{
    QFETCH(bool, running);
    QFETCH(QString, codes);

    QVERIFY(connectAndSettle());
    // Current in the box, the port can be seen dropped from it. This second
    // connection's request goes out first: the loss is the tick's to find.
    choose(pty);
    QCOMPARE(m_device->readUntil("$DM\r\n", 5000), QByteArray("$DM\r\n"));
    if (running)
        QVERIFY(startAt(120));
    const QStringList before = paragraphs(m_ui->text_donnees_serie);
    QSignalSpy changes(m_ui->combo_ports, &QComboBox::currentTextChanged);
    ConsoleCapture capture;

    // Made before the first goes, so that the system gives it another name.
    auto next = std::make_unique<PtyDevice>();
    m_device->close();
    QTRY_COMPARE(m_ui->label_etat->text(), noConnection);
    QCOMPARE(m_ui->label_etat->styleSheet(), styleDisconnected);
    QCOMPARE(look(*m_window), expectedLook(*m_window, codes));
    QCOMPARE(m_ui->combo_ports->currentIndex(), 0);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(paragraphs(m_ui->text_donnees_serie), before + QStringList{errorEntry});
    QCOMPARE(capture.lines().size(), 1);
    QVERIFY(capture.lines().first().startsWith(readFailure));
    QCOMPARE(m_window->controleur_moteur().start(), running ? 1 : 0);
    // Why, in English, with the system's words of the console line.
    const QString tooltip = m_ui->label_etat->toolTip();
    QCOMPARE(tooltip.section(u'\n', 0, 0), lostWhileReading + capture.lines().first().mid(readFailure.size()));
    QVERIFY2(tooltip.section(u'\n', 1).startsWith(QStringLiteral("The panel closed the port.")), qPrintable(tooltip));
    QCOMPARE(statusDescription(*m_window), tooltip);
    // A Stop left in place, greyed out, says why, to a screen reader too:
    // Escape does nothing then.
    QCOMPARE(m_ui->bouton_stop->toolTip().isEmpty(), !running);
    QAccessibleInterface *stop = QAccessible::queryAccessibleInterface(m_ui->bouton_stop);
    if (running)
        QCOMPARE(stop->text(QAccessible::Description), m_ui->bouton_stop->toolTip());

    // A new device on a new port: one choice connects it. It shows its own
    // state, and the motor left on the first port stays in the alarm.
    const QString lostPort = m_device->portPath();
    m_device = std::move(next);
    QVERIFY(m_device->portPath() != lostPort);
    choose(pty);
    QCOMPARE(m_ui->label_etat->text(), connectedTo(m_device->portPath()));
    QCOMPARE(m_ui->label_etat->toolTip(), QString());
    QCOMPARE(m_ui->bouton_stop->toolTip(), QString());
    QCOMPARE(stop->text(QAccessible::Description), QStringLiteral("Stops the motor; Escape does the same"));
    QCOMPARE(look(*m_window), expectedLook(*m_window, "+e -e +e +e +e -e +e +e +e +e"));
    QCOMPARE(m_ui->label_marche->text(), motorStopped);
    QCOMPARE(m_ui->label_alerte->isVisible(), running);
    if (running)
        QCOMPARE(m_ui->label_alerte->text(), alertOnPort(lostPort));
}

// Lost while running, the link leaves a motor that may run on: the window
// says so where the operator looks, and a screen reader hears it, until a
// stop has reached the drive.
void TestIhm::alarmWhileMotorOutOfReach()
{
    // The port is known by a name that outlives the device, as a system
    // names an adapter plugged in again.
    QVERIFY(relink());
    choose(m_linkPath);
    QCOMPARE(m_device->readUntil("$DM\r\n", 5000), QByteArray("$DM\r\n"));
    QVERIFY(activate());
    QVERIFY(startAt(120));
    QVERIFY(!m_ui->label_alerte->isVisible());
    Announcements announcements(m_ui->label_alerte);
    m_ui->bouton_stop->setFocus(Qt::TabFocusReason);
    FocusSteps focusSteps;

    m_device->close();
    QTRY_COMPARE(m_ui->label_etat->text(), noConnection);
    QCOMPARE(focusSteps.names(), QStringList{"combo_ports"});
    QVERIFY(m_ui->label_alerte->isVisible());
    QCOMPARE(m_ui->label_alerte->text(), alertLinkLost);
    QCOMPARE(m_ui->label_alerte->textFormat(), Qt::PlainText);
    QAccessibleInterface *avis = QAccessible::queryAccessibleInterface(m_ui->label_alerte);
    QCOMPARE(avis->role(), QAccessible::AlertMessage);
    QCOMPARE(avis->text(QAccessible::Name), alertLinkLost);
    QCOMPARE(announcements.texts(), QStringList{alertLinkLost});
    // Seen without a scroll: inside the window, above the run controls.
    QVERIFY(m_window->rect().contains(
        QRect(m_ui->label_alerte->mapTo(m_window.get(), QPoint()), m_ui->label_alerte->size())));

    // Its port again, the motor still counts as running until Stop.
    m_device = std::make_unique<PtyDevice>();
    QVERIFY(relink());
    choose(m_linkPath);
    QVERIFY(m_device->readUntil("$DM\r\n", 5000) == "$DM\r\n");
    QCOMPARE(m_ui->label_alerte->text(), alertReconnected);
    QVERIFY(m_ui->label_alerte->isVisible());
    QCOMPARE(announcements.texts(), (QStringList{alertLinkLost, alertReconnected}));
    m_ui->bouton_stop->click();
    QCOMPARE(m_device->readUntil("$O0\r\n", 3000), QByteArray("$O0\r\n"));
    QVERIFY(!m_ui->label_alerte->isVisible());
    QCOMPARE(m_window->controleur_moteur().start(), 0);

    // Lost while idle: nothing runs, no alarm.
    m_device->close();
    QTRY_COMPARE(m_ui->label_etat->text(), noConnection);
    QVERIFY(!m_ui->label_alerte->isVisible());
}

// A start and a stop are heard wherever the focus is, and seen beside the
// status.
void TestIhm::runStateAnnounced()
{
    QVERIFY(!m_ui->label_marche->isVisible());
    QVERIFY(activate());
    QVERIFY(!m_ui->label_marche->isVisible());
    QVERIFY(connectAndSettle());
    QVERIFY(m_ui->label_marche->isVisible());
    QCOMPARE(m_ui->label_marche->text(), motorStopped);

    Announcements announcements(m_ui->label_marche);
    QVERIFY(startAt(120));
    QCOMPARE(m_ui->label_marche->text(), motorRunning);
    m_ui->line_commande->setFocus();
    press(Qt::Key_Escape);
    QCOMPARE(m_device->readUntil("$O0\r\n", 3000), QByteArray("$O0\r\n"));
    QCOMPARE(m_ui->label_marche->text(), motorStopped);
    QCOMPARE(announcements.texts(), (QStringList{motorRunning, motorStopped}));
    QCOMPARE(QAccessible::queryAccessibleInterface(m_ui->label_marche)->text(QAccessible::Name), motorStopped);
}

void TestIhm::keysAfterStop_data()
{
    QTest::addColumn<bool>("angleMode");
    QTest::addColumn<QList<Qt::Key>>("keys"); // pressed on Start, wherever the focus goes
    QTest::addColumn<QString>("focusAfter");

    // Space starts, and a second Space, 120 ms later, stops: the third and
    // fourth of a panic must not start it again.
    QTest::newRow("Space on Start, then Space Space Space")
        << false << QList<Qt::Key>{Qt::Key_Space, Qt::Key_Space, Qt::Key_Space, Qt::Key_Space} << "spin_vitesse";
    QTest::newRow("Space, then Escape, then Space")
        << false << QList<Qt::Key>{Qt::Key_Space, Qt::Key_Escape, Qt::Key_Space} << "spin_vitesse";
    QTest::newRow("Space, then Escape, then Enter")
        << false << QList<Qt::Key>{Qt::Key_Space, Qt::Key_Escape, Qt::Key_Return} << "spin_vitesse";
    QTest::newRow("angle mode: Space Space Space")
        << true << QList<Qt::Key>{Qt::Key_Space, Qt::Key_Space, Qt::Key_Space} << "spin_angle";
}

// A stop control never starts anything: after a Stop by the keyboard, the
// keys that follow in the same gesture send nothing, while a deliberate
// Start is still two keys away: Tab, Space.
void TestIhm::keysAfterStop()
{
    QFETCH(bool, angleMode);
    QFETCH(QList<Qt::Key>, keys);
    QFETCH(QString, focusAfter);

    QVERIFY(connectAndSettle());
    QVERIFY(activate());
    if (angleMode)
        m_ui->radio_angle->click();
    m_ui->spin_vitesse->setValue(120);
    m_ui->spin_angle->setValue(90);
    const QByteArray start =
        angleMode ? QByteArray("$L1\r\n$C120\r\n$A90\r\n$O1\r\n") : QByteArray("$L1\r\n$C120\r\n$O1\r\n");
    m_ui->bouton_start->setFocus();

    for (const Qt::Key key : keys) {
        press(key);
        QTest::qWait(120);
    }
    QCOMPARE(m_device->readUntil(start + "$O0\r\n", 3000), start + "$O0\r\n");
    QCOMPARE(m_device->readAvailable(300), QByteArray());
    QCOMPARE(m_window->controleur_moteur().start(), 0);
    QCOMPARE(QApplication::focusWidget()->objectName(), focusAfter);
    QVERIFY(m_ui->bouton_start->isVisible());

    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_ui->bouton_start);
    press(Qt::Key_Space);
    QCOMPARE(m_device->readUntil(start, 3000), start);
    QCOMPARE(m_window->controleur_moteur().start(), 1);
}

void TestIhm::escapeStops_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("focus"); // a control's name, or "popup": the port list open
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("focusAfter");
    // A Space then, meant for the control that has the focus, sends nothing.
    QTest::addColumn<bool>("space");

    QTest::newRow("running, on Stop") << true << "bouton_stop" << QByteArray("$O0\r\n") << "spin_vitesse" << true;
    QTest::newRow("running, on Index") << true << "bouton_index" << QByteArray("$O0\r\n") << "spin_vitesse" << true;
    QTest::newRow("running, in the command line")
        << true << "line_commande" << QByteArray("$O0\r\n") << "line_commande" << true;
    QTest::newRow("running, on Erased") << true << "bouton_clear" << QByteArray("$O0\r\n") << "bouton_clear" << true;
    QTest::newRow("running, on the direction toggle")
        << true << "bouton_rotation" << QByteArray("$O0\r\n") << "bouton_rotation" << false;
    QTest::newRow("running, on the port box")
        << true << "combo_ports" << QByteArray("$O0\r\n") << "combo_ports" << false;
    QTest::newRow("running, port list open") << true << "popup" << QByteArray() << "combo_ports" << false;
    // Whatever the panel believes, a port is open: the Stop key stops.
    QTest::newRow("idle") << false << "line_commande" << QByteArray("$O0\r\n") << "line_commande" << true;
    QTest::newRow("idle, on Start") << false << "bouton_start" << QByteArray("$O0\r\n") << "spin_vitesse" << true;
}

void TestIhm::escapeStops()
{
    QFETCH(bool, running);
    QFETCH(QString, focus);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, focusAfter);
    QFETCH(bool, space);

    QVERIFY(connectAndSettle());
    QVERIFY(activate());
    if (running)
        QVERIFY(startAt(120));
    if (focus == QStringLiteral("popup")) {
        m_ui->combo_ports->setFocus();
        m_ui->combo_ports->showPopup();
        QTRY_VERIFY(QApplication::activePopupWidget());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
    } else {
        m_window->findChild<QWidget *>(focus)->setFocus();
        press(Qt::Key_Escape);
    }

    QCOMPARE(m_device->readAvailable(300), bytes);
    QCOMPARE(m_ui->bouton_stop->isVisible(), running && bytes.isEmpty());
    QCOMPARE(m_ui->bouton_start->isVisible(), !running || !bytes.isEmpty());
    // After a Stop the focus leaves the run buttons for the setpoint box.
    QCOMPARE(QApplication::focusWidget()->objectName(), focusAfter);
    if (space) {
        press(Qt::Key_Space);
        QCOMPARE(m_device->readAvailable(300), QByteArray());
        QCOMPARE(m_window->controleur_moteur().start(), 0);
    }
}

void TestIhm::commandHistory()
{
    QVERIFY(connectAndSettle());
    QVERIFY(activate());
    m_ui->line_commande->setFocus();
    press(Qt::Key_Up); // nothing sent yet: nothing to recall
    QCOMPARE(m_ui->line_commande->text(), QStringLiteral("$"));

    for (const char *command : {"$A1", "$B2", "$B2", "$C3"})
        sendCommand(QString::fromLatin1(command));
    QCOMPARE(m_device->readUntil("$C3\r\n", 3000), QByteArray("$A1\r\n$B2\r\n$B2\r\n$C3\r\n"));
    QTest::keyClicks(m_ui->line_commande, QStringLiteral("dra"));

    const QList<std::pair<Qt::Key, QString>> walk = {
        {Qt::Key_Up, "$C3"},   {Qt::Key_Up, "$B2"},   {Qt::Key_Up, "$A1"},    {Qt::Key_Up, "$A1"},
        {Qt::Key_Down, "$B2"}, {Qt::Key_Down, "$C3"}, {Qt::Key_Down, "$dra"}, {Qt::Key_Down, "$dra"},
    };
    for (const auto &[key, text] : walk) {
        press(key);
        QCOMPARE(m_ui->line_commande->text(), text);
    }
    // A recalled command goes out like a typed one.
    press(Qt::Key_Up);
    press(Qt::Key_Return);
    QCOMPARE(m_device->readUntil("$C3\r\n", 3000), QByteArray("$C3\r\n"));
    QCOMPARE(m_ui->line_commande->text(), QStringLiteral("$"));
    press(Qt::Key_Up);
    QCOMPARE(m_ui->line_commande->text(), QStringLiteral("$C3"));
}

void TestIhm::commandHistoryBound()
{
    QVERIFY(connectAndSettle());
    for (int i = 0; i < 105; ++i)
        sendCommand(QStringLiteral("$Q%1").arg(i));
    const std::deque<QString> &kept = m_ui->historique_commandes->commandes();
    QCOMPARE(int(kept.size()), HistoriqueCommandes::taille_max);
    QCOMPARE(kept.front(), QStringLiteral("$Q104"));
    QCOMPARE(kept.back(), QStringLiteral("$Q5"));
}

void TestIhm::accessibleNames_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");

    QTest::newRow("direction") << "bouton_rotation"
                               << "Direction";
    QTest::newRow("speed mode") << "radio_vitesse"
                                << "Speed Mode";
    QTest::newRow("angle mode") << "radio_angle"
                                << "Angle Mode";
    QTest::newRow("speed") << "spin_vitesse"
                           << "Speed";
    QTest::newRow("angle") << "spin_angle"
                           << "Angle";
    QTest::newRow("start") << "bouton_start"
                           << "Start";
    QTest::newRow("stop") << "bouton_stop"
                          << "Stop";
    QTest::newRow("index") << "bouton_index"
                           << "Index";
    QTest::newRow("monitor") << "text_donnees_serie"
                             << "Serial monitor";
    QTest::newRow("command line") << "line_commande"
                                  << "Command";
    QTest::newRow("send") << "bouton_envoyer"
                          << "Send";
    QTest::newRow("erased") << "bouton_clear"
                            << "Erased";
    QTest::newRow("status") << "label_etat"
                            << "No connection";
}

void TestIhm::accessibleNames()
{
    QFETCH(QString, control);
    QFETCH(QString, name);

    auto *widget = m_window->findChild<QWidget *>(control);
    QVERIFY(widget);
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(spoken);
    QCOMPARE(spoken->text(QAccessible::Name), name);

    // On Linux a combo box is named by its current entry, as screen readers
    // expect there; elsewhere by its name.
    QCOMPARE(m_ui->combo_ports->accessibleName(), QStringLiteral("Port"));
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(m_window.get());
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("KVR HMI"));
}

void TestIhm::directionSpokenWithToggle()
{
    QVERIFY(connectAndSettle());
    QAccessibleInterface *toggle = QAccessible::queryAccessibleInterface(m_ui->bouton_rotation);
    QCOMPARE(toggle->text(QAccessible::Description), QStringLiteral("Counterclockwise"));
    QVERIFY(toggle->state().checkable && !toggle->state().checked);
    QTest::mouseClick(m_ui->bouton_rotation, Qt::LeftButton);
    QCOMPARE(toggle->text(QAccessible::Description), QStringLiteral("Clockwise"));
    QVERIFY(toggle->state().checked);
}

void TestIhm::connectionChangeAnnounced()
{
    // Offscreen, no assistive technology listens, so the events themselves
    // cannot be seen here; what they announce can.
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(m_ui->combo_ports);
    QCOMPARE(box->text(QAccessible::Description), noConnection);
    choose(pty);
    QCOMPARE(box->text(QAccessible::Description), connectedTo(m_device->portPath()));
    m_device->close();
    QTRY_COMPARE(box->text(QAccessible::Description), noConnection);

    // The status is tied to the box it reports on.
    QCOMPARE(m_ui->label_etat->buddy(), m_ui->combo_ports);
    const auto labels = box->relations(QAccessible::Label);
    QVERIFY(std::any_of(labels.cbegin(), labels.cend(),
                        [&](const auto &relation) { return relation.first->object() == m_ui->label_etat; }));
}

void TestIhm::smallScreenReachesEveryControl_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("scrolls");

    QTest::newRow("panel PC 1024 x 600") << QSize(1024, 600) << true;
    QTest::newRow("1366 x 768 at 150 %: 911 x 512") << QSize(911, 512) << true;
    QTest::newRow("1600 x 900: fits") << QSize(1600, 900) << false;
}

void TestIhm::smallScreenReachesEveryControl()
{
    QFETCH(QSize, size);
    QFETCH(bool, scrolls);

    QVERIFY(connectAndSettle());
    m_window->showNormal();
    m_window->resize(size);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_COMPARE(m_window->size(), size);
    // The scroll area lays itself out again once the resize has settled.
    QScrollArea *area = m_ui->zone_defilement;
    QTRY_COMPARE(area->viewport()->size().expandedTo(area->widget()->size()), area->widget()->size());
    QTest::qWait(50);

    const bool barShown = area->horizontalScrollBar()->isVisible() || area->verticalScrollBar()->isVisible();
    QCOMPARE(barShown, scrolls);
    if (!scrolls)
        QCOMPARE(area->widget()->geometry(), QRect(QPoint(0, 0), size));

    const QRect visible = area->viewport()->rect();
    for (QWidget *control :
         QList<QWidget *>{m_ui->combo_ports, m_ui->bouton_rotation, m_ui->radio_vitesse, m_ui->radio_angle,
                          m_ui->spin_vitesse, m_ui->spin_angle, m_ui->bouton_start, m_ui->bouton_index,
                          m_ui->text_donnees_serie, m_ui->line_commande, m_ui->bouton_envoyer, m_ui->bouton_clear}) {
        // Scrolled as far as it takes to bring the control's far corner in.
        const QRect inContent(control->mapTo(area->widget(), QPoint(0, 0)), control->size());
        area->horizontalScrollBar()->setValue(inContent.right() + 1 - visible.width());
        area->verticalScrollBar()->setValue(inContent.bottom() + 1 - visible.height());
        const QRect at(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
        QVERIFY2(visible.contains(at), qPrintable(control->objectName()));
    }
    // The background still covers the whole window, behind everything.
    QCOMPARE(m_ui->background_label->geometry(), m_window->rect());
}

void TestIhm::smallScreenNeverScrollsSideways_data()
{
    QTest::addColumn<QSize>("size");

    QTest::newRow("panel PC 1024 x 600") << QSize(1024, 600);
    QTest::newRow("1024 x 768") << QSize(1024, 768);
    QTest::newRow("1920 x 1080 at 200 %: 960 x 540") << QSize(960, 540);
    QTest::newRow("1366 x 768 at 150 %: 911 x 512") << QSize(911, 512);
}

// On the small screens, the layout flows: every control, the monitor with
// its own scroll bar included, stays in view across, and Tab from Send to
// Erased scrolls nothing sideways.
void TestIhm::smallScreenNeverScrollsSideways()
{
    QFETCH(QSize, size);

    QVERIFY(connectAndSettle());
    for (int i = 0; i < 40; ++i)
        QVERIFY(reply("line " + QByteArray::number(i)));
    m_window->showNormal();
    m_window->resize(size);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_COMPARE(m_window->size(), size);
    auto *area = m_window->findChild<QScrollArea *>(QStringLiteral("zone_defilement"));
    QVERIFY(area);
    QTRY_COMPARE(area->viewport()->size().expandedTo(area->widget()->size()), area->widget()->size());
    QTest::qWait(50);

    QCOMPARE(area->horizontalScrollBar()->maximum(), 0);
    auto *monitor = m_window->findChild<QTextEdit *>(QStringLiteral("text_donnees_serie"));
    QVERIFY(monitor && monitor->verticalScrollBar()->isVisible());
    const int across = area->viewport()->width();
    QList<QWidget *> controls{monitor->verticalScrollBar()};
    for (const char *name : {"combo_ports", "label_etat", "bouton_rotation_widget", "radio_vitesse", "radio_angle",
                             "spin_vitesse", "spin_angle", "bouton_start", "bouton_index", "label_donnees",
                             "text_donnees_serie", "line_commande", "bouton_envoyer", "bouton_clear", "logo_label"})
        controls.append(m_window->findChild<QWidget *>(QString::fromLatin1(name)));
    for (QWidget *control : std::as_const(controls)) {
        QVERIFY(control);
        const int left = control->mapTo(area->viewport(), QPoint(0, 0)).x();
        QVERIFY2(left >= 0 && left + control->width() <= across, qPrintable(QStringLiteral("%1 from %2 to %3 of %4")
                                                                                .arg(control->objectName())
                                                                                .arg(left)
                                                                                .arg(left + control->width())
                                                                                .arg(across)));
    }

    auto *send = m_window->findChild<QWidget *>(QStringLiteral("bouton_envoyer"));
    auto *erased = m_window->findChild<QWidget *>(QStringLiteral("bouton_clear"));
    QVERIFY(send && erased);
    send->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(send->hasFocus());
    press(Qt::Key_Tab);
    QTRY_VERIFY(erased->hasFocus());
    QCOMPARE(area->horizontalScrollBar()->value(), 0);
    const QRect at(erased->mapTo(area->viewport(), QPoint(0, 0)), erased->size());
    QVERIFY2(area->viewport()->rect().contains(at), qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
}

namespace {

// How the keyboard reaches a control in the focus ring tests.
enum class Reach {
    BacktabThenTab, // from the control, Shift+Tab to the one before, and Tab back
    TabThenBacktab, // from the control, Tab to the one after, and Shift+Tab back
    Down,           // Down from the mode button above it
    Up,             // Up from the mode button below it
};

// The band where the ring is drawn: the control's top and left edges,
// clear of the corners and of its outermost line of pixels.
QList<QPoint> ringBand(const QWidget *w)
{
    QList<QPoint> points;
    for (int y = 1; y <= 3; ++y)
        for (int x = w->width() / 3; x < w->width() * 2 / 3; ++x)
            points.append({x, y});
    for (int x = 1; x <= 3; ++x)
        for (int y = w->height() / 3; y < w->height() * 2 / 3; ++y)
            points.append({x, y});
    return points;
}

bool sameBand(const QWidget *w, const QImage &a, const QImage &b)
{
    // Comparing the band alone leaves out the inside of the control, where a text cursor or a
    // pressed look may differ. The points are widget coordinates used as image pixels, which holds
    // at a device pixel ratio of 1.
    const QList<QPoint> band = ringBand(w);
    return std::all_of(band.begin(), band.end(), [&](QPoint p) { return a.pixel(p) == b.pixel(p); });
}

} // namespace

// Lets Reach be stored in a QVariant, which the column and QFETCH use. The macro has to stand at
// global scope, after the enum and before its first use.
Q_DECLARE_METATYPE(Reach)

void TestIhm::keyboardFocusRing_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("angleMode");
    QTest::addColumn<Reach>("reach");
    QTest::addColumn<QColor>("inner"); // the ring's inner band

    const QColor onDark(Qt::white);
    const QColor onLight(Qt::black);
    QTest::newRow("port box") << "combo_ports" << false << false << Reach::BacktabThenTab << onLight;
    QTest::newRow("direction toggle") << "bouton_rotation" << false << false << Reach::BacktabThenTab << onDark;
    // Angle mode is chosen beforehand because the arrow keys move between the two mode buttons:
    // the test starts on the lower one and goes Up. The next row does the reverse.
    QTest::newRow("Speed Mode") << "radio_vitesse" << false << true << Reach::Up << onDark;
    QTest::newRow("Angle Mode") << "radio_angle" << false << false << Reach::Down << onDark;
    QTest::newRow("speed") << "spin_vitesse" << false << false << Reach::BacktabThenTab << onLight;
    QTest::newRow("angle") << "spin_angle" << false << true << Reach::BacktabThenTab << onLight;
    QTest::newRow("Start") << "bouton_start" << false << false << Reach::BacktabThenTab << onDark;
    // Stop is visible only while the motor runs, so this row starts it.
    QTest::newRow("Stop") << "bouton_stop" << true << false << Reach::TabThenBacktab << onDark;
    QTest::newRow("Index") << "bouton_index" << false << false << Reach::TabThenBacktab << onDark;
    QTest::newRow("monitor") << "text_donnees_serie" << false << false << Reach::BacktabThenTab << onLight;
    QTest::newRow("command line") << "line_commande" << false << false << Reach::BacktabThenTab << onDark;
    QTest::newRow("Send") << "bouton_envoyer" << false << false << Reach::BacktabThenTab << onDark;
    QTest::newRow("Erased") << "bouton_clear" << false << false << Reach::TabThenBacktab << onDark;
}

// Reached by the keyboard, a control shows a ring over its edge, black
// outside; focused by the mouse, it keeps its own look. Either way it keeps
// its place and size.
void TestIhm::keyboardFocusRing()
{
    QFETCH(QString, control);
    QFETCH(bool, running);
    QFETCH(bool, angleMode);
    QFETCH(Reach, reach);
    QFETCH(QColor, inner);

    QVERIFY(connectAndSettle());
    QVERIFY(activate());
    if (angleMode)
        m_ui->radio_angle->click();
    if (running)
        QVERIFY(startAt(120));
    auto *focus = m_window->findChild<FocusClavier *>();
    QVERIFY(focus);
    auto *w = m_window->findChild<QWidget *>(control);
    QVERIFY(w && w->isVisible() && w->isEnabled());
    const auto focused = [w] {
        return QApplication::focusWidget() == w || w->isAncestorOf(QApplication::focusWidget());
    };

    m_window->setFocus(Qt::OtherFocusReason);
    const QRect geometry = w->geometry();
    const QImage unfocused = w->grab().toImage();

    // By the keyboard.
    switch (reach) {
    case Reach::BacktabThenTab:
    case Reach::TabThenBacktab: {
        const bool back = reach == Reach::BacktabThenTab;
        w->setFocus(Qt::MouseFocusReason);
        press(back ? Qt::Key_Backtab : Qt::Key_Tab);
        QVERIFY(!focused());
        press(back ? Qt::Key_Tab : Qt::Key_Backtab);
        break;
    }
    case Reach::Down:
        m_ui->radio_vitesse->setFocus(Qt::MouseFocusReason);
        press(Qt::Key_Down);
        break;
    case Reach::Up:
        m_ui->radio_angle->setFocus(Qt::MouseFocusReason);
        press(Qt::Key_Up);
        break;
    }
    QVERIFY(focused());
    QCOMPARE(focus->controle_marque(), w);
    const QImage byKeyboard = w->grab().toImage();
    const QPoint top(w->width() / 2, 1);
    const QPoint innerBand(w->width() / 2, 3);
    QCOMPARE(byKeyboard.pixelColor(top), QColor(Qt::black));
    QCOMPARE(byKeyboard.pixelColor(innerBand), inner);
    QVERIFY(!sameBand(w, byKeyboard, unfocused));
    QCOMPARE(w->geometry(), geometry);

    // By the mouse, from elsewhere: pressed, and released off the control so
    // that nothing is clicked.
    m_window->setFocus(Qt::OtherFocusReason);
    QCOMPARE(focus->controle_marque(), nullptr);
    // Through the window, as the operator's clicks come.
    QWindow *window = m_window->windowHandle();
    QTest::mousePress(window, Qt::LeftButton, {}, w->mapTo(m_window.get(), QPoint(w->width() / 2, w->height() / 2)));
    QTest::mouseRelease(window, Qt::LeftButton, {}, w->mapTo(m_window.get(), QPoint(-20, -20)));
    if (control == QStringLiteral("combo_ports"))
        m_ui->combo_ports->hidePopup();
    QTRY_VERIFY(focused());
    QCOMPARE(focus->controle_marque(), nullptr);
    QVERIFY(sameBand(w, w->grab().toImage(), unfocused));
    QCOMPARE(w->geometry(), geometry);
}

void TestIhm::focusHandOver_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("byKeyboard"); // Space or Escape; otherwise a click
    QTest::addColumn<QString>("next");

    QTest::newRow("Space on Start") << false << true << "bouton_stop";
    QTest::newRow("click on Start") << false << false << "bouton_stop";
    QTest::newRow("Escape while running") << true << true << "spin_vitesse";
    QTest::newRow("click on Stop") << true << false << "spin_vitesse";
}

// Start and Stop hand the focus to each other: the ring follows when the
// operator is on the keys, and does not appear for a click, whatever came
// before.
void TestIhm::focusHandOver()
{
    QFETCH(bool, running);
    QFETCH(bool, byKeyboard);
    QFETCH(QString, next);

    QVERIFY(connectAndSettle());
    QVERIFY(activate());
    if (running)
        QVERIFY(startAt(120));
    auto *focus = m_window->findChild<FocusClavier *>();
    QPushButton *button = running ? m_ui->bouton_stop : m_ui->bouton_start;
    // The other way of reaching the button first.
    if (byKeyboard) {
        QTest::mouseClick(m_ui->bouton_clear, Qt::LeftButton);
        button->setFocus(Qt::OtherFocusReason);
        QCOMPARE(focus->controle_marque(), nullptr);
    } else {
        m_window->setFocus(Qt::OtherFocusReason);
        button->setFocus(Qt::TabFocusReason);
        QCOMPARE(focus->controle_marque(), button);
    }

    FocusSteps focusSteps;
    // Through the window, as the operator's clicks come: a ring shown over
    // the button must not take the click.
    if (!byKeyboard)
        QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {},
                          button->mapTo(m_window.get(), button->rect().center()));
    else if (running)
        press(Qt::Key_Escape);
    else
        press(Qt::Key_Space);

    auto *after = m_window->findChild<QWidget *>(next);
    QTRY_COMPARE(QApplication::focusWidget(), after);
    // Straight there: a screen reader reads out no control on the way.
    QCOMPARE(focusSteps.names(), QStringList{next});
    QCOMPARE(focus->controle_marque(), byKeyboard ? after : nullptr);
    const auto *ring = button->findChild<AnneauFocus *>();
    QVERIFY(!ring || ring->isHidden());
}

void TestIhm::ringOnPortBox_data()
{
    QTest::addColumn<QString>("opened"); // "": the list is not opened
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("ring");

    QTest::newRow("as the window opens") << ""
                                         << "" << true;
    QTest::newRow("Space, End, Return") << "key"
                                        << "key" << true;
    QTest::newRow("opened by the mouse, End, Return") << "mouse"
                                                      << "key" << true;
    QTest::newRow("opened and chosen by the mouse") << "mouse"
                                                    << "mouse" << false;
}

// The port box has the focus as the window opens, and gets it back when its
// list closes on a choice: the ring shows it unless the mouse made the choice.
void TestIhm::ringOnPortBox()
{
    QFETCH(QString, opened);
    QFETCH(QString, chosen);
    QFETCH(bool, ring);

    // Listed as the window opens: the keys open the list, which only a press
    // refreshes.
    openWindowOffering({DescriptionPort(m_device->portPath(), QStringLiteral("the drive"))});
    QVERIFY(activate());
    QComboBox *ports = m_ui->combo_ports;
    QTRY_COMPARE(QApplication::focusWidget(), ports);
    auto *focus = m_window->findChild<FocusClavier *>();
    QVERIFY(focus);

    QAbstractItemView *list = ports->view();
    if (opened == QStringLiteral("key"))
        press(Qt::Key_Space);
    else if (opened == QStringLiteral("mouse"))
        QTest::mousePress(m_window->windowHandle(), Qt::LeftButton, {},
                          ports->mapTo(m_window.get(), ports->rect().center()));
    if (!opened.isEmpty()) {
        QTRY_VERIFY(list->isVisible());
        // The drive's port comes last.
        if (chosen == QStringLiteral("key")) {
            press(Qt::Key_End);
            press(Qt::Key_Return);
        } else {
            // Dragged down to the entry and released there.
            QWindow *popup = list->window()->windowHandle();
            const QModelIndex last = list->model()->index(ports->count() - 1, 0);
            const QPoint at = list->viewport()->mapTo(list->window(), list->visualRect(last).center());
            QTest::mouseMove(popup, at);
            QTest::mouseRelease(popup, Qt::LeftButton, {}, at);
        }
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(ports->currentText(), m_device->portPath());
        QVERIFY(m_window->lien().est_connecte());
    }

    QTRY_COMPARE(QApplication::focusWidget(), ports);
    QCOMPARE(focus->controle_marque(), ring ? ports : nullptr);
    const auto *anneau = ports->findChild<AnneauFocus *>();
    QCOMPARE(anneau && anneau->isVisible(), ring);
    const QColor edge = ports->grab().toImage().pixelColor(ports->width() / 2, 1);
    QVERIFY2((edge == QColor(Qt::black)) == ring, qPrintable(edge.name()));
}

void TestIhm::pasteGivesWay_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("reason"); // of the monitor's notice

    QTest::newRow("Escape while running") << true << "escape"
                                          << "Stop";
    QTest::newRow("Stop clicked") << true << "stop"
                                  << "Stop";
    // The paste may have started the motor without the panel knowing.
    QTest::newRow("Escape while idle") << false << "escape"
                                       << "Stop";
    QTest::newRow("another port chosen") << false << "port"
                                         << "Port changed";
    QTest::newRow("the device vanishes") << false << "vanish"
                                         << "Link lost";
}

// A paste's commands go out while the window keeps handling its keys and
// buttons: Stop sends "$O0" at once, ahead of the rest of the paste, which is
// dropped, and so does whatever else ends the paste's link.
void TestIhm::pasteGivesWay()
{
    QFETCH(bool, running);
    QFETCH(QString, event);
    QFETCH(QString, reason);

    QVERIFY(connectAndSettle());
    QVERIFY(activate());
    if (running)
        QVERIFY(startAt(120));
    const int total = 4096;
    QStringList pasted;
    for (int i = 0; i < total; ++i)
        pasted.append(QStringLiteral("$Z%1").arg(10000 + i));
    m_ui->text_donnees_serie->clear();
    QGuiApplication::clipboard()->setText(pasted.join(u'\n'));
    m_ui->line_commande->selectAll();
    m_ui->line_commande->setFocus();
    QTest::keySequence(m_ui->line_commande, QKeySequence::Paste);
    QCOMPARE(m_ui->line_commande->text().size(), longueur_max_ligne_commande);
    press(Qt::Key_Return);
    QCOMPARE(m_ui->line_commande->text(), QStringLiteral("$"));

    // The event comes while the paste is going out.
    QByteArray received = m_device->readUntil("$Z10000\r\n", 3000);
    QVERIFY(received.startsWith("$Z10000\r\n"));
    const bool stops = reason == QStringLiteral("Stop");
    if (event == QStringLiteral("escape"))
        press(Qt::Key_Escape);
    else if (event == QStringLiteral("stop"))
        m_ui->bouton_stop->click();
    else if (event == QStringLiteral("port"))
        choose(missingPort);
    else
        m_device->close();
    const QString notice = reason + QStringLiteral(": %1 pasted commands not sent");
    QTRY_VERIFY(lastParagraph(m_ui->text_donnees_serie).startsWith(reason + u':'));

    // The monitor: one TX entry for each pasted command that went out, in
    // order, then what stopped the rest, and how many of them were dropped.
    QStringList monitor = paragraphs(m_ui->text_donnees_serie);
    qsizetype sent = 0;
    while (sent < monitor.size() && monitor[sent] == QStringLiteral("TX: ") + pasted.value(sent))
        ++sent;
    QVERIFY2(sent > 0 && sent < total, qPrintable(QString::number(sent)));
    QStringList after =
        stops ? QStringList{QStringLiteral("TX: $O0")} : QStringList{QStringLiteral("Erreur: Port série non connecté")};
    after.append(notice.arg(total - sent));
    // A port choice that fails shows no error: the status tells.
    if (event == QStringLiteral("port"))
        after.removeFirst();
    QCOMPARE(monitor.mid(sent), after);

    if (stops) {
        // The device: the pasted commands that went out, complete and in
        // order, then "$O0", and nothing of the paste after it.
        received += m_device->readUntil("$O0\r\n", 3000);
        received += m_device->readAvailable(300);
        QCOMPARE(received,
                 (pasted.mid(0, sent).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n$O0\r\n")).toLatin1());
        QVERIFY(m_ui->bouton_start->isVisible());
        QCOMPARE(m_window->controleur_moteur().start(), 0);
    }
}

QTEST_MAIN(TestIhm)
#include "tst_ihm.moc"
