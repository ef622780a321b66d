/*
 * Describes the report's tables as lists of columns and turns the history's records into rows that
 * fit them. A rendering takes the description from table() and the values from row_of, fill_row or
 * rows_of, and walks the two side by side. Cells are tied to columns by position alone, so a
 * column list and the function that fills it have to change together. Headings are only marked for
 * translation here, while texts inside cells are translated as the row is made, under the language
 * in force at that moment.
 */
#include "report/tables.h"

#include "report/report.h"
#include "settings/numbers.h"
#include "text/time_text.h"
#include "text/translation.h"

namespace dialmeter::report {

namespace {

// The first string of each column is also its JSON key, which append_row writes without escaping,
// so it has to stay free of quotes and backslashes. fill_row sets these five cells in this order.
constexpr Column kSessionColumns[] = {
    {"start", tr_noop("Start"), Kind::time},          {"end", tr_noop("End"), Kind::time},
    {"seconds", tr_noop("Duration"), Kind::duration}, {"cost", tr_noop("Cost"), Kind::money},
    {"ended", tr_noop("Ended"), Kind::text},
};
constexpr Column kDayColumns[] = {
    {"day", tr_noop("Day"), Kind::day},
    {"weekday", "", Kind::weekday},
    {"seconds", tr_noop("Online"), Kind::duration},
    {"sessions", tr_noop("Sessions"), Kind::count},
    {"cost", tr_noop("Cost"), Kind::money},
};
// The last column carries an amount and two day counts in a single cell.
constexpr Column kMonthColumns[] = {
    {"month", tr_noop("Month"), Kind::month},
    {"seconds", tr_noop("Online"), Kind::duration},
    {"sessions", tr_noop("Sessions"), Kind::count},
    {"cost", tr_noop("Cost"), Kind::money},
    {"projected", "", Kind::projection},
};
constexpr Column kResetColumns[] = {
    {"time", tr_noop("Reset"), Kind::time},
    {"figure", tr_noop("Figure logged"), Kind::figure},
    {"cost_since_previous", tr_noop("Cost since the reset before"), Kind::money},
};
// Filled by row_of for a whole summary. The JSON rendering writes its "total" and "meter" objects
// without this list, so a key changed here does not change there.
constexpr Column kTotalColumns[] = {
    {"seconds", tr_noop("Online"), Kind::duration},
    {"sessions", tr_noop("Sessions"), Kind::count},
    {"cost", tr_noop("Cost"), Kind::money},
    {"meter_summa", tr_noop("Summa"), Kind::figure},
    {"meter_figure", tr_noop("Meter's figure"), Kind::figure},
    {"note", "", Kind::text},
};
// Filled by rows_of, eight cells to a row. The JSON replay is likewise written separately and has
// keys of its own.
constexpr Column kReplayColumns[] = {
    {"time", tr_noop("Reset"), Kind::time},
    {"logged", tr_noop("Meter logged"), Kind::figure},
    {"replayed", tr_noop("Replay"), Kind::figure},
    {"agrees", "", Kind::text},
    {"tariff", tr_noop("At the tariff"), Kind::money},
    {"answer", tr_noop("Answer"), Kind::text},
    {"open_below", tr_noop("Open below"), Kind::figure},
    {"open_above", tr_noop("Open above"), Kind::figure},
};

// Limit, reached and meter_logged are the cells that may be missing; the others always hold a
// value, if only an empty text.
constexpr Column kPeriodColumns[] = {
    {"start", tr_noop("Period"), Kind::day},
    {"last", tr_noop("To"), Kind::day},
    {"seconds", tr_noop("Online"), Kind::duration},
    {"sessions", tr_noop("Sessions"), Kind::count},
    {"cost", tr_noop("Cost"), Kind::money},
    {"limit", tr_noop("Limit"), Kind::money},
    {"reached", tr_noop("Reached"), Kind::time},
    {"meter_logged", tr_noop("Meter logged"), Kind::time},
    {"meter_figure", tr_noop("Figure logged"), Kind::figure},
};

// Indexed by the numeric value of TableId, so the entries have to stand in the order of that enum.
// The names serve as the keys of the JSON arrays.
const Table kTables[] = {
    {"sessions", kSessionColumns}, {"days", kDayColumns},    {"months", kMonthColumns},
    {"resets", kResetColumns},     {"total", kTotalColumns}, {"replay", kReplayColumns},
    {"periods", kPeriodColumns},
};

// The members are set by position: number, text, missing, days so far, days in the month.
Value number(std::int64_t n) {
    return {n, {}, false, 0, 0};
}
// An empty string still counts as present: JSON writes "" for it and does not leave the key out.
Value text(std::string t) {
    return {0, std::move(t), false, 0, 0};
}

}  // namespace

// The reference is to a constant array and stays valid while the program runs. The id is not
// checked against the array's size.
const Table& table(TableId id) {
    return kTables[static_cast<int>(id)];
}

std::string_view how_text(history::SessionEnd how) {
    switch (how) {
        case history::SessionEnd::lost:
            return tr("ended");
        case history::SessionEnd::shutdown:
            return tr("shut-down");
        case history::SessionEnd::unlogged:
            return tr("unlogged");
    }
    // Reached only by a value outside the three above; leaving out a default lets a compiler warn
    // when an enumerator is added.
    return "?";
}

// Overwrites a row that may still hold the session before, so a caller can pass the same one each
// time. Whatever a session cell shows has to be set again here, or the old value would remain.
void fill_row(Row& row, const history::Session& x) {
    row.resize(5);
    // The duration is worked out here from the two times: a start of 1000 and an end of 1090 give
    // 90 seconds.
    const std::int64_t numbers[4] = {x.start, x.end, x.end - x.start, x.cents};
    for (std::size_t c = 0; c < 4; ++c) {
        row[c].number = numbers[c];
        row[c].missing = false;
    }
    // Replaces the text of the session before, which has to happen ahead of the appending below.
    row[4].text.assign(how_text(x.how));
    // A session whose times a change of the clock makes impossible says so where it ended.
    if (x.clock != history::ClockChange::none) {
        row[4].text += ", " + history::clock_text(x);
    }
    row[4].missing = false;
}

Row row_of(const history::Session& x) {
    Row row;
    fill_row(row, x);
    return row;
}

Row row_of(const history::DayRow& d) {
    // weekday() runs one ahead of the index weekday_name takes, so a weekday of 1 asks for name 0.
    return {text(date_text(d.date)), text(std::string(weekday_name(weekday(d.date) - 1))),
            number(d.totals.online), number(static_cast<std::int64_t>(d.totals.sessions)),
            number(d.totals.cents)};
}

Row row_of(const history::MonthRow& m) {
    Value projected;
    // A projection of zero is still a projection; only its absence marks the cell missing, and the
    // day counts then go with it.
    if (m.projected_cents) {
        projected = {*m.projected_cents, {}, false, m.days_so_far, m.days_in_month};
    } else {
        projected.missing = true;
    }
    return {text(month_text(m.year, m.month)), number(m.totals.online),
            number(static_cast<std::int64_t>(m.totals.sessions)), number(m.totals.cents),
            projected};
}

Row row_of(const history::Reset& r) {
    return {number(r.time), text(r.figure), number(r.cents_since)};
}

Row row_of(const history::PeriodRow& p) {
    // The zero put in for an absent number is just a filler. The missing flag is what tells a
    // limit of 0 from no limit at all.
    auto maybe = [](const std::optional<std::int64_t>& n) {
        Value v = number(n.value_or(0));
        v.missing = !n;
        return v;
    };
    return {text(date_text(p.start)), text(date_text(p.last)),
            number(p.totals.online),  number(static_cast<std::int64_t>(p.totals.sessions)),
            number(p.totals.cents),   maybe(p.limit_cents),
            maybe(p.reached),         maybe(p.meter_logged),
            text(p.meter_figure)};
}

// Joins into one text what JSON gives apart, as the meter's note and the clock's notes. Each clock
// note gets a space before it and a full stop after it.
std::string total_note(const history::Summary& s) {
    std::string note = history::figure_note(s);
    for (const std::string& clock : history::clock_notes(s)) {
        note += " " + clock + ".";
    }
    return note;
}

// An absent Summa or figure becomes an empty text here and is not flagged missing.
Row row_of(const history::Summary& s) {
    return {number(s.totals.online),
            number(static_cast<std::int64_t>(s.totals.sessions)),
            number(s.totals.cents),
            text(s.meter_summa.value_or("")),
            text(s.meter_figure ? seven_digits(*s.meter_figure, NumberSettings::invariant())
                                : std::string()),
            text(total_note(s))};
}

// Gives one row for each reset and a closing one that sets the logged Summa against the replayed
// one.
std::vector<Row> rows_of(const history::ReplayResult& replay) {
    std::vector<Row> rows;
    const auto figure = [](double x) { return text(seven_digits(x, NumberSettings::invariant())); };
    Value none;
    none.missing = true;
    // A replay that did not run has nothing to compare, so a single row carries the reason in the
    // column for agreement, and no closing row follows.
    if (!replay.refused.empty()) {
        rows.push_back({none, text(""), text(""),
                        text(trf("not run: %s", refusal_text(replay.refusal))), none, text(""),
                        text(""), text("")});
        return rows;
    }
    for (const history::ResetReplay& r : replay.resets) {
        // The order of the tests matters: "within" is said only of a figure that does not agree,
        // and the click is looked at only when neither holds.
        rows.push_back({number(r.time), text(r.logged), figure(r.replayed),
                        text(r.agrees    ? tr("agrees")
                             : r.within  ? tr("within")
                             : r.clicked ? tr("differs")
                                         : tr("differs (hidden)")),
                        number(r.tariff_cents),
                        text(r.yes ? trf("yes (%s)", decided_text(r.decided))
                                   : trf("no (%s)", decided_text(r.decided))),
                        figure(r.open_below), figure(r.open_above)});
    }
    // Without a logged Summa there is nothing to hold the replay against, so the verdict and both
    // open cells stay blank, while the replayed Summa and the tariff's cost are still shown.
    rows.push_back({none,
                    text(replay.logged_summa ? "Summa " + *replay.logged_summa
                                             : std::string(tr("Summa (none)"))),
                    text("Summa " + replay.final_summa),
                    text(!replay.logged_summa  ? ""
                         : replay.summa_agrees ? tr("agrees")
                         : replay.summa_within ? tr("within")
                                               : tr("differs")),
                    number(replay.tariff_cents), text(""),
                    replay.logged_summa ? figure(replay.summa_open_below) : text(""),
                    replay.logged_summa ? figure(replay.summa_open_above) : text("")});
    return rows;
}

// Its five cells fit the columns of the months table, with the label in place of the month and no
// projection. The days table has a weekday in second place, so this row would not line up there.
Row total_row(const history::Totals& t) {
    Value none;
    none.missing = true;
    return {text(tr("Total")), number(t.online), number(static_cast<std::int64_t>(t.sessions)),
            number(t.cents), none};
}

}  // namespace dialmeter::report
