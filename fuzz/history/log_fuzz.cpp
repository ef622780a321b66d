// The log reader and the history model on arbitrary bytes: a log is whatever the file holds.
// Input: one byte choosing the date and time forms, then the log's bytes.
//
// Invariants: nothing crashes; every line is read as an event or counted as skipped, the same
// whether the bytes come whole or in pieces; sessions end no earlier than they begin; the
// session, day and month rows, each rounded once, add up to the total (the exact sum rounded
// once) within half a cent a row, and to the cent where the summary says they add up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "history/history.h"

namespace {

using namespace dialmeter;
using namespace dialmeter::history;

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

const char* const kForms[][2] = {
    {"dd.MM.yyyy", "H:mm:ss"},
    {"%m/%d/%y", "%H:%M:%S"},
    {"M/d/yyyy", "h:mm:ss tt"},
    {"yyyyMMdd", "HHmmss"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto& forms = kForms[data[0] % 4];
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const Cp1251 cp;
    LogRead read = read_log(bytes, cp, StampForm::parse(forms[0]), StampForm::parse(forms[1]));
    check(read.events.size() + read.skipped == read.lines);
    // The report reads the file in pieces: any cut reads the same lines.
    {
        const std::size_t piece = 1 + data[0] % 97;
        std::size_t events = 0;
        LogLines lines(cp, StampForm::parse(forms[0]), StampForm::parse(forms[1]),
                       [&](LogEvent&&) { ++events; });
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            lines.feed(bytes.substr(at, piece));
        }
        lines.finish();
        check(events == read.events.size() && lines.counts().lines == read.lines &&
              lines.counts().skipped == read.skipped);
    }
    History h = build_history(std::move(read));
    for (const Session& s : h.sessions) {
        check(s.end >= s.start);
    }
    Tariff tariff = read_tariff([](std::string_view, std::string_view key) {
        return std::string(key.size() % 2 ? "3000" : "-12.5");
    });
    Summary s = summarize(h, Pricer(tariff), {}, LocalDate{2007, 7, 3});
    std::int64_t by_day = 0, by_month = 0, by_session = 0;
    for (const DayRow& d : s.days) {
        by_day += d.totals.cents;
    }
    for (const MonthRow& m : s.months) {
        by_month += m.totals.cents;
    }
    for (const Session& x : s.sessions) {
        by_session += x.cents;
    }
    // Rows off the total by more than their rounding can explain are a wrong sum.
    const auto within_rounding = [&](std::int64_t rows, std::size_t count) {
        const std::int64_t off = std::llabs(rows - s.totals.cents);
        return s.rows_do_not_add_up ? 2 * off <= static_cast<std::int64_t>(count) + 1 : off == 0;
    };
    check(within_rounding(by_day, s.days.size()));
    check(within_rounding(by_month, s.months.size()));
    if (s.sessions.size() == s.totals.sessions) {
        check(within_rounding(by_session, s.sessions.size()));
    }
    return 0;
}
