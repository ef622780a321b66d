#include "report/cells.h"

#include <charconv>

#include "report/report.h"
#include "text/number_text.h"
#include "text/time_text.h"
#include "text/translation.h"

namespace dialmeter::report {

std::string figure_in_form(std::string_view logged, const NumberSettings& settings) {
    // The meter writes seven digits with no grouping, its one separator "." or ",".
    const std::size_t at = logged.find_first_of(".,");
    if (at == std::string_view::npos ||
        logged.find_first_of(".,", at + 1) != std::string_view::npos) {
        return std::string(logged);
    }
    return std::string(logged.substr(0, at)) + settings.decimal_separator +
           std::string(logged.substr(at + 1));
}

std::string people_text(const Value& v, Kind kind, const NumberSettings& settings) {
    if (v.missing) {
        return {};
    }
    switch (kind) {
        case Kind::time:
            return time_text(v.number);
        case Kind::duration:
            return duration_text(v.number);
        case Kind::count:
            return std::to_string(v.number);
        case Kind::money:
            return money_text(v.number, settings);
        case Kind::projection:
            return trf("projected %s (%s of %s days)", money_text(v.number, settings),
                       v.days_so_far, v.days_in_month);
        case Kind::weekday:
            // The day's name in the user's language, as the grid names the days.
            return trc("weekday", v.text.c_str());
        case Kind::figure:
            return figure_in_form(v.text, settings);
        case Kind::day:
        case Kind::month:
        case Kind::text:
            return v.text;
    }
    return {};
}

void append_data(std::string& out, const Value& v, Kind kind, char between) {
    if (v.missing) {
        return;
    }
    switch (kind) {
        case Kind::time:
            append_time(out, v.number, between);
            return;
        case Kind::duration:
        case Kind::count: {
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, v.number).ptr;
            out.append(digits, static_cast<std::size_t>(end - digits));
            return;
        }
        case Kind::money:
        case Kind::projection:
            append_money(out, v.number, NumberSettings::invariant());
            return;
        case Kind::day:
        case Kind::month:
        case Kind::weekday:
        case Kind::figure:
        case Kind::text:
            out += v.text;
            return;
    }
}

std::string data_text(const Value& v, Kind kind, char between) {
    std::string text;
    append_data(text, v, kind, between);
    return text;
}

std::string_view decided_text(history::Decided decided) {
    switch (decided) {
        case history::Decided::next_figure:
            return tr("the next figure agrees");
        case history::Decided::final_summa:
            return tr("the final Summa agrees");
        case history::Decided::both_agree:
            return tr("nothing tells Yes and No apart");
        case history::Decided::neither:
            return tr("neither answer agrees; the closer taken");
        case history::Decided::nothing:
            return tr("no later figure tells");
    }
    return "?";
}

namespace {

void render(Rendering& r, const history::Summary& s, const history::ReplayResult* replay) {
    if (r.takes_sessions()) {
        for (const history::Session& x : s.sessions) {
            r.session(x);
        }
    }
    r.finish(s, replay);
}

}  // namespace

void write_text(std::ostream& out, const history::Summary& s, const Tables& tables,
                const Sources& sources, const NumberSettings& settings,
                const history::ReplayResult* replay) {
    render(*text_rendering(out, tables, sources, settings), s, replay);
}

void write_csv(std::ostream& out, const history::Summary& s, CsvTable table) {
    render(*csv_rendering(out, table), s, nullptr);
}

void write_json(std::ostream& out, const history::Summary& s, const Tables& tables,
                const Sources& sources, const history::ReplayResult* replay) {
    render(*json_rendering(out, tables, sources), s, replay);
}

std::string html_page(const history::Summary& s, const Sources& sources,
                      const history::ReplayResult* replay, const NumberSettings& settings) {
    std::string page;
    render(*html_rendering(page, sources, settings), s, replay);
    return page;
}

}  // namespace dialmeter::report
