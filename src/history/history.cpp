/*
 * Turns log events into runs, sessions and resets, then prices and sums them into the report's
 * figures. HistoryBuilder takes the events in the log's order, keeps the run and session still
 * open, and queues finished items so that a later step back of the clock can still mark them. Its
 * sinks feed plain vectors, a ChargeSinceReset or a Summarizer, whose State gathers exact amounts
 * until finish rounds them into a Summary. The builder must be finished before any result is
 * taken, because its last items leave the queue only then.
 */
#include "history/history.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <variant>

#include "settings/numbers.h"
#include "text/time_text.h"
#include "text/translation.h"

namespace dialmeter::history {

namespace {

// Division in C++ rounds towards zero, which would put the last day of 1969 into day 0. Shifting
// by one second first rounds down instead: -1 and -86400 both give -1, and -86401 gives -2.
Seconds day_number(Seconds t) {
    return t >= 0 ? t / 86'400 : (t + 1) / 86'400 - 1;
}

}  // namespace

LocalDate date_of(Seconds t) {
    return civil_from_days(day_number(t));
}

std::string figure_note(const Summary& summary) {
    if (summary.unit_ms == 0) {
        return tr(
            "The meter charges a whole tick at the rate of the hour in which the tick "
            "falls; the report charges each second at its own hour.");
    }
    // The division is in floating point, so a unit of 1500 ms is named as 1.5 and not as 1.
    return trf(
        "Both the meter and the report charge each started %s s unit whole, at the rate of "
        "the hour in which it starts; any difference is the ticks' timing (the meter "
        "charges a unit at its next tick).",
        shortest_text(static_cast<double>(summary.unit_ms) / 1000));
}

std::vector<std::string> clock_notes(const Summary& s) {
    std::vector<std::string> notes;
    // The counts cover all steps and sessions, the lists only the first few, so a count larger
    // than its list adds "..." to the note. The count is passed twice to trnf: once to choose
    // singular or plural, once to fill the text.
    if (s.clock_steps > 0) {
        std::string note = trnf(
            "The log's time goes back %s time, where the clock was set back "
            "(or set ahead before and put right): ",
            "The log's time goes back %s times, where the clock was set back "
            "(or set ahead before and put right): ",
            s.clock_steps, s.clock_steps);
        for (std::size_t n = 0; n < s.first_clock_steps.size(); ++n) {
            const ClockStep& step = s.first_clock_steps[n];
            note += (n == 0 ? "" : "; ") + trf("line %s, from %s to %s", step.line,
                                               time_text(step.from), time_text(step.to));
        }
        notes.push_back(note + (s.clock_steps > s.first_clock_steps.size() ? "; ..." : ""));
    }
    if (s.clock_sessions > 0) {
        std::string lines;
        for (std::size_t n = 0; n < s.first_clock_sessions.size(); ++n) {
            const Session& session = s.first_clock_sessions[n];
            lines += (n == 0 ? "" : ", ") + trf("%s to %s", session.line, session.end_line);
        }
        lines += s.clock_sessions > s.first_clock_sessions.size() ? ", ..." : "";
        std::string note = trnf(
            "%s session spans a change of the clock (lines %s): priced as logged, %s online; "
            "a session whose end comes before its start at its fee and first unit alone",
            "%s sessions span a change of the clock (lines %s): priced as logged, %s "
            "online; a session whose end comes before its start at its fee and first unit "
            "alone",
            s.clock_sessions, s.clock_sessions, lines, duration_text(s.clock_priced));
        notes.push_back(note);
    }
    return notes;
}

std::string clock_text(const Session& session) {
    switch (session.clock) {
        case ClockChange::none:
            return "";
        case ClockChange::set_back_within:
            return trf("the clock set back within it: logged to %s", time_text(session.logged_end));
        case ClockChange::set_back_after:
            return tr("the clock set back after it");
    }
    // The switch has no default and handles the three enumerators; this line serves a value
    // outside them.
    return "";
}

// The length is the distance between the first days of two successive months, so leap years need
// no rule here: February 2024 gives 29. December takes January of the next year, as there is no
// month 13.
int days_in_month(int year, int month) {
    LocalDate first{year, month, 1};
    LocalDate next = month == 12 ? LocalDate{year + 1, 1, 1} : LocalDate{year, month + 1, 1};
    return static_cast<int>(days_from_civil(next) - days_from_civil(first));
}

// One queue for all three kinds keeps their order among each other, which ChargeSinceReset depends
// on: it must see a reset before the session that the reset cut.
struct HistoryBuilder::Held {
    std::variant<Run, Session, Reset> item;
};

// Hands items on from the front, oldest first, until `keep` are left; 0 empties the queue. An item
// whose sink is not set is dropped. The item is removed only after its sink returns, since the
// sink is given a reference into the queue.
void HistoryBuilder::hand_on(std::size_t keep) {
    if (!held_) {
        return;
    }
    while (held_->size() > keep) {
        const auto& item = held_->front().item;
        if (const Run* run = std::get_if<Run>(&item); run && sinks_.run) {
            sinks_.run(*run);
        } else if (const Session* session = std::get_if<Session>(&item);
                   session && sinks_.session) {
            sinks_.session(*session);
        } else if (const Reset* reset = std::get_if<Reset>(&item); reset && sinks_.reset) {
            sinks_.reset(*reset);
        }
        held_->pop_front();
    }
}

void HistoryBuilder::hold(Held held) {
    if (!held_) {
        held_ = std::make_shared<std::deque<Held>>();
    }
    held_->push_back(std::move(held));
    // With kHeld items waiting, one more sends the oldest on, which bounds the memory for a log
    // with no further start line.
    hand_on(kHeld);
}

// Does nothing without an open session, so callers need not check. The logged end is kept as it
// is, while the priced end never lies before the start: a session begun at 1000 and ended at 940
// has logged_end 940, end 1000, and counts as set back within.
void HistoryBuilder::end_session(Seconds at, SessionEnd how, int line) {
    if (open_) {
        open_->logged_end = at;
        open_->end_line = line;
        if (at < open_->start) {
            open_->clock = ClockChange::set_back_within;
        }
        open_->end = std::max(at, open_->start);
        open_->how = how;
        hold({std::move(*open_)});
        // Moving the session out leaves the optional engaged, so without the reset the next call
        // would end the same session again.
        open_.reset();
    }
}

void HistoryBuilder::end_run() {
    if (!run_) {
        return;
    }
    // add calls this before it counts its own event, so events_ is one past the last event of the
    // run being closed.
    run_->end_event = events_;
    // A logged shut-down has already ended the session. Otherwise it ends at the latest time known
    // of the run, and is queued ahead of the run itself.
    if (!run_->shutdown_logged) {
        end_session(run_->last, SessionEnd::unlogged, run_last_line_);
    }
    hold({std::move(*run_)});
    run_.reset();
}

// The order of steps matters. The old run is closed first, so that its last session is already
// queued when the clock is compared; only then does a start line empty the queue. Emptying it
// earlier would hand sessions on before this line could mark them.
void HistoryBuilder::add(const LogEvent& e) {
    // The event's index, taken before events_ goes up, so that it matches its place in
    // History::events.
    const std::size_t i = events_;
    next_day_lines_ += e.next_day ? 1 : 0;
    const bool new_run = e.message == Message::start || !run_ || run_->shutdown_logged;
    if (new_run) {
        // A line after a shut-down that is no start belongs to a run whose start line is
        // missing, as do the lines before the log's first start.
        end_run();
    }
    // A line dated before the one before it: the clock went back. The sessions that end after
    // it may hold a jump ahead that it puts right (or lie before a change to winter time):
    // they are named, and priced as logged.
    if (last_time_ && e.time < *last_time_) {
        if (sinks_.clock) {
            sinks_.clock(ClockStep{e.line, *last_time_, e.time});
        }
        if (held_) {
            for (Held& h : *held_) {
                Session* s = std::get_if<Session>(&h.item);
                // Only a session that ended later than this line is marked, and an earlier mark
                // stays. After a step back to 500, a session ended at 520 is marked and one ended
                // at 500 is not.
                if (s != nullptr && e.time < s->logged_end && s->clock == ClockChange::none) {
                    s->clock = ClockChange::set_back_after;
                }
            }
        }
        // The mark stays even if the session later ends after its start: begun at 1000, with a
        // line at 990 and an end at 1050, it is still set back within.
        if (open_ && e.time < open_->start) {
            open_->clock = ClockChange::set_back_within;
        }
    }
    last_time_ = e.time;
    if (new_run) {
        // The meter's start ends what a later line can say of the runs before.
        if (e.message == Message::start) {
            hand_on(0);
        }
        Run run;
        run.start = e.time;
        run.last = e.time;
        run.start_logged = e.message == Message::start;
        run.first_event = i;
        run_ = run;
        ++runs_;
    }
    Run& run = *run_;
    // The latest time, not the last line's: after a step back the run does not shrink.
    // run_last_line_ does follow the last line, so the two may come from different lines.
    run.last = std::max(run.last, e.time);
    run_last_line_ = e.line;
    switch (e.message) {
        // These lines only extend the run's time. The limit line is evaluated separately, in
        // Summarizer::event.
        case Message::start:
        case Message::ready:
        case Message::limit:
            break;
        case Message::connected:
            // A second find without a loss between: the first session's end went unlogged.
            end_session(run.last, SessionEnd::unlogged, e.line);
            // runs_ already includes the current run, so runs_ - 1 is its index. The end and the
            // way it ended are provisional until end_session sets them.
            open_ = Session{e.time, e.time, SessionEnd::lost, runs_ - 1, e.line, 0};
            break;
        case Message::lost:
            end_session(e.time, SessionEnd::lost, e.line);
            break;
        // A reset is queued while the session around it is still open, so it reaches the sink
        // before that session does. It therefore carries the session's start and line, from which
        // ChargeSinceReset prices the part before the reset.
        case Message::reset: {
            Reset reset{e.time, e.figure, runs_ - 1, i, e.line, std::nullopt, 0, 0};
            if (open_) {
                reset.open_since = open_->start;
                reset.open_line = open_->line;
            }
            hold({std::move(reset)});
            break;
        }
        case Message::shutdown:
            end_session(e.time, SessionEnd::shutdown, e.line);
            // The run stays open until the next event, which then begins a new run, or until
            // finish.
            run.shutdown_logged = true;
            break;
    }
    ++events_;
}

// Ending the run queues its last items, so the queue can be emptied only after that.
void HistoryBuilder::finish() {
    end_run();
    hand_on(0);
}

// The runs arrive in the order they were numbered, so Session::run and Reset::run are valid
// indexes into history.runs. Sessions keep 0 cents here, since no tariff is involved, but they do
// carry their clock marks.
History build_history(LogRead read) {
    History history;
    history.events = std::move(read.events);
    history.lines = read.lines;
    history.skipped = read.skipped;
    history.first_skipped = std::move(read.first_skipped);
    HistoryBuilder builder({
        [&](const Run& run) { history.runs.push_back(run); },
        [&](const Session& session) { history.sessions.push_back(session); },
        [&](const Reset& reset) { history.resets.push_back(reset); },
    });
    for (const LogEvent& e : history.events) {
        builder.add(e);
    }
    builder.finish();
    history.next_day_lines = builder.next_day_lines();
    return history;
}

// Adds what a reset has not yet counted. For a session from 100 to 400 with a reset at 250, reset
// has charged 100 to 250 and this adds 250 to 400. The original start is passed as well, so the
// pricer knows where the session began.
void ChargeSinceReset::session(const Session& session) {
    const Seconds from =
        session.line == cut_line_ ? std::max(session.start, cut_from_) : session.start;
    // If the clock went back and the end lies before the cut, the remainder is empty, never
    // negative. The last argument marks a session that had no length from the outset, as distinct
    // from an empty remainder.
    pricer_.add_session(money_, session.start, from, std::max(from, session.end),
                        session.end == session.start);
    // The cut belongs to one session and must not shorten a later one.
    cut_line_ = -1;
}

// Charges the open session up to the reset, then returns the sum before any clearing. A No leaves
// the sum running, but the cut still moves forward, because that part is already counted.
Amount ChargeSinceReset::reset(const Reset& reset, bool yes) {
    if (reset.open_since) {
        const Seconds from = reset.open_line == cut_line_ ? std::max(*reset.open_since, cut_from_)
                                                          : *reset.open_since;
        // A reset in the second the session began leaves all of it to after the reset.
        if (reset.time > from) {
            pricer_.add_session(money_, *reset.open_since, from, reset.time);
        }
        cut_line_ = reset.open_line;
        // Successive resets in one session continue from here: with a start at 100 and resets at
        // 250 and 300, the parts are 100 to 250 and 250 to 300. The cut never moves back, even
        // when a reset is dated before the one preceding it.
        cut_from_ = std::max(from, reset.time);
    }
    const Amount at = money_;
    if (yes) {
        money_ = {};
    }
    return at;
}

// Replays the events through a new builder, because the separate vectors in History no longer show
// how sessions and resets followed each other.
ChargesSinceResets charges_since_resets(const History& history, const Pricer& pricer,
                                        const Amount& start,
                                        const std::vector<bool>& answered_yes) {
    ChargesSinceResets charges;
    ChargeSinceReset since(pricer, start);
    HistoryBuilder builder({
        {},
        [&](const Session& session) { since.session(session); },
        [&](const Reset& reset) {
            // The number of resets stored so far is this one's index. A reset beyond the end of
            // answered_yes counts as answered Yes.
            const std::size_t n = charges.at_reset.size();
            charges.at_reset.push_back(
                since.reset(reset, n >= answered_yes.size() || answered_yes[n]));
        },
    });
    for (const LogEvent& e : history.events) {
        builder.add(e);
    }
    builder.finish();
    charges.at_end = since.now();
    return charges;
}

struct Summarizer::State {
    State(const Pricer& p, Keep k, const std::optional<LocalDate>& t)
        : pricer(p), keep(std::move(k)), today(t), since(p, {}) {}
    // Only a reference, so the pricer must outlive the Summarizer.
    const Pricer& pricer;
    Keep keep;
    std::optional<LocalDate> today;
    bool today_from_the_clock = false;
    // The span asked for, in seconds; the log's own first and last times narrow it at the end.
    Seconds lo = std::numeric_limits<Seconds>::min();
    Seconds hi = std::numeric_limits<Seconds>::max();
    Summary s;
    bool any = false;
    std::deque<Session> kept;
    std::map<Seconds, Totals> by_day;
    std::map<std::pair<int, int>, Totals> by_month;
    // The pointer stays valid while other days are added, because a std::map does not move its
    // entries; the same holds for `month`.
    Totals* day = nullptr;  // by_day's entry of day_key
    Seconds day_key = 0;
    Totals* month = nullptr;
    std::pair<int, int> month_key;
    std::array<Amount, kChartCells> cell{};
    // The cost since each reset, as if every reset were answered Yes.
    ChargeSinceReset since;
    std::int64_t session_cents = 0;  // the sessions' rounded cents, summed
    // The billing periods, by the day number of their first day.
    int limit_day = 0;
    std::optional<std::int64_t> limit;  // whole hundredths: the meter's figure reaches it
    struct Period {
        Totals totals;
        std::optional<Seconds> reached;
        std::optional<Seconds> meter_logged;
        std::string meter_figure;
    };
    std::map<std::int64_t, Period> periods;

