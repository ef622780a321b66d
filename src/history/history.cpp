#include "history/history.h"

#include <algorithm>
#include <map>

namespace dialmeter::history {

namespace {

Seconds day_number(Seconds t) {
    return t >= 0 ? t / 86'400 : (t + 1) / 86'400 - 1;
}

}  // namespace

LocalDate date_of(Seconds t) {
    return civil_from_days(day_number(t));
}

int days_in_month(int year, int month) {
    LocalDate first{year, month, 1};
    LocalDate next = month == 12 ? LocalDate{year + 1, 1, 1} : LocalDate{year, month + 1, 1};
    return static_cast<int>(days_from_civil(next) - days_from_civil(first));
}

History build_history(LogRead read) {
    History history;
    history.events = std::move(read.events);
    history.lines = read.lines;
    history.skipped = read.skipped;
    history.first_skipped = std::move(read.first_skipped);

    std::optional<Session> open;
    auto end_session = [&](Seconds at, SessionEnd how) {
        if (open) {
            open->end = std::max(at, open->start);
            open->how = how;
            history.sessions.push_back(*open);
            open.reset();
        }
    };
    auto end_run = [&](std::size_t end_event) {
        if (history.runs.empty()) {
            return;
        }
        Run& run = history.runs.back();
        run.end_event = end_event;
        if (!run.shutdown_logged) {
            end_session(run.last, SessionEnd::unlogged);
        }
    };

    for (std::size_t i = 0; i < history.events.size(); ++i) {
        const LogEvent& e = history.events[i];
        history.next_day_lines += e.next_day ? 1 : 0;
        if (e.message == Message::start || history.runs.empty() ||
            history.runs.back().shutdown_logged) {
            // A line after a shut-down that is no start belongs to a run whose start line is
            // missing, as do the lines before the log's first start.
            end_run(i);
            Run run;
            run.start = e.time;
            run.last = e.time;
            run.start_logged = e.message == Message::start;
            run.first_event = i;
            history.runs.push_back(run);
        }
        Run& run = history.runs.back();
        run.last = std::max(run.last, e.time);
        switch (e.message) {
            case Message::start:
            case Message::ready:
                break;
            case Message::connected:
                // A second find without a loss between: the first session's end went unlogged.
                end_session(run.last, SessionEnd::unlogged);
                open =
                    Session{e.time, e.time, SessionEnd::lost, history.runs.size() - 1, e.line, 0};
                break;
            case Message::lost:
                end_session(e.time, SessionEnd::lost);
                break;
            case Message::reset:
                history.resets.push_back({e.time, e.figure, history.runs.size() - 1, i, e.line,
                                          history.sessions.size(), open.has_value()});
                break;
            case Message::shutdown:
                end_session(e.time, SessionEnd::shutdown);
                run.shutdown_logged = true;
                break;
        }
    }
    end_run(history.events.size());
    return history;
}

ChargesSinceResets charges_since_resets(const History& history, const Pricer& pricer,
                                        const Amount& start,
                                        const std::vector<bool>& answered_yes) {
    ChargesSinceResets charges;
    Amount money = start;
    std::size_t next = 0;  // the first session not yet wholly added
    // A session cut by a reset goes on from the reset's time.
    bool cut = false;
    Seconds cut_from = 0;
    auto add_session = [&](const Session& session, Seconds until) {
        const Seconds from = cut ? std::max(session.start, cut_from) : session.start;
        pricer.add(money, from, std::max(from, until));
    };
    for (std::size_t r = 0; r < history.resets.size(); ++r) {
        const Reset& reset = history.resets[r];
        for (; next < reset.sessions_before && next < history.sessions.size(); ++next) {
            add_session(history.sessions[next], history.sessions[next].end);
            cut = false;
        }
        if (reset.online && next < history.sessions.size()) {
            add_session(history.sessions[next], reset.time);
            cut = true;
            cut_from = std::max(reset.time, history.sessions[next].start);
        }
        charges.at_reset.push_back(money);
        if (r >= answered_yes.size() || answered_yes[r]) {
            money = {};
        }
    }
    for (; next < history.sessions.size(); ++next) {
        add_session(history.sessions[next], history.sessions[next].end);
        cut = false;
    }
    charges.at_end = money;
    return charges;
}

Summary summarize(const History& history, const Pricer& pricer, const Span& span,
                  const std::optional<LocalDate>& today) {
    Summary s;
    s.lines = history.lines;
    s.skipped = history.skipped;
    s.first_skipped = history.first_skipped;
    s.next_day_lines = history.next_day_lines;
    s.exact = pricer.exact();
    if (history.events.empty()) {
        return s;
    }
    s.log_first = history.events.front().time;
    s.log_last = history.events.front().time;
    for (const LogEvent& e : history.events) {
        s.log_first = std::min(s.log_first, e.time);
        s.log_last = std::max(s.log_last, e.time);
    }
    Seconds lo = span.from ? days_from_civil(*span.from) * 86'400 : s.log_first;
    Seconds hi = span.to ? days_from_civil(*span.to) * 86'400 + 86'399 : s.log_last;
    s.from = std::max(lo, s.log_first);
    s.to = std::min(hi, s.log_last);
    s.empty = s.from > s.to;

    std::map<Seconds, Totals> by_day;
    std::map<std::pair<int, int>, Totals> by_month;
    for (const Session& session : history.sessions) {
        if (session.start < s.from || session.start > s.to) {
            continue;
        }
        Session priced = session;
        Amount amount;
        pricer.add_by_slot(session.start, session.end,
                           [&](int slot, Seconds seconds, const Amount& charge) {
                               pricer.add(amount, charge);
                               s.slots[slot].online += seconds;
                           });
        priced.cents = pricer.cents(amount);
        Seconds online = session.end - session.start;
        auto count = [&](Totals& t) {
            t.online += online;
            pricer.add(t.exact, amount);
            t.cents = pricer.cents(t.exact);
            ++t.sessions;
        };
        count(by_day[day_number(session.start)]);
        LocalDate d = date_of(session.start);
        count(by_month[{d.year, d.month}]);
        count(s.totals);
        s.unlogged_ends += session.how == SessionEnd::unlogged ? 1 : 0;
        s.sessions.push_back(priced);
    }
    // The grid's cells, each priced once over all its pieces.
    {
        std::array<Amount, kSlots> cell{};
        for (const Session& session : s.sessions) {
            pricer.add_by_slot(
                session.start, session.end,
                [&](int slot, Seconds, const Amount& charge) { pricer.add(cell[slot], charge); });
        }
        for (int slot = 0; slot < kSlots; ++slot) {
            s.slots[slot].cents = pricer.cents(cell[slot]);
        }
    }
    for (const auto& [day, totals] : by_day) {
        s.days.push_back({civil_from_days(day), totals});
    }
    if (!s.empty) {
        // A stray date far off (a garbled line that still reads) must not make millions of days.
        Seconds first = std::max(day_number(s.from), day_number(s.to) - (kChartDays - 1));
        s.all_days_cut = first > day_number(s.from);
        for (Seconds day = first; day <= day_number(s.to); ++day) {
            auto found = by_day.find(day);
            s.all_days.push_back(
                {civil_from_days(day), found == by_day.end() ? Totals{} : found->second});
        }
    }
    for (const auto& [month, totals] : by_month) {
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
    for (const Run& run : history.runs) {
        if (run.start <= s.to && run.last >= s.from) {
            ++s.runs;
        }
    }
    const ChargesSinceResets since = charges_since_resets(history, pricer, {}, {});
    for (std::size_t r = 0; r < history.resets.size(); ++r) {
        const Reset& reset = history.resets[r];
        if (reset.time >= s.from && reset.time <= s.to) {
            s.resets.push_back(reset);
            s.reset_cents.push_back(pricer.cents(since.at_reset[r]));
        }
    }
    std::int64_t sessions = 0;
    std::int64_t days = 0;
    std::int64_t months = 0;
    for (const Session& session : s.sessions) {
        sessions += session.cents;
    }
    for (const DayRow& day : s.days) {
        days += day.totals.cents;
    }
    for (const MonthRow& month : s.months) {
        months += month.totals.cents;
    }
    s.rows_do_not_add_up =
        sessions != s.totals.cents || days != s.totals.cents || months != s.totals.cents;
    return s;
}

}  // namespace dialmeter::history
