#pragma once

#include "ecu_sim.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

// What the simulated drive is asked to do from a command line (the
// simulator's or the demo's): the model it reports, its state reports, and
// the faults that a trainer or a tester wants to show.
struct SimOptions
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

// The help lines of the options above, --link excepted.
extern const char simOptionsHelp[];

// Reads argv into `options`; --link is one of them only when `acceptLink`.
// Returns 0 to go on, -1 after printing `usage` for --help, 2 after a bad
// option (reported on standard error as `program`).
int parseSimOptions(int argc, char **argv, const char *program, const char *usage, bool acceptLink,
                    SimOptions &options);

// Plays the options on a running simulator. Garbage and floods follow the
// panel's first $DM at once; the timed faults count from the panel's first
// command and happen in step(), which is to be called every few tens of
// milliseconds while timedFaults() says there are any.
class SimScenario
{
public:
    using Observer = std::function<void(const EcuSim::Command &)>;

    // `onCommand` also sees each command, on the simulator's reader thread.
    SimScenario(EcuSim &sim, const SimOptions &options, Observer onCommand = {});

    bool timedFaults() const;
    // What has just happened: "stuck", "vanished".
    QStringList step();

private:
    // What the reader thread's observer shares with step(); the observer
    // holds it too, so it stays valid while a command is being handled.
    struct Shared
    {
        std::atomic<qint64> firstCommandNs{0};
        bool modelAsked = false; // reader thread only
    };

    EcuSim &m_sim;
    const SimOptions m_options;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    bool m_stuck = false;
};
