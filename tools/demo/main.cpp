// kvr-hmi-demo: the real panel, with a simulated drive controller whose port
// the port box offers beside the system's, for trying or showing the panel
// without hardware.
#include "ecu_sim.h"
#include "ihm.h"
#include "serial_comm.h"
#include "sim_scenario.h"

#include <QApplication>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const QByteArray usage = QByteArrayLiteral(R"(Usage: kvr-hmi-demo [options]

Opens the KVR HMI panel together with a simulated drive controller. Pick the
simulated drive's port (/dev/pts/N, named on standard error at start) in the
port box: the panel connects, identifies the model and drives the simulated
motor. The panel is the real one; these options set what the drive does, so
that faults such as a pulled cable can be shown.

)") + simOptionsHelp + "  --help             show this text\n";

// Often enough for the timed faults to look immediate.
constexpr int pas_scenario_ms = 50;

} // namespace

int main(int argc, char *argv[])
{
    SimOptions options;
    if (const int status = parseSimOptions(argc, argv, "kvr-hmi-demo", usage.constData(), false, options))
        return status < 0 ? 0 : status;

    EcuSim sim(options.model);
    if (!sim.isValid()) {
        std::fprintf(stderr, "kvr-hmi-demo: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    SimScenario scenario(sim, options);
    const QList<DescriptionPort> port_simule = {
        DescriptionPort(sim.portPath(), QStringLiteral("Simulated %1 drive (demo)").arg(options.model))};
    std::fprintf(stderr, "kvr-hmi-demo: simulated %s drive on %s: pick it in the port box\n", qPrintable(options.model),
                 qPrintable(sim.portPath()));

    QApplication application(argc, argv);
    QTimer pas;
    QObject::connect(&pas, &QTimer::timeout, [&scenario] {
        for (const QString &event : scenario.step())
            std::fprintf(stderr, "kvr-hmi-demo: simulated drive %s\n", qPrintable(event));
    });
    if (scenario.timedFaults())
        pas.start(pas_scenario_ms);
    // The window, and with it the panel's hold on the port, is gone before
    // the simulator.
    return lancer_panneau(application, port_simule);
}