    std::int64_t period_of(Seconds t) const {
        return days_from_civil(tariff::period_start(date_of(t), limit_day));
    }
    void count_periods(const Session& session);
};

void Summarizer::today_from_the_clock() {
    state_->today_from_the_clock = true;
}

void Summarizer::billing_periods(int limit_day, std::optional<double> limit) {
    state_->limit_day = limit_day;
    if (limit) {
        // For an amount in whole hundredths, reaching 1999.5 is the same as reaching 2000, so
        // rounding up loses nothing.
        state_->limit = static_cast<std::int64_t>(std::ceil(*limit));
    }
}

// The session cut at each period's first day, each part priced by the meter's rules; in the
// part where the period's charge reaches the limit, the second it does is searched by halves.
void Summarizer::State::count_periods(const Session& session) {
    bool first = true;
    for (Seconds a = session.start; a < session.end;) {
        const std::int64_t start_day = period_of(a);
        const LocalDate next = tariff::next_period_start(civil_from_days(start_day), limit_day);
        // A part ends at the session's end or at midnight of the next period's first day,
        // whichever comes first. With a period beginning on the 10th, a session from 23:50 on the
        // 9th to 00:20 gives parts of 600 and 1200 seconds, and is counted as a session only in
        // the first.
        const Seconds b = std::min(session.end, days_from_civil(next) * 86'400);
        Period& p = periods[start_day];
        Amount part;
        pricer.add_session(part, session.start, a, b);
        if (limit && !p.reached) {
            // Works on copies, so trying a time changes no total. It expects the period's sum
            // without the current part, which is why that part is added only after the search.
            const auto reaches = [&](Seconds to) {
                Amount sum = p.totals.exact;
                Amount piece;
                pricer.add_session(piece, session.start, a, to);
                pricer.add(sum, piece);
                return sum.hundredths >= *limit;
            };
            if (reaches(b)) {
                // The upper bound always reaches the limit. With a = 1000, b = 1008 and the limit
                // first reached at 1005, the middles 1004, 1006 and 1005 leave lo = 1004 and hi =
                // 1005. The second that brings the charge there begins at hi - 1, so 1004 is
                // stored. The search relies on a charge that does not fall as time goes on.
                Seconds lo = a;
                Seconds hi = b;
                while (hi - lo > 1) {
                    const Seconds mid = lo + (hi - lo) / 2;
                    (reaches(mid) ? hi : lo) = mid;
                }
                p.reached = hi - 1;
            }
        }
        pricer.add(p.totals.exact, part);
        p.totals.cents = pricer.cents(p.totals.exact);
        p.totals.online += b - a;
        p.totals.sessions += first ? 1 : 0;
        first = false;
        a = b;
    }
}

Summarizer::Summarizer(const Pricer& pricer, const Span& span,
                       const std::optional<LocalDate>& today, Keep keep)
    : state_(std::make_unique<State>(pricer, std::move(keep), today)) {
    if (span.from) {
        state_->lo = days_from_civil(*span.from) * 86'400;
    }
    if (span.to) {
        // The last day counts in full, up to 23:59:59, since hi itself is still inside the span.
        state_->hi = days_from_civil(*span.to) * 86'400 + 86'399;
    }
    state_->s.exact = pricer.exact();
}

// Defined here, where State is complete, as unique_ptr needs the full type to delete it.
Summarizer::~Summarizer() = default;

// Every time of a run, a session or a reset is an event's time, so it lies between the log's
// first and last: the span asked for alone decides whether it is reported.
void Summarizer::event(const LogEvent& e) {
    State& st = *state_;
    // Needs billing_periods to have been called before the events come. The first limit line of a
    // period is kept, and it creates the period even when no session falls in it.
    if (st.limit_day != 0 && e.message == Message::limit && e.time >= st.lo && e.time <= st.hi) {
        State::Period& p = st.periods[st.period_of(e.time)];
        if (!p.meter_logged) {
            p.meter_logged = e.time;
            p.meter_figure = e.figure;
        }
    }
    // The first event sets both ends; otherwise the initial 0 would count as a time and stretch
    // the log to 1970.
    if (!st.any) {
        st.s.log_first = e.time;
        st.s.log_last = e.time;
        st.any = true;
    }
    // The log's time can go back, so the first and last lines need not hold its earliest and
    // latest times.
    st.s.log_first = std::min(st.s.log_first, e.time);
    st.s.log_last = std::max(st.s.log_last, e.time);
}

void Summarizer::run(const Run& run) {
    State& st = *state_;
    // A run counts if any part of it overlaps the span, whereas a session counts by its start
    // alone.
    if (run.start <= st.hi && run.last >= st.lo) {
        ++st.s.runs;
    }
}

void Summarizer::session(const Session& session) {
    State& st = *state_;
    // Comes before the span check, because the charge since a reset runs over the whole log,
    // including sessions that are not reported.
    st.since.session(session);
    // A session that begins inside the span is counted whole, even where it runs past the span's
    // end.
    if (session.start < st.lo || session.start > st.hi) {
        return;
    }
    Session priced = session;
    Amount amount;
    // One pass gives both the session's exact amount and its shares of the weekday-and-hour cells,
    // so the two come from the same pieces.
    st.pricer.add_session_by_slot(
        session.start, session.start, session.end,
        [&](int cell, Seconds seconds, const Amount& charge) {
            st.pricer.add(amount, charge);
            st.pricer.add(st.cell[cell], charge);
            st.s.slots[cell].online += seconds;
        },
        session.end == session.start);
    priced.cents = st.pricer.cents(amount);
    const Seconds online = session.end - session.start;
    // Each row the exact sum of its sessions, rounded once.
    auto count = [&](Totals& t) {
        t.online += online;
        st.pricer.add(t.exact, amount);
        t.cents = st.pricer.cents(t.exact);
        ++t.sessions;
    };
    st.session_cents += priced.cents;
    // The sessions come in the log's order: mostly on the day and in the month of the last.
    const Seconds day = day_number(session.start);
    if (st.day == nullptr || st.day_key != day) {
        st.day = &st.by_day[day];
        st.day_key = day;
        const LocalDate d = civil_from_days(day);
        // The month can change only when the day does, so it is looked up only here. The key
        // includes the year, which keeps the same month of two years apart.
        if (st.month == nullptr || st.month_key != std::pair{d.year, d.month}) {
            st.month_key = {d.year, d.month};
            st.month = &st.by_month[st.month_key];
        }
    }
    count(*st.day);
    count(*st.month);
    count(st.s.totals);
    if (st.limit_day != 0) {
        st.count_periods(session);
    }
    st.s.unlogged_ends += session.how == SessionEnd::unlogged ? 1 : 0;
    if (session.clock != ClockChange::none) {
        ++st.s.clock_sessions;
        // A session logged as ending before its start adds 0 rather than a negative time.
        st.s.clock_logged += std::max<Seconds>(session.logged_end - session.start, 0);
        st.s.clock_priced += online;
        if (st.s.first_clock_sessions.size() < Summary::kFirstClock) {
            st.s.first_clock_sessions.push_back(priced);
        }
    }
    if (st.keep.session) {
        st.keep.session(priced);
    }
    // With a limit of 3, the fourth session pushes out the first. The check for 0 is needed: an
    // empty deque would match that limit, and pop_front on it is undefined.
    if (st.keep.sessions > 0) {
        if (st.kept.size() == st.keep.sessions) {
            st.kept.pop_front();
        }
        st.kept.push_back(priced);
    }
}

void Summarizer::reset(const Reset& reset) {
    State& st = *state_;
    Reset priced = reset;
    // Called for resets outside the span too, since each one restarts the sum that the next is
    // compared with.
    priced.cents_since = st.pricer.cents(st.since.reset(reset, true));
    if (reset.time >= st.lo && reset.time <= st.hi) {
        st.s.resets.push_back(priced);
    }
}

void Summarizer::clock(const ClockStep& step) {
    State& st = *state_;
    ++st.s.clock_steps;
    if (st.s.first_clock_steps.size() < Summary::kFirstClock) {
        st.s.first_clock_steps.push_back(step);
    }
}

// Moves the gathered results out of the state, so it can be called only once, after the builder
// has been finished.
Summary Summarizer::finish(const LogCounts& counts, std::size_t next_day_lines) {
    State& st = *state_;
    Summary s = std::move(st.s);
    s.unit_ms = st.pricer.unit_ms();
    s.lines = counts.lines;
    s.skipped = counts.skipped;
    s.first_skipped = counts.first_skipped;
    s.next_day_lines = next_day_lines;
    s.sessions.assign(std::make_move_iterator(st.kept.begin()),
                      std::make_move_iterator(st.kept.end()));
    st.kept.clear();
    s.dated = st.any;
    // Without an event there are no dates to narrow the span by; the summary keeps its default of
    // being empty.
    if (!st.any) {
        return s;
    }
    s.from = std::max(st.lo, s.log_first);
    s.to = std::min(st.hi, s.log_last);
    // A span wholly before or after the log's times leaves from later than to.
    s.empty = s.from > s.to;
    // The grid's cells, each priced once over all its pieces.
    for (int cell = 0; cell < kChartCells; ++cell) {
        s.slots[cell].cents = st.pricer.cents(st.cell[cell]);
    }
    for (const auto& [day, totals] : st.by_day) {
        s.days.push_back({civil_from_days(day), totals});
    }
    for (const auto& [day, p] : st.periods) {
        const LocalDate start = civil_from_days(day);
        // The day before the next period's first day, so neighbouring periods neither overlap nor
        // leave a gap.
        const LocalDate last =
            civil_from_days(days_from_civil(tariff::next_period_start(start, st.limit_day)) - 1);
        s.periods.push_back(
            {start, last, p.totals, st.limit, p.reached, p.meter_logged, p.meter_figure});
    }
    if (!s.empty) {
        // A stray date far off (a garbled line that still reads) must not make millions of days.
        Seconds first = std::max(day_number(s.from), day_number(s.to) - (kChartDays - 1));
        // For days 0 to 9999, first is 6000 and the rows run from 6000 to 9999, exactly kChartDays
        // of them.
        s.all_days_cut = first > day_number(s.from);
        for (Seconds day = first; day <= day_number(s.to); ++day) {
            // Days without sessions get a row of zeros, so the chart has no gaps.
            auto found = st.by_day.find(day);
            s.all_days.push_back(
                {civil_from_days(day), found == st.by_day.end() ? Totals{} : found->second});
        }
    }
    std::optional<LocalDate> today = st.today;
    // Applies only to a day taken from the clock; a day the user named stands even if the log runs
    // past it.
    if (today && st.today_from_the_clock &&
        days_from_civil(date_of(s.log_last)) > days_from_civil(*today)) {
        today = date_of(s.log_last);
    }
    for (const auto& [month, totals] : st.by_month) {
        MonthRow row;
        row.year = month.first;
        row.month = month.second;
        row.totals = totals;
        row.days_in_month = days_in_month(row.year, row.month);
        if (today && today->year == row.year && today->month == row.month) {
            row.days_so_far = today->day;
            // Rounded to the nearest cent, halves up.
            std::int64_t num = totals.cents * row.days_in_month;
            std::int64_t den = row.days_so_far;
            // With 1000 cents by day 7 of a 30-day month, 30000 / 7 gives 4285 with remainder 5,
            // and 2 * 5 >= 7 rounds up to 4286. A negative remainder is first made positive, so
            // that -5 / 2 becomes -3 with remainder 1 and rounds to -2.
            std::int64_t q = num / den;
            std::int64_t r = num % den;
            if (r < 0) {
                r += den;
                --q;
            }
            row.projected_cents = q + (2 * r >= den ? 1 : 0);
        }
        s.months.push_back(row);
    }
    std::int64_t days = 0;
    std::int64_t months = 0;
    for (const DayRow& day : s.days) {
        days += day.totals.cents;
    }
    for (const MonthRow& month : s.months) {
        months += month.totals.cents;
    }
    // Two sessions that each round to 0 cents can total 1 cent. Any one of the three sums being
    // off sets the flag.
    s.rows_do_not_add_up =
        st.session_cents != s.totals.cents || days != s.totals.cents || months != s.totals.cents;
    return s;
}

// Keeps every session of the span, as the default Keep has no practical limit. It never calls
// billing_periods, so the summary has no periods.
Summary summarize(const History& history, const Pricer& pricer, const Span& span,
                  const std::optional<LocalDate>& today) {
    // In the log's order, as the streaming read hands them on.
    Summarizer summarizer(pricer, span, today, {});
    HistoryBuilder builder({
        [&](const Run& run) { summarizer.run(run); },
        [&](const Session& session) { summarizer.session(session); },
        [&](const Reset& reset) { summarizer.reset(reset); },
        [&](const ClockStep& step) { summarizer.clock(step); },
    });
    for (const LogEvent& e : history.events) {
        summarizer.event(e);
        builder.add(e);
    }
    // Must precede summarizer.finish, or the last run and whatever is still queued would be left
    // out of the sums.
    builder.finish();
    LogCounts counts;
    counts.lines = history.lines;
    counts.skipped = history.skipped;
    counts.first_skipped = history.first_skipped;
    return summarizer.finish(counts, history.next_day_lines);
}

}  // namespace dialmeter::history
