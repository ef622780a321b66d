// The replay: the real meter core on the simulated host, run over a log's history in virtual
// time, so that its figure can be set beside the figures the meter logged and the money.
//   [X] each run from its start line, the intervals and rates of the tariff's Data.ini
//   [X] the connection up and down at the logged seconds, the double-clicks at theirs;
//       changes logged in one second at the watch's ticks in that second, first to last
//   [X] the store and reload of the total at every stop and start, by the core itself, the
//       replay's Data.ini kept in memory
//   [X] a killed run: no shut-down, the next start reloads what was stored last
//   [X] a reset's answer taken from the next logged figure (the next reset, or "Summa")
//   [X] a double-click placed within its logged second where the logged figure shows it, and
//       the run's shut-down as far into its own second
//   [ ] a shut-down whose place in its second only a later figure could tell
//   [X] each hour's ticks in one move (the simulated host's leap), every figure exact: the cost
//       grows with the hours online and the runs, not with the ticks
//   [X] a log of more hours online than a replay takes on at once refused, with the reason
//   [X] the tolerance those moments allow, in moments and ticks (or units): a figure within it
//       is "within", one outside it "differs", in every form
//   [ ] the moments the log leaves open are not searched for the one that gives each figure
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "history/history.h"
#include "history/replay_result.h"

namespace dialmeter::sim {

using history::Decided;
using history::ReplayResult;
using history::ResetReplay;

struct ReplayOptions {
    // The total in Data.ini before the log's first run, and whether the user gave it.
    double start_total = 0;
    bool start_total_given = false;
    // "Summa" of the Data.ini beside the log after its last run, to compare the end with.
    std::optional<std::string> final_summa;
    // An empty folder of the replay's own: the meter's Data.ini goes there.
    std::string folder;
    std::function<void(double)> progress;
};

// Replays the whole history. `data_ini` is the content of the tariff's Data.ini (rates,
// intervals); its "Summa" and "LogFile" are set for the replay's own copy.
ReplayResult replay(const history::History& history, const std::string& data_ini,
                    const ReplayOptions& options);

}  // namespace dialmeter::sim
