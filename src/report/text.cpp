/*
 * Writes the report as plain text for people: sentences on the log, the tariff, the cost and the
 * meter's own figure, then the tables asked for, then the replay's comparison. The output is all
 * written by finish; sessions passed in before it are only measured. Tables go through Grid, which
 * must know the widest cell of a column before it can write a line, so rows are either kept or
 * made twice. When the sessions can be read again, finish has them brought a second time through
 * the stored function; otherwise it takes them from the summary.
 */
#include <vector>

#include "report/cells.h"
#include "report/report.h"
#include "settings/numbers.h"
#include "text/escape.h"
#include "text/translation.h"
#include "text/utf8.h"

namespace dialmeter::report {

namespace {

// A table laid out in columns; numbers right-aligned. Cells show control bytes as \xNN. Rows
// are either kept (add, then write) or, for a table of millions, measured in a first pass and
// written in a second, so that no row's text is kept (measure, then write and line).
class Grid {
  public:
    // The heading becomes row 0 and is measured like any other row. `right` holds one letter a
    // column: 'r' aligns right, and another letter or a column past its end aligns left.
    Grid(std::vector<std::string> head, std::string right) : right_(std::move(right)) {
        add(std::move(head));
    }
    // The table's columns as the description gives them.
    explicit Grid(const Table& table) {
        std::vector<std::string> head;
        for (const Column& c : table.columns) {
            head.emplace_back(tr(c.heading));
            // One letter a column, in step with the heading. Kinds outside is_numeric, such as a
            // projection or a figure, stay left-aligned.
            right_ += is_numeric(c.kind) ? 'r' : 'l';
        }
        add(std::move(head));
    }
    // The row needs a value for every column of the table, as row[c] is not checked. Both passes
    // over the sessions make their cells here, so what was measured is the same text that is
    // written.
    static std::vector<std::string> cells(const Table& table, const Row& row,
                                          const NumberSettings& settings) {
        std::vector<std::string> cells;
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            cells.push_back(shown(people_text(row[c], table.columns[c].kind, settings)));
        }
        return cells;
    }
    void add(const Table& table, const Row& row, const NumberSettings& settings) {
        add(cells(table, row, settings));
    }
    void add(std::vector<std::string> row) {
        // Escaped before measuring: a single control byte is written as four characters, \xNN, and
        // the width has to count all four.
        for (std::string& cell : row) {
            cell = shown(cell);
        }
        // Measured before the move, which leaves the row empty.
        measure(row);
        rows_.push_back(std::move(row));
    }
    // Widths only grow: cells of 5, 12 and 8 characters leave a column 12 wide. They count
    // characters, not bytes, so that Cyrillic text lines up. A row longer than those before it
    // adds columns.
    void measure(const std::vector<std::string>& row) {
        width_.resize(std::max(width_.size(), row.size()));
        for (std::size_t c = 0; c < row.size(); ++c) {
            width_[c] = std::max(width_[c], utf8::count(row[c]));
        }
    }
    // Marks the place before the next row to be added, so it must be called ahead of that row.
    // With the heading and three months kept it stores 4, and write draws the rule above row 4,
    // the total.
    void rule() { rules_.push_back(rows_.size()); }
    // The kept rows, the heading's rule after the first.
    void write(std::ostream& out) const {
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            for (std::size_t at : rules_) {
                if (at == r) {
                    write_rule(out);
                }
            }
            line(out, rows_[r]);
            if (r == 0) {
                write_rule(out);
            }
        }
    }
    // Each column takes its width and a gap of two, except that no gap follows the last: widths
    // 10, 8 and 6 give 30 - 2 = 28 dashes. The grid needs at least one column, or the unsigned
    // subtraction wraps.
    void write_rule(std::ostream& out) const {
        std::size_t total = 0;
        for (std::size_t w : width_) {
            total += w + 2;
        }
        out << std::string(total - 2, '-') << '\n';
    }
    // Every row written here must have been measured before, with the same cells.
    void line(std::ostream& out, const std::vector<std::string>& row) const {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Unsigned: a cell wider than its measured column would wrap to a huge padding.
            std::string pad(width_[c] - utf8::count(row[c]), ' ');
            bool right = c < right_.size() && right_[c] == 'r';
            if (c > 0) {
                line += "  ";
            }
            // A left-aligned last cell gets no padding, as nothing follows it.
            line += right ? pad + row[c] : row[c] + (c + 1 < row.size() ? pad : "");
        }
        // Empty cells at the end of a row still leave gaps and padding behind; they are cut so
        // that no line ends in spaces.
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        out << line << '\n';
    }

  private:
    std::vector<std::vector<std::string>> rows_;
    // Indexes into rows_, where the heading is row 0.
    std::vector<std::size_t> rules_;
    std::vector<std::size_t> width_;
    std::string right_;
};

