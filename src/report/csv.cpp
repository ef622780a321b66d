/*
 * Writes one table as CSV to a stream, line by line. The constructor sends the heading line; after
 * it the sessions table gets its rows through session(), and the other tables get theirs in
 * finish(), out of the summary or the replay. Each cell is made by append_data() and then quoted
 * where needed by append_field(). Headings and rows skip the columns for people only by the same
 * test, which keeps the two in step.
 */
#include "report/cells.h"
#include "report/report.h"
#include "text/escape.h"
#include "text/translation.h"

namespace dialmeter::report {

namespace {

// A number as a spreadsheet reads one: a sign, digits with one "." or ",", an exponent.
bool is_number(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        ++i;
    }
    // Digits on both sides of the point count together, so .5 and 5. pass while a lone sign or
    // point does not.
    std::size_t digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if ((c == '.' || c == ',') && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        if (i == start) {
            return false;
        }
    }
    // Whatever the scan stopped at makes the text no number: in -1+2 it stops at the second sign,
    // and append_field() then treats the text as a formula.
    return i == text.size();
}

// RFC 4180: a field with a comma, a quote or a line end is quoted, its quotes doubled. A field
// that a spreadsheet would take for a formula (=, +, -, @, TAB or CR first, and no number)
// starts with an apostrophe; control bytes show as \xNN.
void append_field(std::string& line, std::string_view raw) {
    const bool formula = !raw.empty() &&
                         (raw[0] == '=' || raw[0] == '+' || raw[0] == '-' || raw[0] == '@' ||
                          raw[0] == '\t' || raw[0] == '\r') &&
                         !is_number(raw);
    bool plain = !formula;
    for (std::size_t i = 0; plain && i < raw.size(); ++i) {
        plain = raw[i] != ',' && raw[i] != '"' && !is_control(raw[i]);
    }
    if (plain) {
        line += raw;
        return;
    }
    // The apostrophe is put in front before the test for quotes, so =A1,B1 comes out as '=A1,B1
    // within quotes.
    const std::string text = (formula ? "'" : "") + shown(raw);
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        line += text;
        return;
    }
    line += '"';
    for (char c : text) {
        line += c;
        if (c == '"') {
            line += '"';
        }
    }
    line += '"';
}

class Csv final : public Rendering {
  public:
    Csv(std::ostream& out, TableId id) : out_(out), id_(id), table_(table(id)) {
        std::string line;
        for (const Column& c : table_.columns) {
            if (!for_people_only(c.kind)) {
                // An empty line stands for the first column, which holds as long as that column's
                // key is not empty.
                line += line.empty() ? "" : ",";
                append_field(line, c.key);
            }
        }
        out_ << line << "\r\n";
    }
    bool takes_sessions() const override { return id_ == TableId::sessions; }
    void session(const history::Session& x) override {
        const TextsAsWritten as_written;
        fill_row(row_, x);
        write(row_);
    }
    void finish(const history::Summary& s, const history::ReplayResult* replay) override {
        // The same bytes in every language.
        const TextsAsWritten as_written;
        switch (id_) {
            case TableId::sessions:
                // Already written, one by one, in session().
                break;
            case TableId::days:
                for (const history::DayRow& d : s.days) {
                    write(row_of(d));
                }
                break;
            case TableId::months:
                for (const history::MonthRow& m : s.months) {
                    write(row_of(m));
                }
                break;
            case TableId::resets:
                for (const history::Reset& r : s.resets) {
                    write(row_of(r));
                }
                break;
            case TableId::total:
                write(row_of(s));
                break;
            case TableId::periods:
                for (const history::PeriodRow& p : s.periods) {
                    write(row_of(p));
                }
                break;
            case TableId::replay:
                // Without a replay the table consists of its heading line alone.
                if (replay != nullptr) {
                    for (const Row& row : rows_of(*replay)) {
                        write(row);
                    }
                }
                break;
        }
    }

  private:
    void write(const Row& row) {
        line_.clear();
        // A flag and not the line's emptiness: the first cell may be empty and still needs a comma
        // after it.
        bool first = true;
        for (std::size_t c = 0; c < table_.columns.size(); ++c) {
            const Kind kind = table_.columns[c].kind;
            if (for_people_only(kind)) {
                continue;
            }
            line_ += first ? "" : ",";
            // append_data() adds to what is there, so the last cell has to go first.
            cell_.clear();
            append_data(cell_, row[c], kind);
            append_field(line_, cell_);
            first = false;
        }
        line_ += "\r\n";
        out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
    }

    // The stream must outlive this object. The row and the two strings below are kept between rows
    // so that their memory is used again.
    std::ostream& out_;
    Row row_;
    std::string line_;
    std::string cell_;
    TableId id_;
    const Table& table_;
};

}  // namespace

std::unique_ptr<Rendering> csv_rendering(std::ostream& out, TableId table) {
    return std::make_unique<Csv>(out, table);
}

}  // namespace dialmeter::report
