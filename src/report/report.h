// The report's renderings of the history model: terminal tables, CSV, JSON and an HTML page.
// They lay out what history::summarize and the replay computed and compute nothing themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "history/history.h"
#include "history/replay_result.h"
#include "text/number_settings.h"

namespace dialmeter::report {

struct Tables {
    bool sessions = false;
    bool days = false;
    bool months = false;
    bool resets = false;
    // The days table shows only the last this many days (0: all of them).
    std::size_t last_days = 0;
};

// What the report is about, for its headings.
struct Sources {
    std::string log;        // the log's file name, as given
    std::string tariff;     // the tariff's file name
    int missing_rates = 0;  // of the 168 [Stoimost] keys: those hours cost nothing
};

// Cents as money in the user's number settings: 1,234.56; -0.50.
std::string money_text(std::int64_t cents, const NumberSettings& settings);
// Cents as a plain number: 1234.56.
std::string money_plain(std::int64_t cents);
// Seconds online as H:MM:SS, hours unbounded.
std::string duration_text(history::Seconds seconds);
// "YYYY-MM-DD HH:MM:SS", or with "T" between for ISO 8601.
std::string time_text(history::Seconds t, char between = ' ');
std::string date_text(const LocalDate& date);
std::string_view weekday_name(int weekday0);  // Monday 0
std::string_view how_text(history::SessionEnd how);
std::string_view decided_text(history::Decided decided);
// "1 session", "2 sessions".
std::string count_of(std::size_t n, std::string_view one, std::string_view many);
// The meter's own figure for the heading: "Summa 12345 in Data.ini, the meter's figure 12.35",
// or why there is none.
std::string meter_figure_text(const history::Summary& summary, const NumberSettings& settings);

// Terminal tables, with a heading that states the span the log covers.
void write_text(std::ostream& out, const history::Summary& summary, const Tables& tables,
                const Sources& sources, const NumberSettings& settings);
// The replay beside the logged figures, "Summa" and the tariff's money.
void write_replay_text(std::ostream& out, const history::ReplayResult& replay,
                       const history::Summary& summary, const NumberSettings& settings);

// RFC 4180: one table, a header line, CR LF line ends.
enum class CsvTable { sessions, days, months, resets, total };
void write_csv(std::ostream& out, const history::Summary& summary, CsvTable table);

// One JSON object with the span and the tables asked for (and the replay when given).
void write_json(std::ostream& out, const history::Summary& summary, const Tables& tables,
                const Sources& sources, const history::ReplayResult* replay);

// One self-contained page: tables and inline SVG charts, no scripts, nothing fetched.
std::string html_page(const history::Summary& summary, const Sources& sources,
                      const history::ReplayResult* replay, const NumberSettings& settings);

}  // namespace dialmeter::report
