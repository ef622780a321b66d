// The report's renderings of the history model: terminal tables, CSV, JSON and an HTML page.
// They lay out the tables (report/tables.h) that history::Summarizer and the replay computed
// and compute nothing themselves. A rendering hears each session as the log is read when it
// shows them as they come (CSV, JSON), and the summary at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "history/history.h"
#include "history/replay_result.h"
#include "report/tables.h"
#include "text/number_settings.h"
#include "text/number_text.h"
#include "text/time_text.h"

namespace dialmeter::report {

struct Tables {
    bool sessions = false;
    bool days = false;
    bool months = false;
    bool resets = false;
    // The billing periods of a LimitDay, when the tariff has one.
    bool periods = false;
    // The days table shows only the last this many days (0: all of them).
    std::size_t last_days = 0;
};

// What the report is about, for its headings.
struct Sources {
    std::string log;        // the log's file name, as given
    std::string tariff;     // the tariff's file name
    int missing_rates = 0;  // of the 168 [Stoimost] keys: those hours cost nothing
};

// The JSON object's "version": raised when a key changes its meaning or goes.
inline constexpr int kJsonVersion = 3;

std::string_view decided_text(history::Decided decided);
// The meter's own figure for the heading: "Summa 12345 in the Data.ini beside the log, the
// figure 12.35", or that there is none.
std::string meter_figure_text(const history::Summary& summary, const NumberSettings& settings);

class Rendering {
  public:
    virtual ~Rendering() = default;
    // The last this many sessions the summary keeps for the rendering.
    virtual std::size_t sessions_kept() const { return 0; }
    // Whether it takes each session as it comes, through session().
    virtual bool takes_sessions() const { return false; }
    virtual void session(const history::Session&) {}
    virtual void finish(const history::Summary& summary, const history::ReplayResult* replay) = 0;
};

// The sessions once more, priced as before and in the same order: a second reading of the log,
// for a rendering that lays them out after what it can only say once it has seen them all.
using SessionsAgain =
    std::function<void(const std::function<void(const history::Session&)>& session)>;

// Terminal tables, with a heading that states the span the log covers, and the replay beside
// the logged figures when there is one. Its sessions table needs the widths of all the rows
// before the first: with `again` it measures them as they come and writes them from a second
// reading, keeping none; without, the summary keeps them all.
std::unique_ptr<Rendering> text_rendering(std::ostream& out, const Tables& tables,
                                          const Sources& sources, const NumberSettings& settings,
                                          SessionsAgain again = {});
// RFC 4180: one table, a header line, CR LF line ends.
std::unique_ptr<Rendering> csv_rendering(std::ostream& out, TableId table);
// One JSON object with the span and the tables asked for (and the replay when given).
std::unique_ptr<Rendering> json_rendering(std::ostream& out, const Tables& tables,
                                          const Sources& sources);
// One self-contained page: tables and inline SVG charts, no scripts, nothing fetched.
std::unique_ptr<Rendering> html_rendering(std::string& page, const Sources& sources,
                                          const NumberSettings& settings);

// The same over a summary that keeps its sessions.
void write_text(std::ostream& out, const history::Summary& summary, const Tables& tables,
                const Sources& sources, const NumberSettings& settings,
                const history::ReplayResult* replay = nullptr);
using CsvTable = TableId;
void write_csv(std::ostream& out, const history::Summary& summary, CsvTable table);
void write_json(std::ostream& out, const history::Summary& summary, const Tables& tables,
                const Sources& sources, const history::ReplayResult* replay);
std::string html_page(const history::Summary& summary, const Sources& sources,
                      const history::ReplayResult* replay, const NumberSettings& settings);

}  // namespace dialmeter::report
