// What a replay of the log by the meter's own core found: the model's part of it, for the
// renderings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text/translation.h"

namespace dialmeter::history {

enum class Decided {
    next_figure,  // only one answer agrees with the next logged figure
    final_summa,  // only one answer agrees with the final "Summa"
    both_agree,   // both answers agree with what follows: nothing tells them apart
    neither,      // neither agrees: the closer one is taken
    nothing,      // no later figure to tell them apart
};

struct ResetReplay {
    std::int64_t time = 0;               // local seconds, as history::Seconds
    std::string logged;                  // the figure the meter logged
    std::optional<double> logged_value;  // read back
    double replayed = 0;                 // the replay's Total at the same double-click
    bool agrees = false;                 // the two print alike (7 significant digits)
    bool clicked = true;                 // false when the replay's window was hidden then
    bool yes = true;                     // the answer taken
    Decided decided = Decided::nothing;
    // The tariff's exact charge for the online time since the last reset answered Yes (from
    // the start total at first), in cents.
    std::int64_t tariff_cents = 0;
    // What the log leaves open: the meter's Total may lie this far below and above the
    // replay's (the moments the log gives only to the second, the time a Yes took). `within`:
    // some choice of those moments, replayed, gives the logged figure within a tick (past the
    // replay's budget of replays: the figure lies within this tolerance).
    double open_below = 0;
    double open_above = 0;
    // What makes it up: each moment the log gives only to its second (a connection found or
    // ended, a double-click, a shut-down) a second's ticks either way; the ticks from a Yes's
    // double-click to the second after the next logged line (the question may have stood that
    // long, and its ticks were lost with the total) below only. Each tick is charged at the
    // rate of its hour.
    std::size_t open_moments = 0;
    std::int64_t open_question_ticks = 0;
    bool within = false;
};

struct ReplayResult {
    std::vector<ResetReplay> resets;  // one for each of history.resets
    double final_total = 0;           // the replay's Total when its last run ended
    std::string final_summa;          // the replay's "Summa" at the end
    std::optional<std::string> logged_summa;
    bool summa_agrees = false;
    double summa_open_below = 0;  // as for a reset, for the final "Summa" (in the figure's unit)
    double summa_open_above = 0;
    std::size_t summa_open_moments = 0;
    std::int64_t summa_open_question_ticks = 0;
    bool summa_within = false;
    std::int64_t tariff_cents = 0;  // at the end, as for a reset
    bool start_total_given = false;
    double start_total = 0;
    std::int32_t interval_redraw = 0;
    std::int32_t interval_inet = 0;
    std::int64_t unit_ms = 0;  // the tariff's billing unit; 0 when it charges tick by tick
    // Runs with no shut-down line: what they stored after their last line is unknown.
    std::size_t unlogged_runs = 0;
    // Why the log was not replayed at all (its sessions would take too long to charge), as
    // written; empty when it was. refusal_text says it in the user's language.
    std::string refused;
    struct Refusal {
        std::size_t sessions = 0;
        std::size_t runs = 0;
        long long hours = 0;   // online, which the replay would charge
        long long years = 0;   // the same, in years of 8766 hours
        long long budget = 0;  // the hours a replay takes on at once
    } refusal;

    // The replay reproduces the log when every logged figure, and "Summa" where there is one,
    // prints as the replay's or lies within what the log leaves open.
    bool reproduces() const {
        bool all = refused.empty() && (!logged_summa.has_value() || summa_agrees || summa_within);
        for (const ResetReplay& reset : resets) {
            all = all && (reset.agrees || reset.within);
        }
        return all;
    }
    // Some figure reproduced only within what the log leaves open.
    bool only_within() const {
        bool any = logged_summa.has_value() && !summa_agrees && summa_within;
        for (const ResetReplay& reset : resets) {
            any = any || (!reset.agrees && reset.within);
        }
        return any;
    }
};

// Why the log was not replayed, in the user's language.
inline std::string refusal_text(const ReplayResult::Refusal& refusal) {
    return trf(
        "its %s in %s hold %s hours online (%s years), more than a replay takes on at once "
        "(%s hours, ten less for each run)",
        trnf("%s session", "%s sessions", refusal.sessions, refusal.sessions),
        trnf("%s run", "%s runs", refusal.runs, refusal.runs), refusal.hours, refusal.years,
        refusal.budget);
}

}  // namespace dialmeter::history
