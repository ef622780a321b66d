#include "report/report.h"
#include "settings/numbers.h"

namespace dialmeter::report {

namespace {

// RFC 4180: a field with a comma, a quote or a line end is quoted, its quotes doubled.
std::string field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

void row(std::ostream& out, std::initializer_list<std::string> fields) {
    bool first = true;
    for (const std::string& f : fields) {
        out << (first ? "" : ",") << field(f);
        first = false;
    }
    out << "\r\n";
}

}  // namespace

void write_csv(std::ostream& out, const history::Summary& s, CsvTable table) {
    switch (table) {
        case CsvTable::sessions:
            row(out, {"start", "end", "seconds", "cost", "ended"});
            for (const history::Session& x : s.sessions) {
                row(out, {time_text(x.start), time_text(x.end), std::to_string(x.end - x.start),
                          money_plain(x.cents), std::string(how_text(x.how))});
            }
            break;
        case CsvTable::days:
            row(out, {"day", "seconds", "sessions", "cost"});
            for (const history::DayRow& d : s.days) {
                row(out, {date_text(d.date), std::to_string(d.totals.online),
                          std::to_string(d.totals.sessions), money_plain(d.totals.cents)});
            }
            break;
        case CsvTable::months:
            row(out, {"month", "seconds", "sessions", "cost", "projected"});
            for (const history::MonthRow& m : s.months) {
                std::string month = date_text({m.year, m.month, 1}).substr(0, 7);
                row(out, {month, std::to_string(m.totals.online), std::to_string(m.totals.sessions),
                          money_plain(m.totals.cents),
                          m.projected_cents ? money_plain(*m.projected_cents) : ""});
            }
            break;
        case CsvTable::resets:
            row(out, {"time", "figure", "cost_since_previous"});
            for (std::size_t i = 0; i < s.resets.size(); ++i) {
                row(out, {time_text(s.resets[i].time), s.resets[i].figure,
                          money_plain(s.reset_cents[i])});
            }
            break;
        case CsvTable::total:
            row(out, {"seconds", "sessions", "cost", "meter_summa", "meter_figure", "note"});
            row(out,
                {std::to_string(s.totals.online), std::to_string(s.totals.sessions),
                 money_plain(s.totals.cents), s.meter_summa.value_or(""),
                 s.meter_figure ? FormatSingle(*s.meter_figure, NumberSettings::invariant()) : "",
                 std::string(history::kFigureNote)});
            break;
    }
}

}  // namespace dialmeter::report
