// kvr-hmi-demo: the real panel, with a simulated drive controller whose port
// the port box offers beside the system's, for trying or showing the panel
// without hardware. Standard error tells what each drive received.
#include "ecu_sim.h"
#include "ihm.h"
#include "serial_comm.h"
#include "sim_scenario.h"

#include <QApplication>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

const QByteArray usage = QByteArrayLiteral(R"(Usage: kvr-hmi-demo [options]

Opens the KVR HMI panel together with a simulated drive controller. Pick the
simulated drive's port (/dev/pts/N, named on standard error at start) in the
port box: the panel connects, identifies the model and drives the simulated
motor. The panel is the real one; these options set what the drive does, so
that faults such as a pulled cable can be shown. Each command that a drive
receives is named on standard error.

)") + simOptionsHelp +
                         "  --second-drive     offer a second simulated drive, without faults, on a port\n"
                         "                     of its own\n"
                         "  --help             show this text\n";

// Often enough for the timed faults to look immediate.
constexpr int pas_scenario_ms = 50;

// Called on the drive's reader thread.
SimScenario::Observer journal(const QString &port)
{
    return [port = port.toLocal8Bit()](const EcuSim::Command &commande) {
        std::fprintf(stderr, "kvr-hmi-demo: %s received %s\n", port.constData(), qPrintable(commande.text));
    };
}

} // namespace

int main(int argc, char *argv[])
{
    // The demo's own option, taken out before the drive's are read.
    bool second = false;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--second-drive") == 0)
            second = true;
        else
            args.push_back(argv[i]);
    }
    SimOptions options;
    if (const int status =
            parseSimOptions(int(args.size()), args.data(), "kvr-hmi-demo", usage.constData(), false, options))
        return status < 0 ? 0 : status;

    EcuSim sim(options.model);
    std::optional<EcuSim> autre;
    if (second)
        autre.emplace(options.model);
    if (!sim.isValid() || (autre && !autre->isValid())) {
        std::fprintf(stderr, "kvr-hmi-demo: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    SimScenario scenario(sim, options, journal(sim.portPath()));
    QList<DescriptionPort> port_simule = {
        DescriptionPort(sim.portPath(), QStringLiteral("Simulated %1 drive (demo)").arg(options.model))};
    std::fprintf(stderr, "kvr-hmi-demo: simulated %s drive on %s: pick it in the port box\n", qPrintable(options.model),
                 qPrintable(sim.portPath()));
    std::optional<SimScenario> sans_panne;
    if (autre) {
        SimOptions sans_defaut;
        sans_defaut.model = options.model;
        sans_panne.emplace(*autre, sans_defaut, journal(autre->portPath()));
        port_simule.append(
            DescriptionPort(autre->portPath(), QStringLiteral("Second simulated %1 drive (demo)").arg(options.model)));
        std::fprintf(stderr, "kvr-hmi-demo: second simulated %s drive on %s\n", qPrintable(options.model),
                     qPrintable(autre->portPath()));
    }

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
