// kvr-ecu-sim: a drive controller on a pseudo-terminal, for trying the panel
// without hardware.
#include "ecu_sim.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <signal.h>

namespace {

const char usage[] = R"(Usage: kvr-ecu-sim [options]

Plays a KVR drive controller on a pseudo-terminal. Prints the path of its port
first, then each command received ("<- $L1"). Runs until interrupted.

  --model NAME       model named in the reply to $DM (default KVR-30)
  --link PATH        also make PATH a symbolic link to the port
  --report-ms N      send "STATE run=.. speed=.. angle=.. dir=.." every N ms
                     while the port is open
  --stuck-after MS   stop reading MS ms after the panel's first command
  --vanish-after MS  close the line MS ms after the panel's first command
  --flood N          after the panel's first $DM, send N lines "FLOOD {n}"
  --flood-rate R     ... at R lines per second (default 0: as fast as the
                     line takes them)
  --garbage          after the panel's first $DM, send non-UTF-8 bytes,
                     control characters and mark-up, one per line
  --help             show this text
)";

struct Options
{
    QString model = QStringLiteral("KVR-30");
    QString link;
    int reportMs = 0;
    int stuckAfterMs = -1;
    int vanishAfterMs = -1;
    int floodLines = 0;
    int floodRate = 0;
    bool garbage = false;
};

// Returns 0 to go on, or the exit status.
int parse(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--help") {
            std::fputs(usage, stdout);
            return -1;
        }
        if (arg == "--garbage") {
            o.garbage = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "kvr-ecu-sim: %s needs a value or is unknown\n%s", argv[i], usage);
            return 2;
        }
        const QString value = QString::fromLocal8Bit(argv[++i]);
        bool ok = true;
        if (arg == "--model")
            o.model = value;
        else if (arg == "--link")
            o.link = value;
        else if (arg == "--report-ms")
            o.reportMs = value.toInt(&ok);
        else if (arg == "--stuck-after")
            o.stuckAfterMs = value.toInt(&ok);
        else if (arg == "--vanish-after")
            o.vanishAfterMs = value.toInt(&ok);
        else if (arg == "--flood")
            o.floodLines = value.toInt(&ok);
        else if (arg == "--flood-rate")
            o.floodRate = value.toInt(&ok);
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "kvr-ecu-sim: bad option %s %s\n%s", arg.constData(), argv[i], usage);
            return 2;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (const int status = parse(argc, argv, o))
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
    std::fflush(stdout);

    std::atomic<qint64> firstCommandNs{0};
    std::atomic<bool> modelAsked{false};
    sim.setCommandObserver([&](const EcuSim::Command &c) {
        qint64 none = 0;
        firstCommandNs.compare_exchange_strong(none, c.ns);
        if (c.text == QStringLiteral("$DM"))
            modelAsked = true;
        std::printf("<- %s\n", qPrintable(c.text));
        std::fflush(stdout);
    });
    sim.setReportInterval(o.reportMs);

    bool floodSent = false;
    bool stuck = false;
    const timespec tick{0, 50'000'000};
    for (;;) {
        const int sig = sigtimedwait(&stopSignals, nullptr, &tick);
        if (sig > 0)
            break;
        if (modelAsked && !floodSent) {
            floodSent = true;
            if (o.garbage) {
                for (const QByteArray &line : EcuSim::garbageCorpus())
                    sim.sendLine(line);
            }
            if (o.floodLines > 0)
                sim.flood(o.floodLines, o.floodRate);
        }
        const qint64 first = firstCommandNs;
        if (first == 0 || sim.vanished())
            continue;
        const qint64 sinceMs = (EcuSim::nowNs() - first) / 1'000'000;
        if (!stuck && o.stuckAfterMs >= 0 && sinceMs >= o.stuckAfterMs) {
            stuck = true;
            sim.setStuck(true);
            std::printf("-- stuck\n");
        }
        if (o.vanishAfterMs >= 0 && sinceMs >= o.vanishAfterMs) {
            sim.vanish();
            std::printf("-- vanished\n");
        }
        std::fflush(stdout);
    }
    return 0;
}
