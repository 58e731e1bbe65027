// kvr-ecu-sim: a drive controller on a pseudo-terminal, for trying the panel
// without hardware.
#include "ecu_sim.h"
#include "sim_scenario.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <signal.h>

namespace {

const QByteArray usage = QByteArrayLiteral(R"(Usage: kvr-ecu-sim [options]

Plays a KVR drive controller on a pseudo-terminal. Prints the path of its port
first, then each command received ("<- $L1"). Runs until interrupted.

  --link PATH        also make PATH a symbolic link to the port
)") + simOptionsHelp + "  --help             show this text\n";

} // namespace

int main(int argc, char **argv)
{
    SimOptions o;
    // --help gives -1 and ends with exit status 0; a bad option ends with 2.
    if (const int status = parseSimOptions(argc, argv, "kvr-ecu-sim", usage.constData(), true, o))
        return status < 0 ? 0 : status;

    // Blocked before the simulator's threads exist, so they inherit the mask
    // and only sigtimedwait() below sees the signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    EcuSim sim(o.model);
    if (!sim.isValid()) {
        std::fprintf(stderr, "kvr-ecu-sim: openpty: %s\n", std::strerror(errno));
        return 1;
    }
    if (!o.link.isEmpty() && !sim.createLink(o.link)) {
        std::fprintf(stderr, "kvr-ecu-sim: cannot create the link %s\n", qPrintable(o.link));
        return 1;
    }
    std::printf("%s\n", qPrintable(sim.portPath()));
    // Output to a pipe is buffered in blocks, so without the flush a script waiting for the path
    // would not see it yet.
    std::fflush(stdout);

    // Created after the path is printed, so no command line can come before it. The callback
    // prints from the simulator's reader thread.
    SimScenario scenario(sim, o, [](const EcuSim::Command &c) {
        std::printf("<- %s\n", qPrintable(c.text));
        std::fflush(stdout);
    });
    const timespec tick{0, 50'000'000};
    for (;;) {
        // Doubles as the 50 ms timer: a timeout returns -1 and leads to the next step(), while a
        // stop signal returns its positive number. Leaving the loop lets main() return normally,
        // so the simulator's destructor runs and removes the link.
        const int sig = sigtimedwait(&stopSignals, nullptr, &tick);
        if (sig > 0)
            break;
        for (const QString &event : scenario.step())
            std::printf("-- %s\n", qPrintable(event));
        std::fflush(stdout);
    }
    return 0;
}
