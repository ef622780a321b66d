/*
 * Builds the report as one HTML page in a string, with its style sheet and its three SVG charts
 * inline. Html::finish() does all the work in page order: the heading line, the cards and notes,
 * the charts, then the tables. The chart functions return a finished SVG element, while the table,
 * axis and legend helpers append to the string they are given. Amounts stay whole cents up to the
 * point where a label or a bar's height is made of them. Each chart first finds its largest
 * amount, since the scale or the shading of everything it draws depends on it.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "report/cells.h"
#include "report/report.h"
#include "settings/numbers.h"
#include "tariff/slots.h"
#include "text/escape.h"
#include "text/translation.h"

namespace dialmeter::report {

namespace {

// Used for text between tags. The attribute values on this page are built from numbers, colours
// and fixed names and do not pass through here.
std::string escape(std::string_view text) {
    return html_text(text);
}

// The page's language, as its texts speak it: English where the user's is neither.
std::string page_language() {
    return used_language() == Language::ru ? "ru" : "en";
}

// A table of the description: its headings, then a row each.
void table_head(std::string& page, const Table& t) {
    page += "<table id=\"" + std::string(t.name) + "\"><tr>";
    for (const Column& c : t.columns) {
        // The style sheet aligns cells to the right, which suits numbers; the class l turns a
        // column of text to the left. table_row() makes the same choice, so a heading stands over
        // its cells.
        page += std::string(is_numeric(c.kind) ? "<th>" : "<th class=\"l\">") +
                escape(tr(c.heading)) + "</th>";
    }
    page += "</tr>\n";
}

void table_row(std::string& page, const Table& t, const Row& row, const NumberSettings& settings,
               const char* cell = "td") {
    page += "<tr>";
    // The row is read by the table's column numbers, so it needs a cell for each column of the
    // table. With "th" as the cell the same code makes a total row that looks like the headings.
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
        const Kind kind = t.columns[c].kind;
        page += std::string("<") + cell + (is_numeric(kind) ? ">" : " class=\"l\">") +
                escape(people_text(row[c], kind, settings)) + "</" + cell + ">";
    }
    page += "</tr>\n";
}

std::string num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// A round top for an axis, in cents: a power of ten times a number whose quarters are round.
std::int64_t nice_top(std::int64_t cents) {
    if (cents <= 0) {
        return 100;
    }
    // The power of ten at or below the amount. For 12345 cents it is 10000; 1.0 and 1.2 times that
    // are too small, and 1.6 gives 16000, whose quarters are 4000 cents each.
    double step = std::pow(10.0, std::floor(std::log10(static_cast<double>(cents))));
    for (double m : {1.0, 1.2, 1.6, 2.0, 2.4, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0}) {
        if (m * step >= static_cast<double>(cents)) {
            return static_cast<std::int64_t>(m * step);
        }
    }
    // The multiplier 10 already covers the amounts below the next power of ten, so this is left
    // for a logarithm that was rounded down.
    return static_cast<std::int64_t>(10 * step);
}

// Bars and legend take their colours from these constants, so that the two agree.
constexpr const char* kBar = "#2b7bba";
constexpr const char* kProjected = "#a6cbe8";
// The limit, in the meter's dark red.
constexpr const char* kLimit = "#c00000";

// Shades from pale to deep blue for 0 to 1.
std::string shade(double share) {
    // The clamp also keeps each channel between its two ends, so two hex digits are enough. A
    // share of 0 gives #eff6fc, 0.5 gives #7b93b3 and 1 gives #08306b.
    share = std::clamp(share, 0.0, 1.0);
    const double lo[3] = {239, 246, 252};
    const double hi[3] = {8, 48, 107};
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x",
                  static_cast<int>(lo[0] + (hi[0] - lo[0]) * share),
                  static_cast<int>(lo[1] + (hi[1] - lo[1]) * share),
                  static_cast<int>(lo[2] + (hi[2] - lo[2]) * share));
    return text;
}

// The measures of a bar chart in SVG units, where y grows downwards. The margins hold the labels;
// w() and h() are the area left for the bars, 910 by 200 with the values below. They are worked
// out at each call, so a chart may change the height after making the plot, as the monthly one
// does.
struct Plot {
    double width = 1000, height = 280;
    double left = 70, right = 20, top = 30, bottom = 50;
    double w() const { return width - left - right; }
    double h() const { return height - top - bottom; }
};

// The y axis with its grid lines and money labels, and the axis titles.
void y_axis(std::string& svg, const Plot& p, std::int64_t top, const NumberSettings& settings,
            const std::string& x_title) {
    // Five lines from the bottom up: in a plot 200 high with 30 above it they lie at y 230, 180,
    // 130, 80 and 30. The label multiplies before it divides, as i / 4 in whole numbers would be 0
    // for the first four.
    for (int i = 0; i <= 4; ++i) {
        double y = p.top + p.h() - p.h() * i / 4;
        svg += "<line x1=\"" + num(p.left) + "\" x2=\"" + num(p.left + p.w()) + "\" y1=\"" +
               num(y) + "\" y2=\"" + num(y) + "\" stroke=\"#e3e3e3\"/>";
        svg += "<text x=\"" + num(p.left - 6) + "\" y=\"" + num(y + 4) + "\" text-anchor=\"end\">" +
               escape(money_text(top * i / 4, settings)) + "</text>";
    }
    svg += "<line x1=\"" + num(p.left) + "\" x2=\"" + num(p.left) + "\" y1=\"" + num(p.top) +
           "\" y2=\"" + num(p.top + p.h()) + "\" stroke=\"#444\"/>";
    svg += "<line x1=\"" + num(p.left) + "\" x2=\"" + num(p.left + p.w()) + "\" y1=\"" +
           num(p.top + p.h()) + "\" y2=\"" + num(p.top + p.h()) + "\" stroke=\"#444\"/>";
    // The rotation turns about the text's own anchor point, so the title stays in the left margin
    // at half the plot's height. Both places must keep the same coordinates.
    svg += "<text x=\"14\" y=\"" + num(p.top + p.h() / 2) +
           "\" text-anchor=\"middle\" transform=\"rotate(-90 14 " + num(p.top + p.h() / 2) +
           ")\">" + escape(tr("cost at the tariff")) + "</text>";
    svg += "<text x=\"" + num(p.left + p.w() / 2) + "\" y=\"" + num(p.height - 6) +
           "\" text-anchor=\"middle\">" + escape(x_title) + "</text>";
}

// The square is 12 wide and the text starts 17 to its right, which leaves a gap of 5. The given y
// is near the text's baseline, not the top of the square.
void legend(std::string& svg, double x, double y, const char* colour, const std::string& label) {
    svg += "<rect x=\"" + num(x) + "\" y=\"" + num(y - 9) +
           "\" width=\"12\" height=\"12\" fill=\"" + colour + "\"/>";
    svg += "<text x=\"" + num(x + 17) + "\" y=\"" + num(y + 1) + "\">" + escape(label) + "</text>";
}

std::string daily_chart(const history::Summary& s, const NumberSettings& settings) {
    Plot p;
    std::int64_t max = 0;
    // The chart draws all_days, whereas the table of days further down the page lists s.days.
    for (const history::DayRow& d : s.all_days) {
        max = std::max(max, d.totals.cents);
    }
    std::int64_t top = nice_top(max);
    std::string svg = "<svg id=\"daily\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                      num(p.width) + " " + num(p.height) + "\" role=\"img\">";
    svg += "<title>" + escape(tr("Cost per day")) + "</title>";
    y_axis(svg, p, top, settings, tr("day"));
    // At least 1, so that a summary without days gives a finite step and a chart with axes but no
    // bars.
    std::size_t n = std::max<std::size_t>(s.all_days.size(), 1);
    double step = p.w() / static_cast<double>(n);
    // Four fifths of a day's share of the width, within limits. For 31 days the share is 29.4 and
    // the bar 23.5; a single day would get 728 and is held to 40, and over very long spans 0.6
    // keeps the bars from vanishing.
    double bar = std::clamp(step * 0.8, 0.6, 40.0);
    // Labels: each month's first day over long spans, else about ten days.
    bool by_month = n > 62;
    // Used up to 62 days only: 31 days give every third one a label, which makes 11 labels.
    std::size_t every = std::max<std::size_t>(1, n / 10);
    for (std::size_t i = 0; i < s.all_days.size(); ++i) {
        const history::DayRow& d = s.all_days[i];
        // Half of the space left over goes before the bar, which centres it in its day's share.
        double x = p.left + step * static_cast<double>(i) + (step - bar) / 2;
        // Only a day that cost something gets a bar. Days without one still take up their share of
        // the width, so the axis stays even in time.
        if (d.totals.cents > 0) {
            double h = p.h() * static_cast<double>(d.totals.cents) / static_cast<double>(top);
            svg +=
                "<rect class=\"bar\" x=\"" + num(x) + "\" y=\"" + num(p.top + p.h() - h) +
                "\" width=\"" + num(bar) + "\" height=\"" + num(h) + "\" fill=\"" + kBar +
                "\"><title>" +
                escape(trf("%s: %s, %s online", date_text(d.date),
                           money_text(d.totals.cents, settings), duration_text(d.totals.online))) +
                "</title></rect>";
        }
        // Three densities: up to 62 days every so many days, up to 799 days the first of each
        // month, and from 800 days on the first of January alone, labelled with the year. In the
        // two sparser forms a span that begins in mid-month has no label until the next such day.
        bool label = by_month ? d.date.day == 1 && (n < 800 || d.date.month == 1) : i % every == 0;
        if (label) {
            double cx = p.left + step * (static_cast<double>(i) + 0.5);
            // The daily label drops the first five characters of the date's text, which has to be
            // at least that long, as substr() throws beyond the end.
            std::string text = by_month ? (n < 800 ? month_text(d.date.year, d.date.month)
                                                   : std::to_string(d.date.year))
                                        : date_text(d.date).substr(5);
            svg += "<line x1=\"" + num(cx) + "\" x2=\"" + num(cx) + "\" y1=\"" +
                   num(p.top + p.h()) + "\" y2=\"" + num(p.top + p.h() + 4) +
                   "\" stroke=\"#444\"/>";
            svg += "<text x=\"" + num(cx) + "\" y=\"" + num(p.top + p.h() + 17) +
                   "\" text-anchor=\"middle\">" + text + "</text>";
        }
    }
    // When the days were cut to the last ones, the legend says so, because the bars then do not
    // show the whole span.
    legend(svg, p.left + 10, 16, kBar,
           s.all_days_cut ? trf("cost of the sessions that began that day (the last %s days)",
                                history::kChartDays)
                          : std::string(tr("cost of the sessions that began that day")));
    svg += "</svg>";
    return svg;
}

std::string monthly_chart(const history::Summary& s, const NumberSettings& settings) {
    Plot p;
    p.height = 300;
    std::int64_t max = 0;
    for (const history::MonthRow& m : s.months) {
        // The projection may lie below what the month has already cost, so the cost itself is
        // compared as well in the next step.
        max = std::max(max, m.projected_cents.value_or(m.totals.cents));
        max = std::max(max, m.totals.cents);
    }
    // The limit counts too, so that its line lies within the plot even if no month came near it.
    // For a largest amount of 15000 cents the axis is asked to hold 16250 and runs to 20000.
    max = std::max(max, s.limit_cents.value_or(0));
    // Room above the tallest bar for its label.
    std::int64_t top = nice_top(max + max / 12);
    std::string svg = "<svg id=\"monthly\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                      num(p.width) + " " + num(p.height) + "\" role=\"img\">";
    svg += "<title>" + escape(tr("Cost per month")) + "</title>";
    y_axis(svg, p, top, settings, tr("month"));
    // As in the daily chart, at least 1 to keep the division below finite.
    std::size_t n = std::max<std::size_t>(s.months.size(), 1);
    double step = p.w() / static_cast<double>(n);
    // Seven tenths of a month's share, at most 80 units. Twelve months give bars of about 53, and
    // a single month does not fill the whole plot.
    double bar = std::min(step * 0.7, 80.0);
    // Up to 23 months each one is named under the axis, 24 to 35 every second one, and so on.
    std::size_t every = std::max<std::size_t>(1, n / 12);
    bool projected = false;
    for (std::size_t i = 0; i < s.months.size(); ++i) {
        const history::MonthRow& m = s.months[i];
        double x = p.left + step * static_cast<double>(i) + (step - bar) / 2;
        std::string month = month_text(m.year, m.month);
        // An amount below zero is drawn with height 0, since a rectangle in SVG may not have a
        // negative height.
        auto height = [&](std::int64_t c) {
            return p.h() * static_cast<double>(std::max<std::int64_t>(c, 0)) /
                   static_cast<double>(top);
        };
        // The projection's bar is drawn first and the month's cost over it at the same place, so
        // that only the part still to come shows in the pale colour. In the other order the cost
        // would be hidden. A projection no higher than the cost is left out, along with its label.
        if (m.projected_cents && *m.projected_cents > m.totals.cents) {
            projected = true;
            double h = height(*m.projected_cents);
            svg +=
                "<rect x=\"" + num(x) + "\" y=\"" + num(p.top + p.h() - h) + "\" width=\"" +
                num(bar) + "\" height=\"" + num(h) + "\" fill=\"" + kProjected + "\"><title>" +
                escape(trf("%s projected: %s", month, money_text(*m.projected_cents, settings))) +
                "</title></rect>";
        }
        // Unlike a day, a month without cost still gets its rectangle, of height 0.
        double h = height(m.totals.cents);
        svg +=
            "<rect class=\"bar\" x=\"" + num(x) + "\" y=\"" + num(p.top + p.h() - h) +
            "\" width=\"" + num(bar) + "\" height=\"" + num(h) + "\" fill=\"" + kBar +
            "\"><title>" +
            escape(trf("%s: %s, %s online, %s", month, money_text(m.totals.cents, settings),
                       duration_text(m.totals.online),
                       trnf("%s session", "%s sessions", m.totals.sessions, m.totals.sessions))) +
            "</title></rect>";
        // Amounts over the bars are written for at most 24 months; at 24 a month's share is about
        // 38 units wide. Beyond that the amounts remain in the bars' titles.
        if (n <= 24) {
            auto label = [&](double y, const std::string& text) {
                svg += "<text x=\"" + num(x + bar / 2) + "\" y=\"" + num(y - 4) +
                       "\" text-anchor=\"middle\">" + escape(text) + "</text>";
            };
            label(p.top + p.h() - h, money_text(m.totals.cents, settings));
            if (m.projected_cents && *m.projected_cents > m.totals.cents) {
                label(p.top + p.h() - height(*m.projected_cents),
                      trf("projected %s", money_text(*m.projected_cents, settings)));
            }
        }
        if (i % every == 0) {
            svg += "<text x=\"" + num(x + bar / 2) + "\" y=\"" + num(p.top + p.h() + 17) +
                   "\" text-anchor=\"middle\">" + month + "</text>";
        }
    }
    // A limit of zero or none draws no line. The division is sound because nice_top() gives at
    // least 100 cents.
    if (s.limit_cents && *s.limit_cents > 0) {
        // The tariff's limit, where the meter's figure turns dark red.
        const double y =
            p.top + p.h() - p.h() * static_cast<double>(*s.limit_cents) / static_cast<double>(top);
        svg += "<line id=\"limit\" x1=\"" + num(p.left) + "\" y1=\"" + num(y) + "\" x2=\"" +
               num(p.left + p.w()) + "\" y2=\"" + num(y) + "\" stroke=\"" + kLimit +
               "\" stroke-dasharray=\"6 4\"><title>" +
               escape(trf("limit %s", money_text(*s.limit_cents, settings))) + "</title></line>";
        svg += "<text x=\"" + num(p.left + p.w()) + "\" y=\"" + num(y - 4) +
               "\" text-anchor=\"end\" fill=\"" + kLimit + "\">" +
               escape(trf("limit %s", money_text(*s.limit_cents, settings))) + "</text>";
    }
    // The second entry appears only if a pale bar was really drawn, which the loop noted in
    // projected.
    legend(svg, p.left + 10, 16, kBar, tr("cost at the tariff"));
    if (projected) {
        legend(svg, p.left + 170, 16, kProjected, tr("the running month, projected to its end"));
    }
    svg += "</svg>";
    return svg;
}

// Hours and minutes online, cut to the minute: 0:58, 12:05.
std::string hours_minutes(history::Seconds online) {
    // Both divisions cut: 43539 seconds are 725 whole minutes and give 12:05, while 59 seconds
    // give 0:00. Hours are not wrapped at 24, as a cell sums up many days.
    const history::Seconds minutes = online / 60;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(minutes / 60),
                  static_cast<long long>(minutes % 60));
    return text;
}

std::string slot_chart(const history::Summary& s, const NumberSettings& settings) {
    // The holidays' row, below the weekdays', where a holiday was online.
    const bool holidays =
        std::any_of(s.slots.begin() + history::kHolidayRow, s.slots.end(),
                    [](const history::Cell& c) { return c.online > 0 || c.cents != 0; });
    // The slots are 24 cells to a row, the weekdays first and the holidays as the eighth row. That
    // row is drawn only when it has time or cost in it, and the picture's height follows: 292
    // units for seven rows, 318 for eight.
    const int rows = holidays ? 8 : 7;
    const double left = 66, top = 40, cw = 38, ch = 26;
    const double width = left + 24 * cw + 20, height = top + rows * ch + 70;
    std::int64_t max = 0;
    // The holidays' cells take part even when their row is not drawn; they are then without cost
    // and change nothing.
    for (const history::Cell& c : s.slots) {
        max = std::max(max, c.cents);
    }
    std::string svg = "<svg id=\"slots\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                      num(width) + " " + num(height) + "\" role=\"img\">";
    svg += "<title>" + escape(tr("Time online by weekday and hour, shaded by cost")) + "</title>";
    for (int hour = 0; hour < 24; ++hour) {
        svg += "<text x=\"" + num(left + cw * hour + cw / 2) + "\" y=\"" + num(top - 8) +
               "\" text-anchor=\"middle\">" + std::to_string(hour) + "</text>";
    }
    svg += "<text x=\"" + num(left + 12 * cw) + "\" y=\"14\" text-anchor=\"middle\">" +
           escape(tr("hour of the day (the tariff's slot)")) + "</text>";
    for (int row = 0; row < rows; ++row) {
        // The days' names in the user's language, as the grid and the tables name them.
        const std::string name =
            row < 7 ? tariff::weekday_names()[static_cast<std::size_t>(row)] : tr("Holidays");
        svg += "<text x=\"" + num(left - 8) + "\" y=\"" + num(top + ch * row + ch / 2 + 4) +
               "\" text-anchor=\"end\">" + name + "</text>";
        for (int hour = 0; hour < 24; ++hour) {
            // Row 2 at 13 hours is cell 61; the holidays' row covers cells 168 to 191.
            const history::Cell& c = s.slots[row * 24 + hour];
            // With no cost anywhere the share is 0 for each cell, instead of a division by zero.
            double share = max > 0 ? static_cast<double>(c.cents) / static_cast<double>(max) : 0;
            // White is kept for hours never online. Time online that cost nothing gets the palest
            // blue, so the two can be told apart.
            std::string fill = c.online > 0 ? shade(share) : "#ffffff";
            svg += "<rect class=\"cell\" x=\"" + num(left + cw * hour) + "\" y=\"" +
                   num(top + ch * row) + "\" width=\"" + num(cw - 2) + "\" height=\"" +
                   num(ch - 2) + "\" fill=\"" + fill + "\" stroke=\"#d0d7de\"><title>" +
                   escape(trf("%s %s:00: %s online, %s", name, hour, duration_text(c.online),
                              money_text(c.cents, settings))) +
                   "</title></rect>";
            // Whether there is a figure depends on the time and not on the cost, so an hour with
            // less than a minute online reads 0:00.
            if (c.online > 0) {
                const std::string text = hours_minutes(c.online);
                // The figure turns white on the darker shades, from a share above 0.55. Its colour
                // is a style attribute because the page's rule for text in an SVG wins over a
                // plain fill attribute.
                svg += "<text x=\"" + num(left + cw * hour + (cw - 2) / 2) + "\" y=\"" +
                       num(top + ch * row + ch / 2 + 3) + "\" text-anchor=\"middle\" font-size=\"" +
                       (text.size() > 5 ? "7" : "9") +
                       "\" style=\"fill:" + (share > 0.55 ? "#fff" : "#234") + "\">" + text +
                       "</text>";
            }
        }
    }
    // The legend: the shade from nothing to the dearest cell.
    double ly = top + rows * ch + 22;
    // The rectangle below refers to this gradient by its id, which therefore must stay unique in
    // the page.
    svg += "<defs><linearGradient id=\"shade\">";
    for (int i = 0; i <= 4; ++i) {
        // Five stops taken from shade() itself, so the legend follows if the colours there change.
        // Dividing by 4.0 matters: in whole numbers the first four stops would all be the palest.
        svg += "<stop offset=\"" + std::to_string(i * 25) + "%\" stop-color=\"" + shade(i / 4.0) +
               "\"/>";
    }
    svg += "</linearGradient></defs>";
    svg += "<rect x=\"" + num(left) + "\" y=\"" + num(ly) +
           "\" width=\"240\" height=\"12\" "
           "fill=\"url(#shade)\" stroke=\"#d0d7de\"/>";
    svg += "<text x=\"" + num(left) + "\" y=\"" + num(ly + 28) + "\">" +
           escape(money_text(0, settings)) + "</text>";
    svg += "<text x=\"" + num(left + 240) + "\" y=\"" + num(ly + 28) + "\" text-anchor=\"end\">" +
           escape(money_text(max, settings)) + "</text>";
    svg += "<text x=\"" + num(left + 256) + "\" y=\"" + num(ly + 4) + "\">" +
           escape(tr("cost at the tariff in the slot over the span")) + "</text>";
    svg += "<text x=\"" + num(left + 256) + "\" y=\"" + num(ly + 20) + "\">" +
           escape(tr("the figure in a cell: hours and minutes online (h:mm, to the whole minute); "
                     "white: never online")) +
           "</text>";
    svg += "</svg>";
    return svg;
}

// All three texts are escaped here, so callers pass them plain; text escaped beforehand would show
// its entities. An empty note leaves out its element.
std::string card(const std::string& label, const std::string& value, const std::string& note) {
    return "<div class=\"card\"><span>" + escape(label) + "</span><b>" + escape(value) + "</b>" +
           (note.empty() ? "" : "<small>" + escape(note) + "</small>") + "</div>";
}

// Collects nothing while sessions go by: the page is made in finish() from the summary alone. The
// page's string is held by reference and has to outlive this object, while the sources and
// settings are members of its own.
class Html final : public Rendering {
  public:
    Html(std::string& page, const Sources& sources, const NumberSettings& settings)
        : page_(page), sources_(sources), settings_(settings) {}
    // The number of sessions the page shows at most. finish() applies the same limit again, so a
    // summary that holds more of them does no harm.
    std::size_t sessions_kept() const override { return kSessions; }
    void finish(const history::Summary& s, const history::ReplayResult* replay) override;

  private:
    static constexpr std::size_t kSessions = 200;
    std::string& page_;
    Sources sources_;
    NumberSettings settings_;
};

void Html::finish(const history::Summary& s, const history::ReplayResult* replay) {
    const Sources& sources = sources_;
    const NumberSettings& settings = settings_;
    std::string& page = page_;
    // Whatever the caller's string held is replaced, not added to.
    page.clear();
    page += "<!DOCTYPE html>\n<html lang=\"" + page_language() +
            "\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width\">"
            "<title>" +
            escape(trf("dialmeter report: %s", sources.log)) +
            "</title><style>"
            "body{font-family:'DejaVu Sans',Arial,sans-serif;margin:24px auto;max-width:1040px;"
            "color:#1f2328;padding:0 16px}"
            "h1{font-size:24px;margin:0 0 4px}h2{font-size:17px;margin:28px 0 8px;"
            "border-bottom:1px solid #d0d7de;padding-bottom:4px}"
            "p.meta{color:#57606a;margin:0 0 14px;font-size:13px}"
            ".cards{display:flex;gap:12px;flex-wrap:wrap}"
            ".card{border:1px solid #d0d7de;border-radius:6px;padding:8px 14px;min-width:150px}"
            ".card span{color:#57606a;font-size:12px;display:block}"
            ".card b{font-size:21px;display:block}.card small{color:#57606a;font-size:11px}"
            "svg{width:100%;height:auto;display:block}"
            "svg text{font-family:'DejaVu Sans',Arial,sans-serif;font-size:11px;fill:#1f2328}"
            "table{border-collapse:collapse;font-size:13px;margin:4px 0}"
            "th,td{padding:3px 10px;text-align:right;border-bottom:1px solid #eaeef2}"
            "th{background:#f6f8fa}td.l,th.l{text-align:left}"
            ".note{color:#57606a;font-size:12px}.warn{color:#9a6700}"
            "</style></head><body>\n";
    page += "<h1>" + escape(tr("Where the money went")) + "</h1>\n<p class=\"meta\">" +
            escape(sources.log);
    // A log without dates gets no span at all. Otherwise at most one remark follows the log's own
    // span: that the days asked for lie outside it, or, if they differ from it, which ones are
    // reported.
    if (s.dated) {
        page += escape(trf(": %s to %s", time_text(s.log_first), time_text(s.log_last)));
        if (s.empty) {
            page += escape(tr("; the days asked for lie outside the log"));
        } else if (s.from != s.log_first || s.to != s.log_last) {
            page += escape(trf("; reported %s to %s", time_text(s.from), time_text(s.to)));
        }
    }
    // The count is passed twice, first to choose between singular and plural and then as the
    // number to print. The finished text goes into the next one as a whole.
    const std::string lines = trnf("%s line", "%s lines", s.lines, s.lines);
    page += " &middot; " + escape(s.skipped > 0 ? trf("%s (%s skipped)", lines, s.skipped) : lines);
    if (!s.forms.empty()) {
        page += " &middot; " + escape(s.forms);
    }
    page += " &middot; " +
            escape(sources.missing_rates > 0
                       ? trf("tariff %s (%s of its 168 rates missing: those hours cost nothing)",
                             sources.tariff, sources.missing_rates)
                       : trf("tariff %s", sources.tariff));
    page += "</p>\n";

    std::string projected;
    // The last month that has a projection wins. If none has one, the text stays empty and the
    // card is left out.
    for (const history::MonthRow& m : s.months) {
        if (m.projected_cents) {
            projected = money_text(*m.projected_cents, settings);
        }
    }
    page += "<div class=\"cards\">";
    page += card(tr("Cost at the tariff"), money_text(s.totals.cents, settings), "");
    // Two independent figures that may each be absent: the meter's own figure, for which the card
    // then says none and not zero, and the Summa in the note under it.
    page += card(tr("The meter's own figure"),
                 s.meter_figure ? seven_digits(*s.meter_figure, settings) : std::string(tr("none")),
                 s.meter_summa ? trf("Summa %s in the Data.ini beside the log",
                                     figure_in_form(*s.meter_summa, settings))
                               : std::string(tr("no Summa in the Data.ini beside the log")));
    page += card(tr("Time online"), duration_text(s.totals.online), "");
    page += card(tr("Sessions"), std::to_string(s.totals.sessions),
                 trnf("%s run of the meter", "%s runs of the meter", s.runs, s.runs));
    if (!projected.empty()) {
        page += card(tr("This month, projected"), projected, tr("at the pace of its days so far"));
    }
    page += "</div>\n<p class=\"note\">" + escape(history::figure_note(s)) + "</p>\n";
    for (const std::string& note : history::clock_notes(s)) {
        page += "<p class=\"note warn\">" + escape(note) + "</p>\n";
    }
    if (s.unlogged_ends > 0) {
        page += "<p class=\"warn\">" +
                escape(trnf("%s session has no logged end (the meter was ended without its "
                            "shut-down): each is counted to the last time the log knows of it.",
                            "%s sessions have no logged end (the meter was ended without its "
                            "shut-down): each is counted to the last time the log knows of it.",
                            s.unlogged_ends, s.unlogged_ends)) +
                "</p>\n";
    }

    page += "<h2>" + escape(tr("Cost per day")) + "</h2>\n" + daily_chart(s, settings) + "\n";
    page += "<h2>" + escape(tr("Cost per month")) + "</h2>\n" + monthly_chart(s, settings) + "\n";
    page += "<h2>" + escape(tr("Time online by weekday and hour")) + "</h2>\n" +
            slot_chart(s, settings) + "\n";

    page += "<h2>" + escape(tr("Months")) + "</h2>\n";
    {
        const Table& t = table(TableId::months);
        table_head(page, t);
        for (const history::MonthRow& m : s.months) {
            table_row(page, t, row_of(m), settings);
        }
        // The total comes from the summary's totals and is not added up from the rows above it.
        // Rows rounded one by one may differ from it, which the note at the foot of the page then
        // mentions.
        table_row(page, t, total_row(s.totals), settings, "th");
        page += "</table>\n";
    }

    if (!s.periods.empty()) {
        page += "<h2>" + escape(tr(kPeriodsHeading)) + "</h2>\n";
        const Table& t = table(TableId::periods);
        table_head(page, t);
        for (const history::PeriodRow& p : s.periods) {
            table_row(page, t, row_of(p), settings);
        }
        page += "</table>\n";
    }

    // Three cases share this section. A replay that ran gets a table of its own, with the figures
    // side by side; a refused one gets a note with the reason and then the plain table of resets;
    // without a replay there is the plain table alone. The section is left out when there is
    // neither a replay nor a reset.
    if (replay != nullptr || !s.resets.empty()) {
        page += "<h2>" + escape(tr("Resets of the figure")) + "</h2>\n";
        if (replay != nullptr && !replay->refused.empty()) {
            page += "<p class=\"note\">" +
                    escape(trf("The replay by the meter's own core was not run: %s.",
                               refusal_text(replay->refusal))) +
                    "</p>\n";
        }
        if (replay != nullptr && replay->refused.empty()) {
            const std::string start = seven_digits(replay->start_total, settings);
            page += "<p class=\"note\">" +
                    escape(replay->start_total_given
                               ? trf("The meter's own core replayed over the log from a start "
                                     "total of %s, beside the figures the meter logged and the "
                                     "tariff's money for the same online time.",
                                     start)
                               : trf("The meter's own core replayed over the log from a start "
                                     "total of %s (none was given), beside the figures the meter "
                                     "logged and the tariff's money for the same online time.",
                                     start)) +
                    "</p>\n<table id=\"resets\"><tr><th class=\"l\">" + escape(tr("Reset")) +
                    "</th><th>" + escape(tr("Meter logged")) + "</th><th>" + escape(tr("Replay")) +
                    "</th><th>" + escape(tr("At the tariff")) + "</th><th class=\"l\">" +
                    escape(tr("Answer")) + "</th></tr>\n";
            for (const history::ResetReplay& r : replay->resets) {
                // The mark after the replayed figure: none if it agrees with the logged one, an
                // almost-equal sign if it is only within, and a not-equal sign otherwise. The
                // order of the tests matters, as agreement is asked first.
                page += "<tr><td class=\"l\">" + time_text(r.time) + "</td><td>" +
                        escape(figure_in_form(r.logged, settings)) + "</td><td>" +
                        escape(seven_digits(r.replayed, settings)) +
                        (r.agrees   ? ""
                         : r.within ? " &asymp;"
                                    : " &ne;") +
                        "</td><td>" + escape(money_text(r.tariff_cents, settings)) +
                        "</td><td class=\"l\">" +
                        escape(r.yes ? trf("Yes (%s)", decided_text(r.decided))
                                     : trf("No (%s)", decided_text(r.decided))) +
                        "</td></tr>\n";
            }
            // The closing row sets the Summa of the log's side beside the replay's. Where none was
            // logged its cell stays empty but is still written, which keeps the columns in line.
            page += "<tr><th class=\"l\">" + escape(tr("End")) + "</th><th>" +
                    escape(replay->logged_summa
                               ? "Summa " + figure_in_form(*replay->logged_summa, settings)
                               : "") +
                    "</th><th>Summa " + escape(figure_in_form(replay->final_summa, settings)) +
                    "</th><th>" + escape(money_text(replay->tariff_cents, settings)) +
                    "</th><th></th></tr>"
                    "</table>\n";
        } else {
            const Table& t = table(TableId::resets);
            table_head(page, t);
            for (const history::Reset& r : s.resets) {
                table_row(page, t, row_of(r), settings);
            }
            page += "</table>\n";
        }
    }

    page += "<h2>" + escape(tr("Days")) + "</h2>\n";
    {
        const Table& t = table(TableId::days);
        table_head(page, t);
        for (const history::DayRow& d : s.days) {
            table_row(page, t, row_of(d), settings);
        }
        page += "</table>\n";
    }

    page += "<h2>" + escape(tr("Sessions")) + "</h2>\n";
    // Of 250 sessions the first 50 are passed over. The comparison comes before the subtraction
    // because these numbers are unsigned and 120 - 200 would wrap round to a huge one.
    const std::size_t first = s.sessions.size() > kSessions ? s.sessions.size() - kSessions : 0;
    const std::size_t shown = s.sessions.size() - first;
    // Compared with the total and not with the length of the list, which may have been cut before
    // it came here: with 5000 sessions in the totals and 200 in the list, the note still appears.
    if (s.totals.sessions > shown) {
        page += "<p class=\"note\">" +
                escape(trnf("The last %s of %s sessions; dialmeter-report --sessions lists them "
                            "all.",
                            "The last %s of %s sessions; dialmeter-report --sessions lists them "
                            "all.",
                            s.totals.sessions, shown, s.totals.sessions)) +
                "</p>\n";
    }
    {
        const Table& t = table(TableId::sessions);
        table_head(page, t);
        for (std::size_t i = first; i < s.sessions.size(); ++i) {
            table_row(page, t, row_of(s.sessions[i]), settings);
        }
        page += "</table>\n";
    }
    if (!s.first_skipped.empty()) {
        page += "<h2>" + escape(tr("Lines skipped")) + "</h2>\n<p class=\"note\">" +
                escape(trnf("%s line is not the meter's or is dated in another form; the first:",
                            "%s lines are not the meter's or are dated in another form; the "
                            "first:",
                            s.skipped, s.skipped)) +
                "</p><ul>";
        // These are only the first of the skipped lines, whereas the sentence above counts them
        // all. Their text comes from the log as it stands and so must be escaped.
        for (const history::SkippedLine& line : s.first_skipped) {
            page += "<li>" + escape(trf("line %s: %s", line.line, line.text)) + "</li>";
        }
        page += "</ul>\n";
    }
    page += "<p class=\"note\">" +
            escape(tr("Made by dialmeter-report. A session counts on the day and in the month "
                      "where it began; its cost is the tariff's rate of each second's weekday and "
                      "hour, summed exactly and rounded to the cent once.")) +
            (s.rows_do_not_add_up ? " " + escape(tr(history::kRoundingNote)) : std::string()) +
            "</p>\n</body></html>\n";
}

}  // namespace

// The page stays untouched until finish() is called, so the string has to live at least that long.
std::unique_ptr<Rendering> html_rendering(std::string& page, const Sources& sources,
                                          const NumberSettings& settings) {
    return std::make_unique<Html>(page, sources, settings);
}

}  // namespace dialmeter::report
