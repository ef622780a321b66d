// The log as the meter's history: runs of the program, online sessions, resets of the total,
// and their sums by day, month and weekday-and-hour slot, priced at a tariff. Everything that
// the report's renderings show is computed here; they only lay it out.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/log.h"
#include "history/tariff.h"
#include "text/translation.h"

namespace dialmeter::history {

// A run of the program: from its start line to its shut-down line, or to its last line when
// it ended unlogged (a crash, a power cut, a killed meter, or still running).
struct Run {
    Seconds start = 0;
    Seconds last = 0;          // the last time the log knows of it
    bool start_logged = true;  // false for lines before the log's first start line
    bool shutdown_logged = false;
    std::size_t first_event = 0;  // [first_event, end_event) of History::events
    std::size_t end_event = 0;
};

enum class SessionEnd {
    lost,      // "Связь с сетью потерена"
    shutdown,  // the program ended while online
    unlogged,  // the run ended with no line for it: `end` is the last time known
};

// A session's times against the clock: a change of the clock shows only where the log's times
// go back, within the session (its end before its start, or a line of it before its start) or
// after it (a later line, up to the meter's next start, dated before its end).
enum class ClockChange {
    none,
    set_back_within,
    set_back_after,
};

struct Session {
    Seconds start = 0;
    // Its end as priced: the logged end, never before the start.
    Seconds end = 0;
    SessionEnd how = SessionEnd::lost;
    std::size_t run = 0;
    int line = 0;            // of its "Обнаружена связь с сетью"
    std::int64_t cents = 0;  // at the tariff, rounded once
    int end_line = 0;        // of the line that ended it
    Seconds logged_end = 0;  // as the log has it
    ClockChange clock = ClockChange::none;
};

// The log's time going back from one line to the next: the clock was set back there (or set
// ahead before and put right).
struct ClockStep {
    int line = 0;  // the line dated earlier than the one before it
    Seconds from = 0;
    Seconds to = 0;
};

struct Reset {
    Seconds time = 0;
    std::string figure;  // as logged
    std::size_t run = 0;
    std::size_t event = 0;
    int line = 0;
    // The session under way at the double-click: its start and the line of its find.
    std::optional<Seconds> open_since;
    int open_line = 0;
    // The report's cost since the reset before (since the log's start for the first), were
    // that one answered Yes: beside the figure the meter logged. Set by the Summarizer.
    std::int64_t cents_since = 0;
};

struct History {
    std::vector<LogEvent> events;
    std::vector<Run> runs;
    std::vector<Session> sessions;  // unpriced until priced()
    std::vector<Reset> resets;
    std::size_t lines = 0;
    std::size_t skipped = 0;
    std::vector<SkippedLine> first_skipped;
    std::size_t next_day_lines = 0;  // lines moved to the next day at midnight
};

// The runs, sessions and resets of the log's events, made as the events come, in the log's
// order: each is handed on once it is complete (a run at its end, a session at its end).
class HistoryBuilder {
  public:
    struct Sinks {
        std::function<void(const Run&)> run;
        std::function<void(const Session&)> session;
        std::function<void(const Reset&)> reset;
        std::function<void(const ClockStep&)> clock = nullptr;
    };
    explicit HistoryBuilder(Sinks sinks) : sinks_(std::move(sinks)) {}

    void add(const LogEvent& event);
    // The log's end: the last run and its session end.
    void finish();
    std::size_t next_day_lines() const { return next_day_lines_; }

    // Runs, sessions and resets are handed on in the log's order once the meter's next start
    // (or the log's end) shows that no later line is dated before a session's end, or once
    // this many wait; a clock set back beyond that many sessions is not seen by those before.
    static constexpr std::size_t kHeld = 4096;

  private:
    struct Held;
    void end_session(Seconds at, SessionEnd how, int line);
    void end_run();
    void hand_on(std::size_t keep);
    void hold(Held held);

    Sinks sinks_;
    std::optional<Run> run_;
    std::size_t runs_ = 0;
    std::optional<Session> open_;
    std::size_t events_ = 0;
    std::size_t next_day_lines_ = 0;
    std::optional<Seconds> last_time_;
    int run_last_line_ = 0;
    std::shared_ptr<std::deque<Held>> held_;
};

History build_history(LogRead read);

// The tariff's exact charge of the online time since the last reset answered Yes, kept as the
// sessions and resets come from a HistoryBuilder, in the log's order: a session under way at
// a reset is cut there, its part before the reset counted before it.
class ChargeSinceReset {
  public:
    ChargeSinceReset(const Pricer& pricer, const Amount& start) : pricer_(pricer), money_(start) {}
    void session(const Session& session);
    // The charge when the double-click came; it starts again from 0 after a Yes.
    Amount reset(const Reset& reset, bool yes);
    const Amount& now() const { return money_; }

