// kvr-screenshot: the real panel against a simulated KVR-75, identified and
// running in angle mode, saved as a PNG. Meant for QT_QPA_PLATFORM=offscreen.
#include "ecu_sim.h"
#include "ihm.h"
#include "port_choice.h"
#include "widgets.h"
#include "window_controls.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringList>
#include <QTextDocument>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Builds the panel window in this process, connects it to an EcuSim over a pseudo-terminal, works
// its controls and grabs the widget into a PNG. The steps in main depend on their order:
// arguments, data directory and fonts, window, simulator, identification, run commands, state
// reports, then the picture. Waiting goes through wait_for, which keeps the window's event loop
// turning. The exit status is 0 for a saved picture or --help, 1 after fail() and 2 when the usage
// text goes to standard error.
const char usage[] = R"(Usage: kvr-screenshot OUTPUT.png [--width W] [--height H] [--state STATE]

Opens the panel against a simulated KVR-75, runs the motor in angle mode and
saves a picture of the window (default 1600x900). STATE chooses what the
picture shows:
  running        the motor running in angle mode (default)
  disconnected   the panel as it opens, before a port is chosen
  lost           running, then the controller vanishes: the link is lost
)";

constexpr int state_lines_wanted = 3;
// The window polls the port every 200 ms.
constexpr int settle_ms = 600;

// Returns the exit status 1, so that main can report and leave in one statement.
int fail(const QString &message)
{
    std::fprintf(stderr, "kvr-screenshot: %s\n", qPrintable(message));
    return 1;
}

// Tests the condition before the deadline, so one that already holds succeeds at once. Processing
// events between tests is what lets the window's timers and repaints run; a plain sleep would
// freeze the panel being waited for.
bool wait_for(const std::function<bool()> &done, int timeout_ms)
{
    QDeadlineTimer deadline(timeout_ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void run_events_for(int ms)
{
    // The condition never holds, so this runs to the deadline and the false result is expected.
    wait_for([] { return false; }, ms);
}

int state_lines_shown(const WindowControls &controls)
{
    return controls.text_donnees_serie->toPlainText().count(QLatin1String("RX: STATE"));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);

    QString output;
    int width = 1600;
    int height = 900;
    QString state = QStringLiteral("running");
    // Taken from Qt rather than argv: QApplication has already removed the options it handles
    // itself, such as -platform.
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--help")) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == QLatin1String("--width") || arg == QLatin1String("--height")) {
            bool ok = false;
            // A missing value leaves `ok` false, so a trailing --width gets the same message as
            // "--width abc" or "--width 150".
            const int value = i + 1 < args.size() ? args.at(++i).toInt(&ok) : 0;
            if (!ok || value < 200)
                return fail(arg + QStringLiteral(" needs a size in pixels (200 or more)"));
            (arg == QLatin1String("--width") ? width : height) = value;
        } else if (arg == QLatin1String("--state") && i + 1 < args.size()) {
            state = args.at(++i);
            if (state != QLatin1String("running") && state != QLatin1String("disconnected") &&
                state != QLatin1String("lost"))
                return fail(QStringLiteral("unknown state ") + state);
        } else if (output.isEmpty() && !arg.startsWith(u'-')) {
            // Made absolute before the working directory moves to the data directory; a relative
            // "shot.png" would otherwise end up there.
            output = QDir(QDir::currentPath()).absoluteFilePath(arg);
        } else {
            // Reached by an unknown option, a second output name, or --state with nothing after
            // it.
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (output.isEmpty()) {
        std::fputs(usage, stderr);
        return 2;
    }

    // Same start-up as the program: data directory, fonts, style sheet.
    if (!QDir::setCurrent(QStringLiteral(KVR_DATA_DIR)))
        return fail(QStringLiteral("no data directory at " KVR_DATA_DIR));
    for (const char *font : {"fonts/Raleway-VariableFont_wght.ttf", "fonts/futur.ttf"}) {
        if (QFontDatabase::addApplicationFont(resource_path(QLatin1String(font))) == -1)
            return fail(QStringLiteral("cannot load %1 from " KVR_DATA_DIR).arg(QLatin1String(font)));
    }
    application.setStyleSheet(QStringLiteral("* { font-family: 'Consolas', sans-serif; }"));

    auto window = std::make_unique<MonIHM>(QStringLiteral("app_icon_kvr30.ico"));
    // Offscreen windows cannot be maximised to a chosen size.
    window->showNormal();
    window->resize(width, height);
    const WindowControls controls(*window);

    // Gives back main's exit status. The format is fixed to PNG, whatever suffix the output name
    // has.
    const auto save = [&](QWidget &shown) {
        const QPixmap picture = shown.grab();
        if (!picture.save(output, "PNG"))
            return fail(QStringLiteral("cannot write ") + output);
        std::printf("%s: %dx%d\n", qPrintable(output), picture.width(), picture.height());
        return 0;
    };
    // Leaves before any simulator exists; 600 ms of events spans about three port polls.
    if (state == QLatin1String("disconnected")) {
        run_events_for(settle_ms);
        return save(*window);
    }

    auto sim = std::make_unique<EcuSim>(QStringLiteral("KVR-75"));
    if (!sim->isValid())
        return fail(QStringLiteral("cannot open a pseudo-terminal for the simulated controller"));

    // Picked in the list as an operator would.
    const QString port = sim->portPath();
    choosePort(*window, port);
    // The window opens with the KVR-30 icon, so this exact title shows that the simulated model
    // was recognised.
    const QString title = QStringLiteral("KVR HMI - KVR-75");
    if (!wait_for([&] { return window->windowTitle() == title; }, 5000))
        return fail(
            QStringLiteral("the controller on %1 was never identified (title: %2)").arg(port, window->windowTitle()));

    // click() does nothing on a disabled button; a run that fails to start this way is caught by
    // the visibility check below.
    controls.radio_angle->click();
    controls.spin_vitesse->setValue(200);
    controls.spin_angle->setValue(90);
    controls.bouton_rotation->click();
    controls.bouton_start->click();
    run_events_for(settle_ms);

    controls.line_commande->setText(QStringLiteral("$DM"));
    controls.bouton_envoyer->click();

    // At 300 ms apart, three reports need about 0.9 s, well within the 5 s limit.
    sim->setReportInterval(300);
    if (!wait_for([&] { return state_lines_shown(controls) >= state_lines_wanted; }, 5000))
        return fail(QStringLiteral("no state reports reached the monitor"));
    // Stops the reports first, so that the monitor's text can settle before the picture.
    sim->setReportInterval(0);
    run_events_for(settle_ms);

    // Checked before the link is dropped, so the "lost" picture also starts from a confirmed run.
    if (!controls.bouton_stop->isVisible() || controls.bouton_start->isVisible() || !controls.spin_angle->isVisible())
        return fail(QStringLiteral("the window is not in its running layout"));

    if (state == QLatin1String("lost")) {
        sim->vanish();
        if (!wait_for([&] { return controls.label_etat->text() == QLatin1String("No connection"); }, 5000))
            return fail(QStringLiteral("the window never showed the lost link"));
        run_events_for(settle_ms);
    }
    // Kept in a variable so that the teardown below runs whether or not saving worked. `controls`
    // points into the window and must not be used after the reset.
    const int status = save(*window);

    // The panel lets go of the port before the controller goes away.
    window.reset();
    sim.reset();
    return status;
}
