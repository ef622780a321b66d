#include "tariff/billing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "settings/ini_access.h"
#include "settings/numbers.h"
#include "settings/profile_text.h"
#include "tariff/layout.h"
#include "text/translation.h"

namespace dialmeter::tariff {

Billing read_billing(const ReadValue& read) {
    Billing billing;
    const double unit = ParseNumber(read("General", "BillingUnit"));
    // Beyond a day a unit is no unit a provider bills by; it stays continuous.
    if (std::isfinite(unit) && unit > 0 && unit <= 86400) {
        billing.unit_seconds = unit;
        billing.unit_ms = std::max<std::int64_t>(1, std::llround(unit * 1000));
    }
    const double fee = ParseNumber(read("General", "ConnectFee"));
    if (std::isfinite(fee)) {
        billing.connect_fee = fee;
    }
    const double limit = ParseNumber(read("General", "Limit"));
    if (std::isfinite(limit) && limit > 0) {
        billing.limit = limit;
    }
    const double day = ParseNumber(read("General", "LimitDay"));
    if (day >= 1 && day <= kLastLimitDay && day == std::floor(day)) {
        billing.limit_day = static_cast<int>(day);
    }
    billing.notify = read("General", "Notify") != "0";
    return billing;
}

LocalDate period_start(const LocalDate& date, int limit_day) {
    if (date.day >= limit_day) {
        return {date.year, date.month, limit_day};
    }
    return date.month == 1 ? LocalDate{date.year - 1, 12, limit_day}
                           : LocalDate{date.year, date.month - 1, limit_day};
}

LocalDate next_period_start(const LocalDate& start, int limit_day) {
    if (start.day < limit_day) {
        return {start.year, start.month, limit_day};
    }
    return start.month == 12 ? LocalDate{start.year + 1, 1, limit_day}
                             : LocalDate{start.year, start.month + 1, limit_day};
}

std::string holiday_key(const LocalDate& date) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

// The date of a [Holidays] key written exactly as the meter asks for it: four digits, "-", two,
// "-", two. Whether that day exists is for the caller.
std::optional<LocalDate> holiday_date(std::string_view key) {
    if (key.size() != 10 || key[4] != '-' || key[7] != '-') {
        return std::nullopt;
    }
    auto digits = [&](std::size_t from, std::size_t n) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = from; i < from + n; ++i) {
            if (key[i] < '0' || key[i] > '9') {
                return std::nullopt;
            }
            value = value * 10 + (key[i] - '0');
        }
        return value;
    };
    const auto year = digits(0, 4);
    const auto month = digits(5, 2);
    const auto day = digits(8, 2);
    if (!year || !month || !day) {
        return std::nullopt;
    }
    return LocalDate{*year, *month, *day};
}

bool date_exists(const LocalDate& date) {
    return date.month >= 1 && date.month <= 12 && date.day >= 1 &&
           civil_from_days(days_from_civil(date)) == date;
}

void DateNumbers::Free::operator()(std::uint32_t* numbers) const {
    std::free(numbers);
}

std::uint32_t& DateNumbers::operator[](const LocalDate& date) {
    constexpr std::int64_t kFirst = days_from_civil({0, 1, 1});
    constexpr std::int64_t kDates = days_from_civil({10000, 1, 1}) - kFirst;
    if (!numbers_) {
        numbers_.reset(static_cast<std::uint32_t*>(std::calloc(kDates, sizeof(std::uint32_t))));
        if (!numbers_) {
            throw std::bad_alloc();
        }
    }
    return numbers_[static_cast<std::size_t>(
        std::clamp<std::int64_t>(days_from_civil(date) - kFirst, 0, kDates - 1))];
}

std::optional<int> day_of_code(std::string_view code) {
    for (int day = 0; day < kDays; ++day) {
        if (kDayCodes[static_cast<std::size_t>(day)] == code) {
            return day;
        }
    }
    return std::nullopt;
}

void for_each_holiday(std::string_view content, const CodePage& code_page, const ReadValue& read,
                      const std::function<void(const Holiday&)>& fn) {
    FileLines lines(content);
    FileLine line;
    std::size_t section = 0;  // the first [Holidays] line: only that one is read
    // Dates by their day, other keys by name.
    DateNumbers dates;
    profile::detail::FoldedNames others;
    while (lines.next(line)) {
        if (section == 0) {
            if (line.kind == FileLine::Kind::section &&
                profile::detail::names_equal(line.name, "Holidays")) {
                section = line.number;
            }
            continue;
        }
        if (line.section != section) {
            break;
        }
        if (line.kind != FileLine::Kind::entry) {
            continue;
        }
        std::optional<LocalDate> date = holiday_date(line.name);
        if (date && !date_exists(*date)) {
            date.reset();
        }
        if (date ? std::exchange(dates[*date], 1) != 0 : !others.add(line.name, 0, 0).second) {
            continue;
        }
        Holiday holiday;
        holiday.date = code_page.from_ansi(line.name);
        holiday.code = read("Holidays", holiday.date);
        holiday.read = date && day_of_code(holiday.code).has_value();
        fn(holiday);
    }
}

std::vector<Holiday> holidays_of(std::string_view content, const CodePage& code_page,
                                 const ReadValue& read) {
    std::vector<Holiday> out;
    for_each_holiday(content, code_page, read, [&](const Holiday& h) { out.push_back(h); });
    return out;
}

std::string holiday_text(const Holiday& holiday) {
    return holiday.read
               ? trf("%s as %s", holiday.date, holiday.code)
               : trf("%s \"%s\" (never read: dialmeter-ini check)", holiday.date, holiday.code);
}

std::string billing_text(const Billing& billing, const std::vector<Holiday>& holidays,
                         const NumberSettings& numbers) {
    NumberSettings plain = numbers;
    plain.group_sizes.clear();
    std::string out;
    if (billing.unit_ms > 0) {
        out +=
            trf("Billing unit: %s s, each started unit charged whole at the rate of the hour "
                "it starts in\n",
                shortest_text(billing.unit_seconds));
    }
    if (billing.connect_fee != 0) {
        out += trf("Fee per connection: %s\n", figure_text(billing.connect_fee / 100, plain));
    }
    if (billing.limit) {
        const std::string limit = figure_text(*billing.limit / 100, plain);
        const std::string when =
            billing.limit_day != 0
                ? trf("Limit: %s a billing period, from day %s of each month: the figure turns "
                      "dark red when the period's charge reaches it",
                      limit, billing.limit_day)
                : trf("Limit: %s: the figure turns dark red when the total reaches it", limit);
        out += billing.notify ? trf("%s, with a notice on the desktop\n", when)
                              : trf("%s (Notify=0: no notice)\n", when);
    } else if (billing.limit_day != 0) {
        out += trf("Billing period from day %s of each month, with no Limit to count against\n",
                   billing.limit_day);
    }
    for (std::size_t n = 0; n < holidays.size(); ++n) {
        out += (n == 0 ? std::string(tr("Holidays: ")) : std::string(", ")) +
               holiday_text(holidays[n]);
    }
    out += holidays.empty() ? "" : "\n";
    return out;
}

}  // namespace dialmeter::tariff
