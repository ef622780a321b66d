#include "report/tables.h"

#include "text/time_text.h"

namespace dialmeter::report {

namespace {

constexpr Column kSessionColumns[] = {
    {"start", "Start", Kind::time},          {"end", "End", Kind::time},
    {"seconds", "Duration", Kind::duration}, {"cost", "Cost", Kind::money},
    {"ended", "Ended", Kind::text},
};
constexpr Column kDayColumns[] = {
    {"day", "Day", Kind::day},
    {"weekday", "", Kind::weekday},
    {"seconds", "Online", Kind::duration},
    {"sessions", "Sessions", Kind::count},
    {"cost", "Cost", Kind::money},
};
constexpr Column kMonthColumns[] = {
    {"month", "Month", Kind::month},       {"seconds", "Online", Kind::duration},
    {"sessions", "Sessions", Kind::count}, {"cost", "Cost", Kind::money},
    {"projected", "", Kind::projection},
};
constexpr Column kResetColumns[] = {
    {"time", "Reset", Kind::time},
    {"figure", "Figure logged", Kind::text},
};

const Table kTables[] = {
    {"sessions", kSessionColumns},
    {"days", kDayColumns},
    {"months", kMonthColumns},
    {"resets", kResetColumns},
};

Value number(std::int64_t n) {
    return {n, {}, false, 0, 0};
}
Value text(std::string t) {
    return {0, std::move(t), false, 0, 0};
}

}  // namespace

const Table& table(TableId id) {
    return kTables[static_cast<int>(id)];
}

std::string_view how_text(history::SessionEnd how) {
    switch (how) {
        case history::SessionEnd::lost:
            return "lost";
        case history::SessionEnd::shutdown:
            return "shut-down";
        case history::SessionEnd::unlogged:
            return "unlogged";
    }
    return "?";
}

Row row_of(const history::Session& x) {
    return {number(x.start), number(x.end), number(x.end - x.start), number(x.cents),
            text(std::string(how_text(x.how)))};
}

Row row_of(const history::DayRow& d) {
    return {text(date_text(d.date)), text(std::string(weekday_name(weekday(d.date) - 1))),
            number(d.totals.online), number(static_cast<std::int64_t>(d.totals.sessions)),
            number(d.totals.cents)};
}

Row row_of(const history::MonthRow& m) {
    Value projected;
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
    return {number(r.time), text(r.figure)};
}

Row total_row(const history::Totals& t) {
    Value none;
    none.missing = true;
    return {text("Total"), number(t.online), number(static_cast<std::int64_t>(t.sessions)),
            number(t.cents), none};
}

}  // namespace dialmeter::report
