/*
 * Writes the history report to a stream as one JSON object, a piece at a time. Creating the
 * rendering puts out the opening keys and, when sessions are asked for, the start of their array;
 * each session then adds one element, and finish() closes the array, writes what remains and ends
 * the object. The calls therefore have to come in that order, with a single finish() last. Table
 * rows are laid out by append_row from the column descriptions, while the smaller nested objects
 * are put together with Object.
 */
#include <charconv>
#include <cmath>
#include <cstdio>

#include "report/cells.h"
#include "report/report.h"
#include "settings/numbers.h"
#include "text/escape.h"
#include "text/translation.h"

namespace dialmeter::report {

namespace {

// Money as a number of the figure's unit with its two decimals: exactly the cents.
std::string money(std::int64_t cents) {
    return money_plain(cents);
}

// A double in its shortest form that reads back, 0 for what is not finite.
std::string number_json(double x) {
    // JSON has no spelling for infinity or NaN; printf would write "inf" or "nan" and the whole
    // document would no longer parse.
    if (!std::isfinite(x)) {
        return "0";
    }
    // At most nine significant digits, with trailing zeros dropped, so 2.0 comes out as 2. The
    // longest result, a sign, nine digits, a point and an exponent such as e-308, takes 16
    // characters and fits with room to spare.
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", x);
    return text;
}

// A total as its 7 significant digits.
std::string single(double x) {
    // Unlike number_json this gives null, so a total that is not finite cannot be mistaken for a
    // real zero.
    if (!std::isfinite(x)) {
        return "null";
    }
    // This rendering is handed no NumberSettings of the user's, so figures take the invariant
    // ones, as the money columns in append_row do.
    return seven_digits(x, NumberSettings::invariant());
}

std::string boolean(bool b) {
    return b ? "true" : "false";
}

// An object written key by key on one line.
class Object {
  public:
    // Only the key is escaped here. The value is pasted in as it stands, so it has to be finished
    // JSON already: strings go through json_string first, numbers through to_string or the helpers
    // above. Adding "a" with 1 and then "b" with 2 leaves {"a": 1, "b": 2 until done() closes it.
    // A key added twice is written twice.
    Object& add(std::string_view key, const std::string& json) {
        text_ += (text_.empty() ? "{" : ", ") + json_string(key) + ": " + json;
        return *this;
    }
    // The closing brace goes on a copy, so the stored text stays open. Without a single key there
    // is no opening brace yet either, hence the separate {}.
    std::string done() const { return text_.empty() ? "{}" : text_ + "}"; }

