// The report's tables, described once: each table's columns, their keys and headings and the
// kind of value each holds, and the row of values of each session, day, month and reset. The
// renderings only lay these out, each kind in its own way: for people (terminal, HTML) in
// the user's number settings, for programs (CSV, JSON) in fixed forms.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "history/history.h"
#include "history/replay_result.h"
#include "text/translation.h"

namespace dialmeter::report {

enum class Kind {
    time,        // local seconds: "YYYY-MM-DD HH:MM:SS"; ISO 8601 with "T" in JSON
    day,         // "YYYY-MM-DD"
    month,       // "YYYY-MM"
    weekday,     // of the row's day, "Mon": for people only, left out of CSV and JSON
    duration,    // seconds: H:MM:SS for people, whole seconds for programs
    count,       // a whole number
    money,       // cents: the user's money form for people, 1234.56 for programs
    projection,  // the running month's cents projected to its end, with its days so far and
                 // days in the month: "projected 238.31 (20 of 31 days)" for people
    figure,      // a figure as the meter logged or stored it (its separator "." or ","): for
                 // people in the user's number form, as the meter would show it; for programs
                 // as it stands
    text,        // a text as logged or named (UTF-8): escaped by every rendering
};

// A kind that only people see.
constexpr bool for_people_only(Kind kind) {
    return kind == Kind::weekday;
}
// Right-aligned in the tables for people.
constexpr bool is_numeric(Kind kind) {
    return kind == Kind::duration || kind == Kind::count || kind == Kind::money;
}

struct Column {
    std::string_view key;  // the CSV header's and the JSON object's name
    const char* heading;   // the heading for people, marked for the catalogues
    Kind kind;
};

// One cell: `number` for the numeric kinds and time, `text` for the others; `missing` when the
// row has no value there (an empty cell, a key left out). A projection keeps its days in
// `days_so_far` and `days_in_month`.
struct Value {
    std::int64_t number = 0;
    std::string text;
    bool missing = false;
    int days_so_far = 0;
    int days_in_month = 0;
};
using Row = std::vector<Value>;

struct Table {
    std::string_view name;  // the JSON array's name and the HTML table's id
    std::span<const Column> columns;
};

// total: one row, the report's cost beside the meter's own figure; replay: the replay's figure
// beside each logged one, and its end beside "Summa".
enum class TableId { sessions, days, months, resets, total, replay, periods };
const Table& table(TableId id);

// What the periods' table is, for the renderings for people.
inline constexpr const char* kPeriodsHeading =
    tr_noop("Billing periods, the limit counting each period's charge as the meter does");

Row row_of(const history::Session& session);
// The same into a row kept for the next, for the renderings that write millions of them.
void fill_row(Row& row, const history::Session& session);
Row row_of(const history::DayRow& day);
Row row_of(const history::MonthRow& month);
Row row_of(const history::Reset& reset);
Row row_of(const history::PeriodRow& period);
// The months table's last line: "Total" and the sums.
Row total_row(const history::Totals& totals);
// The total table's one row.
Row row_of(const history::Summary& summary);
// The total row's note: why the meter's figure and the cost differ, and where the clock went
// back.
std::string total_note(const history::Summary& summary);
// The replay table's rows: one a reset, then the end ("Summa" beside "Summa").
std::vector<Row> rows_of(const history::ReplayResult& replay);

// A session's end as the tables say it: "ended" (the log cannot tell a hang-up from a lost
// line), "shut-down", "unlogged".
std::string_view how_text(history::SessionEnd how);

}  // namespace dialmeter::report