  private:
    const Pricer& pricer_;
    Amount money_;
    int cut_line_ = -1;  // the session cut by the last reset, by the line of its find
    Seconds cut_from_ = 0;
};

// The same over a whole history: at each reset, and at the end of the log.
struct ChargesSinceResets {
    std::vector<Amount> at_reset;  // one for each of history.resets
    Amount at_end;
};
ChargesSinceResets charges_since_resets(const History& history, const Pricer& pricer,
                                        const Amount& start, const std::vector<bool>& answered_yes);

struct Totals {
    Seconds online = 0;
    std::int64_t cents = 0;  // the exact sum of its seconds' charges, rounded once
    std::size_t sessions = 0;
    Amount exact;
};

struct DayRow {
    LocalDate date;
    Totals totals;
};

struct MonthRow {
    int year = 0;
    int month = 0;
    Totals totals;
    // The month still running on the report's day: its cost so far carried on at the same
    // pace per day to the month's end.
    std::optional<std::int64_t> projected_cents;
    int days_so_far = 0;
    int days_in_month = 0;
};

struct Cell {
    Seconds online = 0;
    std::int64_t cents = 0;
};

// A billing period of the tariff's LimitDay, from its first day to the day before the next:
// its sessions' charge (a session across the period's first day split there, as the meter
// splits its charge at the first tick of the new period), the second that charge reached the
// limit, and the meter's own "Превышен лимит" line in it.
struct PeriodRow {
    LocalDate start;
    LocalDate last;
    Totals totals;  // sessions: those that began in the period
    std::optional<std::int64_t> limit_cents;
    std::optional<Seconds> reached;
    std::optional<Seconds> meter_logged;
    std::string meter_figure;  // as logged
};

// The report over a span of days: what every rendering shows.
struct Summary {
    // What the log covers (its first and last dated lines), and the span reported.
    Seconds log_first = 0;
    Seconds log_last = 0;
    Seconds from = 0;  // first second reported
    Seconds to = 0;    // last second reported
    bool empty = true;
    bool dated = false;  // the log has a line of the meter at all

    std::vector<Session> sessions;  // those asked to be kept (Totals::sessions counts all)
    std::vector<DayRow> days;       // days with sessions, in order
    std::vector<DayRow> all_days;   // every day of the span, for the charts, at most the last
    bool all_days_cut = false;      // kChartDays of them
    std::vector<MonthRow> months;
    std::vector<Reset> resets;  // each with its cents_since
    // Where the log's time goes back (all of the log), the first few of them; and the sessions
    // of the span that such a change spans or follows, the first few of them, their logged and
    // priced online time.
    std::size_t clock_steps = 0;
    std::vector<ClockStep> first_clock_steps;
    std::size_t clock_sessions = 0;
    std::vector<Session> first_clock_sessions;
    Seconds clock_logged = 0;
    Seconds clock_priced = 0;
    static constexpr std::size_t kFirstClock = 5;
    std::vector<PeriodRow> periods;  // with a LimitDay: the periods with sessions or a line
    // By weekday and hour, then the holidays' row (kChartCells); a cell's cents rounded once.
    std::array<Cell, kChartCells> slots{};
    Totals totals;
    std::size_t runs = 0;
    std::size_t unlogged_ends = 0;
    std::size_t lines = 0;
    std::size_t skipped = 0;
    std::vector<SkippedLine> first_skipped;
    std::size_t next_day_lines = 0;
    bool exact = true;
    // The session, day and month rows are each rounded once for display: their cents may not
    // add up to the total's, which is the exact sum rounded once.
    bool rows_do_not_add_up = false;
    // The meter's own figure: "Summa" of the Data.ini beside the log as stored (thousandths),
    // and the total the meter loads from it.
    std::optional<std::string> meter_summa;
    std::optional<double> meter_figure;
    // The billing unit of the tariff priced at, in milliseconds; 0 when it charges continuously.
    std::int64_t unit_ms = 0;
    // The tariff's Limit, in cents, for the month chart; nullopt without one.
    std::optional<std::int64_t> limit_cents;
    // How the log's dates were read, when not in the user's own forms or in doubt: "dates
    // read as dd.MM.yyyy, times as H:mm:ss", in the user's language and as written.
    std::string forms;
    std::string forms_as_written;
};

// Why the meter's figure and the report's cost differ, for the tariff priced at: one line for
// every rendering.
std::string figure_note(const Summary& summary);
// Where the log's time goes back, and how the sessions it makes impossible are priced: a line
// each, none when the times run forward; for every rendering.
std::vector<std::string> clock_notes(const Summary& summary);
// A session's own word on it: "" when its times hold.
std::string clock_text(const Session& session);
// Marked for the catalogues; shown through tr.
inline constexpr const char* kRoundingNote = tr_noop(
    "Rows are rounded to the cent for display and may not add up to the total, the exact "
    "sum rounded once.");

inline constexpr Seconds kChartDays = 4000;

struct Span {
    std::optional<LocalDate> from;
    std::optional<LocalDate> to;
};

// The summary made as the log is read: sessions are priced and counted as they come, and only
// the sessions asked for are kept. Sessions count on the day, and in the month, where they
// began. `today` decides which month is still running.
class Summarizer {
  public:
    struct Keep {
        // The sessions Summary::sessions keeps: the last this many (all by default).
        std::size_t sessions = static_cast<std::size_t>(-1);
        // Each priced session of the span as it comes.
        std::function<void(const Session&)> session;
    };
    Summarizer(const Pricer& pricer, const Span& span, const std::optional<LocalDate>& today,
               Keep keep);
    // The billing periods of a LimitDay (1 to 28) and the limit in hundredths, if any: the
    // summary then has its periods.
    void billing_periods(int limit_day, std::optional<double> limit);
    // `today` is the machine's clock, not a day the user named: a log that runs past it (a
    // clock set ahead, another machine's log) is projected from its own last day.
    void today_from_the_clock();
    ~Summarizer();
    Summarizer(const Summarizer&) = delete;
    Summarizer& operator=(const Summarizer&) = delete;

    void event(const LogEvent& event);
    void run(const Run& run);
    void session(const Session& session);
    void reset(const Reset& reset);
    void clock(const ClockStep& step);
    Summary finish(const LogCounts& counts, std::size_t next_day_lines);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// All at once, over a history read whole.
Summary summarize(const History& history, const Pricer& pricer, const Span& span,
                  const std::optional<LocalDate>& today);

int days_in_month(int year, int month);
LocalDate date_of(Seconds t);

}  // namespace dialmeter::history