  private:
    std::string text_;
};

// Uses the same keys for time online, sessions and cost as the day and month rows, so a reader can
// treat the grand total like one of them.
std::string totals(const history::Totals& t) {
    return Object()
        .add("seconds", std::to_string(t.online))
        .add("sessions", std::to_string(t.sessions))
        .add("cost", money(t.cents))
        .done();
}

// A row of a table as an object on one line: a missing value leaves its key out.
void append_row(std::string& out, const Table& table, const Row& row) {
    // Turns false with the first key written, not with the first column: leading columns may be
    // skipped, and a comma may only follow something already written.
    bool first = true;
    auto key = [&](std::string_view name) {
        out += first ? "{\"" : ", \"";
        out += name;  // the description's keys need no escaping
        out += "\": ";
        first = false;
    };
    // Cells are matched to columns by position alone, so the row needs at least as many values as
    // the table has columns; nothing here checks it.
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        const Column& column = table.columns[c];
        const Value& v = row[c];
        // Decided before the key is appended, because a key without a value would break the
        // object.
        if (for_people_only(column.kind) || v.missing) {
            continue;
        }
        key(column.key);
        // The key is already out at this point, so a new Kind that gets this far needs a case
        // here, or its key is left with no value behind it.
        switch (column.kind) {
            case Kind::time:
                // The quotes are added by hand because append_time writes straight into the line,
                // without passing through json_string.
                out += '"';
                append_time(out, v.number, 'T');
                out += '"';
                break;
            case Kind::duration:
            case Kind::count: {
                // The longest 64-bit number, -9223372036854775808, has 20 characters, so the
                // conversion cannot run out of room. to_chars writes no terminating zero, which is
                // why the length is taken from the end pointer.
                char digits[24];
                const auto end = std::to_chars(digits, digits + sizeof digits, v.number).ptr;
                out.append(digits, static_cast<std::size_t>(end - digits));
                break;
            }
            case Kind::money:
                append_money(out, v.number, NumberSettings::invariant());
                break;
            // One column becomes three keys: the amount under the column's own key, then the days
            // it rests on. A month with 10 of its 30 days behind it gets "days_so_far": 10 and
            // "days_in_month": 30 after the amount. When the projection is missing, all three stay
            // out.
            case Kind::projection:
                append_money(out, v.number, NumberSettings::invariant());
                key("days_so_far");
                out += std::to_string(v.days_so_far);
                key("days_in_month");
                out += std::to_string(v.days_in_month);
                break;
            case Kind::day:
            case Kind::month:
            case Kind::weekday:
            // Figures in table rows are held as text and stay quoted strings, even where they look
            // like numbers.
            case Kind::figure:
            case Kind::text:
                append_json_string(out, v.text);
                break;
        }
    }
    // If no key was written the opening brace is still owed, so both are added at once.
    out += first ? "{}" : "}";
}

// The object is written as the log is read: its sessions array as the sessions come, and what
// needs the whole log after it.
class Json final : public Rendering {
  public:
    // Output starts right here, before any session is known. The stream is kept by reference and
    // has to outlive the rendering; the sources are read only now and need not last.
    Json(std::ostream& out, const Tables& tables, const Sources& sources)
        : out_(out), tables_(tables) {
        out_ << "{\n  \"version\": " << kJsonVersion << ",\n  \"log\": " << json_string(sources.log)
             << ",\n  \"tariff\": " << json_string(sources.tariff)
             << ",\n  \"missing_rates\": " << sources.missing_rates;
        // The array stays open across the calls of session(); finish() tests the same flag to
        // close it.
        if (tables_.sessions) {
            out_ << ",\n  \"sessions\": [";
        }
    }
    // Answers with the flag that opened the array, since a session written without it would land
    // in the middle of the object.
    bool takes_sessions() const override { return tables_.sessions; }
    void session(const history::Session& x) override {
        // Has to stand before fill_row, which passes the text for how the session ended through
        // tr().
        const TextsAsWritten as_written;
        // The separator goes in front of an element, so the last one is not followed by a comma,
        // which JSON forbids.
        line_.assign(first_ ? "\n    " : ",\n    ");
        fill_row(row_, x);
        append_row(line_, table(TableId::sessions), row_);
        out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
        first_ = false;
    }
    void finish(const history::Summary& s, const history::ReplayResult* replay) override {
        // The same bytes in every language.
        const TextsAsWritten as_written;
        if (tables_.sessions) {
            // With no session written the bracket follows directly and gives an empty array on one
            // line.
            out_ << (first_ ? "]" : "\n  ]");
        }
        // Can lead with a comma unconditionally, because the constructor has already written the
        // first keys.
        auto key = [&](std::string_view name, const std::string& json) {
            out_ << ",\n  " << json_string(name) << ": " << json;
        };
        key("lines", std::to_string(s.lines));
        key("skipped", std::to_string(s.skipped));
        std::string skipped = "[";
        for (const history::SkippedLine& line : s.first_skipped) {
            // The text starts out as a lone "[", so a size above 1 means an element is already in
            // it. The lists of clock steps, notes and resets below use the same test.
            skipped += (skipped.size() > 1 ? ",\n    " : "\n    ") +
                       Object()
                           .add("line", std::to_string(line.line))
                           .add("text", json_string(line.text))
                           .done();
        }
        key("first_skipped", skipped + (skipped.size() > 1 ? "\n  ]" : "]"));
        // Times are left out, not filled with a default, when the log has none; "from" and "to"
        // also need a span that is not empty.
        if (s.dated) {
            key("log_first", json_string(time_text(s.log_first, 'T')));
            key("log_last", json_string(time_text(s.log_last, 'T')));
            if (!s.empty) {
                key("from", json_string(time_text(s.from, 'T')));
                key("to", json_string(time_text(s.to, 'T')));
            }
        }
        if (!s.forms_as_written.empty()) {
            key("forms", json_string(s.forms_as_written));
        }
        key("runs", std::to_string(s.runs));
        key("unlogged_ends", std::to_string(s.unlogged_ends));
        std::string steps = "[";
        for (const history::ClockStep& step : s.first_clock_steps) {
            steps += (steps.size() > 1 ? ",\n    " : "\n    ") +
                     Object()
                         .add("line", std::to_string(step.line))
                         .add("from", json_string(time_text(step.from, 'T')))
                         .add("to", json_string(time_text(step.to, 'T')))
                         .done();
        }
        std::string notes = "[";
        for (const std::string& note : history::clock_notes(s)) {
            notes += (notes.size() > 1 ? ", " : "") + json_string(note);
        }
        // "steps" is the summary's own count and not the length of "first_steps", so neither
        // should be derived from the other.
        key("clock", Object()
                         .add("steps", std::to_string(s.clock_steps))
                         .add("first_steps", steps + (steps.size() > 1 ? "\n  ]" : "]"))
                         .add("sessions", std::to_string(s.clock_sessions))
                         .add("logged_seconds", std::to_string(s.clock_logged))
                         .add("priced_seconds", std::to_string(s.clock_priced))
                         .add("notes", notes + "]")
                         .done());
        key("total", totals(s.totals));
        // Present in every report, with null for a Summa or figure the summary lacks, so a reader
        // need not test for the keys.
        key("meter",
            Object()
                .add("summa", s.meter_summa ? json_string(*s.meter_summa) : std::string("null"))
                .add("figure", s.meter_figure ? single(*s.meter_figure) : std::string("null"))
                .add("note", json_string(history::figure_note(s)))
                .done());
        if (s.rows_do_not_add_up) {
            key("rounding_note", json_string(tr(history::kRoundingNote)));
        }
        // Each row written as it is made.
        auto rows = [&](TableId id, const auto& items) {
            // The id and the items have to belong together: row_of is chosen by the item's type,
            // while the columns come from this table.
            const Table& t = table(id);
            out_ << ",\n  " << json_string(t.name) << ": [";
            bool first = true;
            for (const auto& item : items) {
                line_.assign(first ? "\n    " : ",\n    ");
                append_row(line_, t, row_of(item));
                out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
                first = false;
            }
            out_ << (first ? "]" : "\n  ]");
        };
        if (tables_.days) {
            rows(TableId::days, s.days);
        }
        if (tables_.months) {
            rows(TableId::months, s.months);
        }
        if (tables_.resets) {
            rows(TableId::resets, s.resets);
        }
        // Asked for but empty, the periods lose their key altogether, where days, months and
        // resets would show an empty array.
        if (tables_.periods && !s.periods.empty()) {
            rows(TableId::periods, s.periods);
        }
        if (replay != nullptr) {
            std::string resets = "[";
            for (const history::ResetReplay& r : replay->resets) {
                Object o;
                o.add("time", json_string(time_text(r.time, 'T')))
                    .add("logged", json_string(r.logged));
                // The optional key sits in the middle of the object, which is why the chain of
                // add() calls is split around it.
                if (r.logged_value) {
                    o.add("logged_value", single(*r.logged_value));
                }
                o.add("replayed", single(r.replayed))
                    .add("agrees", boolean(r.agrees))
                    .add("within", boolean(r.within))
                    .add("open_below", number_json(r.open_below))
                    .add("open_above", number_json(r.open_above))
                    .add("open_moments", std::to_string(r.open_moments))
                    .add("open_question_ticks", std::to_string(r.open_question_ticks))
                    .add("answer", json_string(r.yes ? "yes" : "no"))
                    .add("decided", json_string(decided_text(r.decided)))
                    .add("tariff", money(r.tariff_cents));
                resets += (resets.size() > 1 ? ",\n      " : "\n      ") + o.done();
            }
            resets += resets.size() > 1 ? "\n    ]" : "]";
            // Written out by hand to get one key per line. A refused replay still gets all these
            // keys, with the reason under "refused", and the summa keys are there even when
            // "logged_summa" is null, so a reader has to look at those two first.
            out_ << ",\n  \"replay\": {\n    \"start_total\": " << single(replay->start_total)
                 << ",\n    \"start_total_given\": " << boolean(replay->start_total_given)
                 << ",\n    \"interval_redraw\": " << replay->interval_redraw
                 << ",\n    \"interval_inet\": " << replay->interval_inet
                 << ",\n    \"resets\": " << resets
                 << ",\n    \"final_total\": " << single(replay->final_total)
                 << ",\n    \"final_summa\": " << json_string(replay->final_summa)
                 << ",\n    \"logged_summa\": "
                 << (replay->logged_summa ? json_string(*replay->logged_summa) : "null")
                 << ",\n    \"summa_agrees\": " << boolean(replay->summa_agrees)
                 << ",\n    \"summa_within\": " << boolean(replay->summa_within)
                 << ",\n    \"summa_open_below\": " << number_json(replay->summa_open_below)
                 << ",\n    \"summa_open_above\": " << number_json(replay->summa_open_above)
                 << ",\n    \"summa_open_moments\": " << replay->summa_open_moments
                 << ",\n    \"summa_open_question_ticks\": " << replay->summa_open_question_ticks
                 << ",\n    \"reproduces\": " << boolean(replay->reproduces())
                 << ",\n    \"refused\": "
                 << (replay->refused.empty() ? "null" : json_string(replay->refused))
                 << ",\n    \"unlogged_runs\": " << replay->unlogged_runs
                 << ",\n    \"tariff\": " << money(replay->tariff_cents) << "\n  }";
        }
        // Closes the object the constructor opened.
        out_ << "\n}\n";
    }

  private:
    std::ostream& out_;
    Tables tables_;
    // True until a session is written: it picks the separator in session() and tells finish()
    // whether the array is empty.
    bool first_ = true;
    // Shared by session() and the rows in finish(). Each use starts with assign(), which drops the
    // old text but lets its memory be used again.
    std::string line_;
    // Kept between sessions so that fill_row can reuse its cells.
    Row row_;
};

}  // namespace

// By the time this returns, the head of the object is on the stream, and the caller owes it a
// finish() to make the document whole.
std::unique_ptr<Rendering> json_rendering(std::ostream& out, const Tables& tables,
                                          const Sources& sources) {
    return std::make_unique<Json>(out, tables, sources);
}

}  // namespace dialmeter::report