// Writes the replay's part in order: its settings, a table of the resets, the end beside Summa,
// the verdict with its tolerance, and the runs that ended unlogged.
void write_replay(std::ostream& out, const history::ReplayResult& replay,
                  const NumberSettings& settings) {
    // A refused replay has no figures to show, so the reason is all that is written.
    if (!replay.refused.empty()) {
        out << trf("\nThe replay by the meter's own core was not run: %s\n",
                   shown(refusal_text(replay.refusal)));
        return;
    }
    const std::string start = seven_digits(replay.start_total, settings);
    out << (replay.start_total_given
                ? trf("\nReplay by the meter's own core, IntervalReDraw %s ms, IntervalInet %s ms, "
                      "from a start total of %s (--start-total)\n",
                      replay.interval_redraw, replay.interval_inet, start)
                : trf("\nReplay by the meter's own core, IntervalReDraw %s ms, IntervalInet %s ms, "
                      "from a start total of %s (none given: --start-total sets it)\n",
                      replay.interval_redraw, replay.interval_inet, start));
    if (!replay.resets.empty()) {
        // The fourth column, the verdict, has no heading. The letters align the two figures and
        // the tariff's cost right, and the time, verdict and answer left.
        Grid grid(
            {tr("Reset"), tr("Meter logged"), tr("Replay"), "", tr("At the tariff"), tr("Answer")},
            "lrrlrl");
        for (std::size_t i = 0; i < replay.resets.size(); ++i) {
            const history::ResetReplay& r = replay.resets[i];
            const std::string answer = r.yes ? trf("Yes (%s)", decided_text(r.decided))
                                             : trf("No (%s)", decided_text(r.decided));
            // The verdict is the first that holds: agrees, then within. Only for a figure beyond
            // the tolerance does `clicked` choose between the two wordings of a difference.
            grid.add({time_text(r.time), figure_in_form(r.logged, settings),
                      seven_digits(r.replayed, settings),
                      r.agrees    ? "="
                      : r.within  ? tr("within")
                      : r.clicked ? tr("differs")
                                  : tr("differs (window hidden)"),
                      money_text(r.tariff_cents, settings), answer});
        }
        grid.write(out);
    }
    const std::string final_summa = shown(figure_in_form(replay.final_summa, settings));
    const std::string tariff = money_text(replay.tariff_cents, settings);
    // The line is left open here: the comparison with Summa follows, and the cost at the tariff
    // closes it.
    out << trf("End: the replay's total %s (Summa %s); ",
               seven_digits(replay.final_total, settings), final_summa);
    if (replay.logged_summa) {
        const std::string logged = shown(figure_in_form(*replay.logged_summa, settings));
        out << (replay.summa_agrees   ? trf("Data.ini's Summa %s: the same", logged)
                : replay.summa_within ? trf("Data.ini's Summa %s: within", logged)
                                      : trf("Data.ini's Summa %s: differs", logged));
    } else {
        out << tr("no Summa in Data.ini to compare with");
    }
    out << trf("; at the tariff %s\n", tariff);
    // The tolerance every figure is judged by, and what makes it up: that of a figure that
    // differs, else of one within it, else of any; the widest of them.
    struct Widest {
        std::string what;
        double below = 0;
        double above = 0;
        std::size_t moments = 0;
        std::int64_t question_ticks = 0;
        // -1 until a figure has been considered. It stays so with no resets and no logged Summa,
        // and then no tolerance is written.
        int rank = -1;  // 0 the same, 1 within, 2 differs
    } widest;
    // Keeps the figure with the worst rank, and among equals the one with the widest span. A
    // figure within 0.05 gives way to a differing one of 0.02, as rank 2 beats 1; a second
    // differing one of 0.04 then replaces that. On a full tie the earlier stays.
    auto consider = [&](std::string what, bool agrees, bool within, double below, double above,
                        std::size_t moments, std::int64_t question_ticks) {
        // Agreement is asked first, so a figure that is both the same and within counts as the
        // same.
        const int rank = agrees ? 0 : within ? 1 : 2;
        if (rank > widest.rank ||
            (rank == widest.rank && below + above > widest.below + widest.above)) {
            widest = {std::move(what), below, above, moments, question_ticks, rank};
        }
    };
    for (const history::ResetReplay& r : replay.resets) {
        consider(trf("the reset at %s", time_text(r.time)), r.agrees, r.within, r.open_below,
                 r.open_above, r.open_moments, r.open_question_ticks);
    }
    if (replay.logged_summa) {
        consider(tr("Data.ini's Summa"), replay.summa_agrees, replay.summa_within,
                 replay.summa_open_below, replay.summa_open_above, replay.summa_open_moments,
                 replay.summa_open_question_ticks);
    }
    // No line end yet: the tolerance goes on from this sentence after a colon.
    out << (!replay.reproduces()   ? tr("The replay differs by more than the log leaves open")
            : replay.only_within() ? tr("The replay agrees within what the log leaves open")
                                   : tr("The replay reproduces every logged figure"));
    if (widest.rank >= 0) {
        // Rounded up, so a started tick counts whole: 300 ms gives 1299 / 300 = 4 ticks, 500 ms
        // gives 1499 / 500 = 2. An interval of 0 gives 0 instead of a division by zero.
        const std::int64_t ticks_a_second =
            replay.interval_redraw > 0
                ? (1000 + replay.interval_redraw - 1) / replay.interval_redraw
                : 0;
        // A unit, where the replay has one, is named in seconds and takes the place of the ticks:
        // 250 ms reads 0.25 s. The cast keeps the fraction.
        const std::string each =
            replay.unit_ms > 0
                ? trf("a unit of %s s", shortest_text(static_cast<double>(replay.unit_ms) / 1000))
                : trnf("%s tick of %s ms", "%s ticks of %s ms",
                       static_cast<unsigned long>(ticks_a_second), ticks_a_second,
                       replay.interval_redraw);
        // Both bounds and the counts after them belong to the one figure kept in `widest`, which
        // the bracket names.
        out << trf(": the meter's figure may lie up to %s below and %s above the replay's\n",
                   seven_digits(widest.below, settings), seven_digits(widest.above, settings))
            << trf("  (for %s: %s the log gives only to the second, each %s either way; %s below "
                   "while a Yes may have waited, up to a second after the next logged line; each "
                   "at the rate of its hour, plus the rounding of a figure of seven digits)",
                   widest.what, trnf("%s moment", "%s moments", widest.moments, widest.moments),
                   each,
                   trnf("%s tick", "%s ticks", static_cast<unsigned long>(widest.question_ticks),
                        widest.question_ticks));
    }
    // Ends whichever line is open: the verdict's own, or the bracket of the tolerance.
    out << "\n";
    if (replay.unlogged_runs > 0) {
        out << trnf(
            "%s run ended with no shut-down line: what the meter stored after its last "
            "line, and so the total the next start loaded, is not in the log\n",
            "%s runs ended with no shut-down line: what the meter stored after their last "
            "lines, and so the total the next start loaded, is not in the log\n",
            replay.unlogged_runs, replay.unlogged_runs);
    }
}

