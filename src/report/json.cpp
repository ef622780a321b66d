#include <cmath>
#include <nlohmann/json.hpp>

#include "report/report.h"
#include "settings/numbers.h"

namespace dialmeter::report {

namespace {

using nlohmann::ordered_json;

// Money as a number of the figure's unit: the double nearest to the cents, which the shortest
// form of a double prints with its two decimals exactly.
ordered_json money(std::int64_t cents) {
    return static_cast<double>(cents) / 100;
}

// A total as its 7 significant digits.
ordered_json single(double x) {
    if (!std::isfinite(x)) {
        return nullptr;
    }
    return ordered_json::parse(seven_digits(x, NumberSettings::invariant()));
}

ordered_json totals(const history::Totals& t) {
    return {{"seconds", t.online}, {"sessions", t.sessions}, {"cost", money(t.cents)}};
}

}  // namespace

void write_json(std::ostream& out, const history::Summary& s, const Tables& tables,
                const Sources& sources, const history::ReplayResult* replay) {
    ordered_json j;
    j["log"] = sources.log;
    j["tariff"] = sources.tariff;
    j["missing_rates"] = sources.missing_rates;
    j["lines"] = s.lines;
    j["skipped"] = s.skipped;
    ordered_json skipped = ordered_json::array();
    for (const history::SkippedLine& line : s.first_skipped) {
        skipped.push_back({{"line", line.line}, {"text", line.text}});
    }
    j["first_skipped"] = skipped;
    if (s.lines > s.skipped) {
        j["log_first"] = time_text(s.log_first, 'T');
        j["log_last"] = time_text(s.log_last, 'T');
        if (!s.empty) {
            j["from"] = time_text(s.from, 'T');
            j["to"] = time_text(s.to, 'T');
        }
    }
    j["runs"] = s.runs;
    j["unlogged_ends"] = s.unlogged_ends;
    j["total"] = totals(s.totals);
    if (tables.sessions) {
        ordered_json rows = ordered_json::array();
        for (const history::Session& x : s.sessions) {
            rows.push_back({{"start", time_text(x.start, 'T')},
                            {"end", time_text(x.end, 'T')},
                            {"seconds", x.end - x.start},
                            {"cost", money(x.cents)},
                            {"ended", how_text(x.how)}});
        }
        j["sessions"] = rows;
    }
    if (tables.days) {
        ordered_json rows = ordered_json::array();
        for (const history::DayRow& d : s.days) {
            ordered_json row = {{"day", date_text(d.date)}};
            row.update(totals(d.totals));
            rows.push_back(row);
        }
        j["days"] = rows;
    }
    if (tables.months) {
        ordered_json rows = ordered_json::array();
        for (const history::MonthRow& m : s.months) {
            ordered_json row = {{"month", date_text({m.year, m.month, 1}).substr(0, 7)}};
            row.update(totals(m.totals));
            if (m.projected_cents) {
                row["projected"] = money(*m.projected_cents);
                row["days_so_far"] = m.days_so_far;
                row["days_in_month"] = m.days_in_month;
            }
            rows.push_back(row);
        }
        j["months"] = rows;
    }
    if (tables.resets) {
        ordered_json rows = ordered_json::array();
        for (const history::Reset& r : s.resets) {
            rows.push_back({{"time", time_text(r.time, 'T')}, {"figure", r.figure}});
        }
        j["resets"] = rows;
    }
    if (replay != nullptr) {
        ordered_json rows = ordered_json::array();
        for (const history::ResetReplay& r : replay->resets) {
            ordered_json row = {{"time", time_text(r.time, 'T')}, {"logged", r.logged}};
            if (r.logged_value) {
                row["logged_value"] = single(*r.logged_value);
            }
            row["replayed"] = single(r.replayed);
            row["agrees"] = r.agrees;
            row["answer"] = r.yes ? "yes" : "no";
            row["decided"] = decided_text(r.decided);
            row["tariff"] = money(r.tariff_cents);
            rows.push_back(row);
        }
        j["replay"] = {{"start_total", single(replay->start_total)},
                       {"start_total_given", replay->start_total_given},
                       {"interval_redraw", replay->interval_redraw},
                       {"interval_inet", replay->interval_inet},
                       {"resets", rows},
                       {"final_total", single(replay->final_total)},
                       {"final_summa", replay->final_summa},
                       {"logged_summa", replay->logged_summa ? ordered_json(*replay->logged_summa)
                                                             : ordered_json()},
                       {"summa_agrees", replay->summa_agrees},
                       {"unlogged_runs", replay->unlogged_runs},
                       {"tariff", money(replay->tariff_cents)}};
    }
    out << j.dump(2) << '\n';
}

}  // namespace dialmeter::report
