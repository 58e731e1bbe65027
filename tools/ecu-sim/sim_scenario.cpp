/*
 * Turns command-line options into behaviour of a running simulator. The SimScenario constructor
 * installs an observer and starts the state reports. On the reader thread, the observer notes the
 * time of the first command and queues garbage, then the flood, at the first $DM. The caller's own
 * loop runs step(), which measures from that time to trigger the timed faults. The two threads
 * meet in Shared, where the time is atomic.
 */
#include "sim_scenario.h"

#include <QByteArray>

#include <cstdio>

const char simOptionsHelp[] = R"(  --model NAME       model named in the reply to $DM (default KVR-30)
  --report-ms N      send "STATE run=.. speed=.. angle=.. dir=.." every N ms
                     while the port is open
  --stuck-after MS   stop reading MS ms after the panel's first command
  --vanish-after MS  close the line MS ms after the panel's first command
  --flood N          after the panel's first $DM, send N lines "FLOOD {n}"
  --flood-rate R     ... at R lines per second (default 0: as fast as the
                     line takes them)
  --garbage          after the panel's first $DM, send non-UTF-8 bytes,
                     control characters and mark-up, one per line
)";

int parseSimOptions(int argc, char **argv, const char *program, const char *usage, bool acceptLink, SimOptions &options)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--help") {
            std::fputs(usage, stdout);
            return -1;
        }
        if (arg == "--garbage") {
            options.garbage = true;
            continue;
        }
        // The remaining options all take a value, so a last argument without one is refused before
        // its name is looked at.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s: %s needs a value or is unknown\n%s", program, argv[i], usage);
            return 2;
        }
        // The next argument is taken whatever it looks like: "--model --garbage" names the model
        // "--garbage".
        const QString value = QString::fromLocal8Bit(argv[++i]);
        bool ok = true;
        if (arg == "--model")
            options.model = value;
        else if (arg == "--link" && acceptLink)
            options.link = value;
        else if (arg == "--report-ms")
            options.reportMs = value.toInt(&ok);
        else if (arg == "--stuck-after")
            options.stuckAfterMs = value.toInt(&ok);
        else if (arg == "--vanish-after")
            options.vanishAfterMs = value.toInt(&ok);
        else if (arg == "--flood")
            options.floodLines = value.toInt(&ok);
        else if (arg == "--flood-rate")
            options.floodRate = value.toInt(&ok);
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "%s: bad option %s %s\n%s", program, arg.constData(), argv[i], usage);
            return 2;
        }
    }
    return 0;
}

SimScenario::SimScenario(EcuSim &sim, const SimOptions &options, Observer onCommand) : m_sim(sim), m_options(options)
{
    // The lambda holds copies of the options and of the shared pointer, not `this`; the simulator
    // is held by reference.
    m_sim.setCommandObserver(
        [shared = m_shared, options, &sim, onCommand = std::move(onCommand)](const EcuSim::Command &c) {
            qint64 none = 0;
            // Succeeds only while the stored time is still 0, so later commands leave the first
            // one's time alone.
            shared->firstCommandNs.compare_exchange_strong(none, c.ns);
            if (onCommand)
                onCommand(c);
            if (c.text != QStringLiteral("$DM") || shared->modelAsked)
                return;
            shared->modelAsked = true;
            if (options.garbage) {
                for (const QByteArray &line : EcuSim::garbageCorpus())
                    sim.sendLine(line);
            }
            if (options.floodLines > 0)
                sim.flood(options.floodLines, options.floodRate);
        });
    m_sim.setReportInterval(m_options.reportMs);
}

bool SimScenario::timedFaults() const
{
    // -1 means off, while 0 is a real delay: the fault comes at the first step() after the first
    // command.
    return m_options.stuckAfterMs >= 0 || m_options.vanishAfterMs >= 0;
}

QStringList SimScenario::step()
{
    QStringList events;
    // 0 means that no command has come yet. After vanishing nothing more is reported, so
    // "vanished" appears once.
    const qint64 first = m_shared->firstCommandNs;
    if (first == 0 || m_sim.vanished())
        return events;
    // Division drops the fraction, so 1,999,999 ns count as 1 ms and a fault is never early.
    const qint64 sinceMs = (EcuSim::nowNs() - first) / 1'000'000;
    // m_stuck makes this happen once. If both delays have passed, one call reports "stuck" and
    // then "vanished".
    if (!m_stuck && m_options.stuckAfterMs >= 0 && sinceMs >= m_options.stuckAfterMs) {
        m_stuck = true;
        m_sim.setStuck(true);
        events << QStringLiteral("stuck");
    }
    if (m_options.vanishAfterMs >= 0 && sinceMs >= m_options.vanishAfterMs) {
        m_sim.vanish();
        events << QStringLiteral("vanished");
    }
    return events;
}