class Text final : public Rendering {
  public:
    Text(std::ostream& out, const Tables& tables, const Sources& sources,
         const NumberSettings& settings, SessionsAgain again)
        : out_(out),
          tables_(tables),
          sources_(sources),
          settings_(settings),
          again_(std::move(again)),
          sessions_(table(TableId::sessions)) {}
    // Its columns' widths need every row: measured as they come when they can be read again,
    // else kept.
    std::size_t sessions_kept() const override {
        // The largest size_t stands for no limit. Nothing need be kept when the table is not
        // wanted or the sessions can be read again.
        return tables_.sessions && !again_ ? static_cast<std::size_t>(-1) : 0;
    }
    // True just where the sessions' table is wanted and sessions_kept asks for none, so a session
    // is either measured as it comes or kept, not both.
    bool takes_sessions() const override { return tables_.sessions && again_; }
    void session(const history::Session& session) override {
        // Only the widths outlive this call. finish makes the same cells anew with the same
        // settings.
        sessions_.measure(Grid::cells(table(TableId::sessions), row_of(session), settings_));
    }
    void finish(const history::Summary& s, const history::ReplayResult* replay) override;

  private:
    // A reference: the stream must outlive the rendering. The tables, sources and settings are
    // copies.
    std::ostream& out_;
    Tables tables_;
    Sources sources_;
    NumberSettings settings_;
    // Empty when the sessions cannot be read a second time; it decides between the two ways
    // throughout the class.
    SessionsAgain again_;
    Grid sessions_;
};

void Text::finish(const history::Summary& s, const history::ReplayResult* replay) {
    std::ostream& out = out_;
    const NumberSettings& settings = settings_;
    const std::string log = shown(sources_.log);
    // Without a dated line there is no span to report, so neither the tables nor a replay passed
    // in is written.
    if (!s.dated) {
        // Nothing to tabulate: one line with the reason.
        out << log << ": "
            << (s.lines == 0 ? tr("the log is empty: no log yet: the meter writes LogFile.log "
                                  "beside its Data.ini when LogFile=1")
                             : tr("no dated line of the meter"))
            << "\n";
        return;
    } else {
        const std::string lines = trnf("%s line", "%s lines", s.lines, s.lines);
        out << (s.skipped > 0 ? trf("%s: %s to %s, %s (%s skipped)\n", log, time_text(s.log_first),
                                    time_text(s.log_last), lines, s.skipped)
                              : trf("%s: %s to %s, %s\n", log, time_text(s.log_first),
                                    time_text(s.log_last), lines));
        if (!s.forms.empty()) {
            out << trf("The log's %s\n", shown(s.forms));
        }
        if (s.empty) {
            // Asked before the span is compared: an empty selection gets this sentence and no
            // dates. A span equal to the whole log is not repeated, as the first line gave it.
            out << tr("Reported: nothing, the days asked for lie outside the log\n");
        } else if (s.from != s.log_first || s.to != s.log_last) {
            out << trf("Reported: %s to %s\n", time_text(s.from), time_text(s.to));
        }
    }
    out << (sources_.missing_rates > 0
                ? trf("Tariff: %s (%s of its 168 rates missing: those hours cost nothing)\n",
                      shown(sources_.tariff), sources_.missing_rates)
                : trf("Tariff: %s\n", shown(sources_.tariff)));
    // Each noun has its own number, so each is put in its plural form apart and then set into the
    // sentence.
    out << trf("%s in %s, %s online, cost %s\n",
               trnf("%s session", "%s sessions", s.totals.sessions, s.totals.sessions),
               trnf("%s run", "%s runs", s.runs, s.runs), duration_text(s.totals.online),
               money_text(s.totals.cents, settings));
    // Left open so that the last reset can follow after a semicolon; the line ends just before the
    // figure's note.
    out << trf("The meter's own figure: %s", shown(meter_figure_text(s, settings)));
    if (!s.resets.empty()) {
        out << trf("; the last reset logged %s (%s, cost since the reset before %s)",
                   shown(figure_in_form(s.resets.back().figure, settings)),
                   time_text(s.resets.back().time),
                   money_text(s.resets.back().cents_since, settings));
    }
    out << "\n" << history::figure_note(s) << "\n";
    if (s.unlogged_ends > 0) {
        out << trnf(
            "%s session has no logged end (the meter ended unlogged): counted to the last "
            "time known\n",
            "%s sessions have no logged end (the meter ended unlogged): counted to the "
            "last time known\n",
            s.unlogged_ends, s.unlogged_ends);
    }
    for (const std::string& note : history::clock_notes(s)) {
        out << note << "\n";
    }
    if (s.next_day_lines > 0) {
        out << trnf("%s line written at midnight with the old day's date is taken on the new day\n",
                    "%s lines written at midnight with the old day's date are taken on the new "
                    "day\n",
                    s.next_day_lines, s.next_day_lines);
    }
    if (!s.exact) {
        out << tr(
            "Some rates have more binary places than the sums carry: their costs are exact "
            "to about 10^-12 of a cent per hour\n");
    }

    if (tables_.months) {
        out << "\n";
        const Table& t = table(TableId::months);
        Grid grid(t);
        for (const history::MonthRow& m : s.months) {
            grid.add(t, row_of(m), settings);
        }
        // Called between the last month and the total, so that the rule falls above the total.
        grid.rule();
        grid.add(t, total_row(s.totals), settings);
        grid.write(out);
    }
    if (tables_.days) {
        out << "\n";
        // A last_days of 0 shows every day. With 40 days and a limit of 31, first is 9 and rows 9
        // to 39 are shown; with 31 days or fewer nothing is cut and the line about the last days
        // is left out.
        std::size_t first = 0;
        if (tables_.last_days > 0 && s.days.size() > tables_.last_days) {
            first = s.days.size() - tables_.last_days;
            out << trnf("The last %s day online:\n", "The last %s days online:\n",
                        tables_.last_days, tables_.last_days);
        }
        const Table& t = table(TableId::days);
        Grid grid(t);
        for (std::size_t i = first; i < s.days.size(); ++i) {
            grid.add(t, row_of(s.days[i]), settings);
        }
        grid.write(out);
    }
    if (tables_.sessions) {
        out << "\n";
        // Each session's cells made twice, to measure and to write, rather than kept.
        const Table& t = table(TableId::sessions);
        // The member, not a new grid: it may already hold the widths measured in session().
        Grid& grid = sessions_;
        // The kept sessions were not measured as they came, so their widths are found now, before
        // the heading is written.
        if (!again_) {
            for (const history::Session& session : s.sessions) {
                grid.measure(Grid::cells(t, row_of(session), settings));
            }
        }
        // Sessions are measured but never added, so this writes just the heading and its rule, at
        // the final widths.
        grid.write(out);
        const auto line = [&](const history::Session& session) {
            grid.line(out, Grid::cells(t, row_of(session), settings));
        };
        if (again_) {
            // Has to bring the same sessions that were measured, since `line` pads each cell to
            // the widths found then.
            again_(line);
        } else {
            for (const history::Session& session : s.sessions) {
                line(session);
            }
        }
    }
    if (tables_.resets) {
        out << "\n";
        // An empty resets table is answered with a sentence, while the periods below are passed
        // over in silence.
        if (s.resets.empty()) {
            out << tr("No resets in the span.\n");
        } else {
            const Table& t = table(TableId::resets);
            Grid grid(t);
            for (const history::Reset& r : s.resets) {
                grid.add(t, row_of(r), settings);
            }
            grid.write(out);
        }
    }
    if (tables_.periods && !s.periods.empty()) {
        out << "\n" << tr(kPeriodsHeading) << ":\n";
        const Table& t = table(TableId::periods);
        Grid grid(t);
        for (const history::PeriodRow& p : s.periods) {
            grid.add(t, row_of(p), settings);
        }
        grid.write(out);
    }
    // The note explains sums that seem off, so it is written only when a table whose rows could be
    // added up was shown.
    if (s.rows_do_not_add_up && (tables_.sessions || tables_.days || tables_.months)) {
        out << "\n" << tr(history::kRoundingNote) << "\n";
    }
    // Null when there is no replay to report.
    if (replay != nullptr) {
        write_replay(out, *replay, settings);
    }
}

}  // namespace

// The figure is returned without escaping; finish passes the whole text through shown. A Summa
// with no meter_figure to go with it is given the figure "0".
std::string meter_figure_text(const history::Summary& s, const NumberSettings& settings) {
    if (!s.meter_summa) {
        return tr("no Summa in the Data.ini beside the log");
    }
    return trf("Summa %s in the Data.ini beside the log, the figure %s",
               figure_in_form(*s.meter_summa, settings),
               s.meter_figure ? seven_digits(*s.meter_figure, settings) : std::string("0"));
}

// An empty `again` makes the rendering ask for the sessions to be kept.
std::unique_ptr<Rendering> text_rendering(std::ostream& out, const Tables& tables,
                                          const Sources& sources, const NumberSettings& settings,
                                          SessionsAgain again) {
    return std::make_unique<Text>(out, tables, sources, settings, std::move(again));
}

}  // namespace dialmeter::report
