#include "history/tariff.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "settings/ini_access.h"
#include "settings/numbers.h"
#include "settings/timer_interval.h"

namespace dialmeter::history {

namespace {

// Rates times 2^scale stay within 2^40, so that an hour's charge (times 3600) and a
// remainder below the denominator add up within 64 bits.
constexpr int kScaleBits = 40;

constexpr Seconds kWeek = Seconds{7} * 86'400;
// Whole weeks of a slot are charged so many of its seconds at a time (1024 weeks of an hour),
// which a rate of 2^40 times still holds within 64 bits.
constexpr Seconds kChunkSeconds = Seconds{3600} * 1024;

Seconds hour_of(Seconds t) {
    return (t >= 0 ? t / 3600 : (t + 1) / 3600 - 1) * 3600;
}

std::int32_t interval_of(const std::string& text) {
    return static_cast<std::int32_t>(timer_interval(ParseNumber(text)));
}

}  // namespace

Tariff read_tariff(const IniReader& ReadIni) {
    return tariff_of(tariff::read_grid(ReadIni), ReadIni);
}

Tariff tariff_of(const tariff::Grid& grid, const IniReader& ReadIni) {
    Tariff tariff;
    const std::string no_key(kNoKey);
    for (int slot = 0; slot < kSlots; ++slot) {
        const tariff::Slot& read = grid.slots[static_cast<std::size_t>(slot)];
        tariff.missing += read.missing ? 1 : 0;
        tariff.rates[static_cast<std::size_t>(slot)] = read.rate.value_or(0.0);
    }
    tariff.interval_inet = interval_of(ReadIni("General", "IntervalInet"));
    tariff.interval_redraw = interval_of(ReadIni("General", "IntervalReDraw"));
    tariff.log_enabled = ReadIni("General", "LogFile") == "1";
    if (std::string summa = ReadIni("General", "Summa"); summa != no_key) {
        tariff.summa = summa;
    }
    tariff.billing = tariff::read_billing(ReadIni);
    return tariff;
}

void add_holidays(Tariff& tariff, std::string_view content, const CodePage& code_page,
                  const IniReader& ReadIni) {
    tariff::for_each_holiday(content, code_page, ReadIni, [&](const tariff::Holiday& h) {
        if (h.read) {
            tariff.holidays[days_from_civil(*tariff::holiday_date(h.date))] =
                *tariff::day_of_code(h.code);
        }
    });
}

Pricer::Pricer(const Tariff& tariff) {
    int needed = 0;
    double largest = 0;
    std::vector<double> amounts(tariff.rates.begin(), tariff.rates.end());
    amounts.push_back(tariff.billing.connect_fee);
    for (double rate : amounts) {
        // The binary digits after the point that make this rate a whole number.
        int k = 0;
        while (k < 160 && std::ldexp(static_cast<double>(rate), k) !=
                              std::floor(std::ldexp(static_cast<double>(rate), k))) {
            ++k;
        }
        needed = std::max(needed, k);
        largest = std::max(largest, std::fabs(rate));
    }
    int room = kScaleBits - std::max(0, std::ilogb(static_cast<double>(largest)) + 1);
    if (largest == 0) {
        room = kScaleBits;
    }
    int scale = std::max(0, std::min(needed, room));
    exact_ = scale == needed;
    for (int slot = 0; slot < kSlots; ++slot) {
        scaled_[slot] = std::llround(std::ldexp(static_cast<double>(tariff.rates[slot]), scale));
    }
    denominator_ = std::int64_t{3600} << scale;
    fee_.remainder = std::llround(std::ldexp(tariff.billing.connect_fee, scale)) * 3600;
    normalize(fee_);
    unit_ms_ = tariff.billing.unit_ms;
    // A unit of a fraction of a second is priced to the nearest 2^-scale of a hundredth.
    exact_ = exact_ && unit_ms_ % 1000 == 0;
    holidays_ = tariff.holidays;
}

// A session of years (a clock set years ahead and back makes one) is charged a week at a time
// where it can be: from the start of an hour, no holiday among them, each week's charge that of
// the one before.
Seconds Pricer::whole_weeks(Seconds t, Seconds to) const {
    if (hour_of(t) != t || to - t < kWeek) {
        return 0;
    }
    Seconds until = to;
    if (!holidays_.empty()) {
        const Seconds day = t >= 0 ? t / 86'400 : (t + 1) / 86'400 - 1;
        if (const auto next = holidays_.lower_bound(day); next != holidays_.end()) {
            until = std::min(until, next->first * 86'400);
        }
    }
    return until > t ? (until - t) / kWeek : 0;
}

Amount Pricer::weeks_of(int slot, Seconds seconds, Seconds weeks) const {
    Amount charge;
    const Seconds chunk = std::max<Seconds>(1, kChunkSeconds / std::max<Seconds>(seconds, 1));
    for (Seconds left = weeks; left > 0; left -= std::min(left, chunk)) {
        charge.remainder += scaled_[slot] * seconds * std::min(left, chunk);
        normalize(charge);
    }
    return charge;
}

Pricer::Place Pricer::place_at(Seconds t) const {
    const int slot = slot_of(t);
    if (holidays_.empty()) {
        return {slot, slot};
    }
    const Seconds day = t >= 0 ? t / 86'400 : (t + 1) / 86'400 - 1;
    const auto holiday = holidays_.find(day);
    return holiday == holidays_.end()
               ? Place{slot, slot}
               : Place{holiday->second * 24 + slot % 24, kHolidayRow + slot % 24};
}

void Pricer::add_session_by_slot(Seconds start, Seconds from, Seconds to,
                                 const std::function<void(int, Seconds, const Amount&)>& piece,
                                 bool within_its_second) const {
    within_its_second = within_its_second && from == start && to == start;
    if (from == start && (to > from || within_its_second) &&
        (fee_.hundredths != 0 || fee_.remainder != 0)) {
        piece(place_at(start).cell, 0, fee_);
    }
    if (unit_ms_ == 0) {
        add_by_slot(from, to, piece);
        return;
    }
    // So many units at a slot's rate: rate x N / 3600 hundredths each, N in milliseconds.
    const auto units_charge = [&](int slot, std::int64_t units) {
        Amount charge{0, 0};
        if (unit_ms_ % 1000 == 0) {
            charge.remainder = scaled_[slot] * (unit_ms_ / 1000) * units;
        } else {
            charge.remainder =
                std::llround(static_cast<double>(scaled_[slot]) * static_cast<double>(unit_ms_) /
                             1000.0 * static_cast<double>(units));
        }
        normalize(charge);
        return charge;
    };
    if (within_its_second) {
        const Place at = place_at(start);
        piece(at.cell, 0, units_charge(at.slot, 1));
        return;
    }
    // Units start at start + k x unit; those that start in [a, b) of the session, b > a >= start.
    const auto units_before = [&](Seconds t) -> std::int64_t {
        const std::int64_t ms = (t - start) * 1000;
        return ms <= 0 ? 0 : (ms + unit_ms_ - 1) / unit_ms_;
    };
    // A unit of whole seconds that divides the week starts at the same moments of each hour
    // of a week as of the week before, so its weeks are alike.
    const bool weekly = unit_ms_ % 1000 == 0 && (kWeek * 1000) % unit_ms_ == 0;
    Seconds t = std::max(from, start);
    while (t < to) {
        if (const Seconds weeks = weekly ? whole_weeks(t, to) : 0; weeks > 0) {
            for (Seconds hour = t; hour < t + kWeek; hour += 3600) {
                const std::int64_t units = units_before(hour + 3600) - units_before(hour);
                piece(slot_of(hour), weeks * 3600,
                      weeks_of(slot_of(hour), unit_ms_ / 1000 * units, weeks));
            }
            t += weeks * kWeek;
            continue;
        }
        const Seconds end = std::min(to, hour_of(t) + 3600);
        const Place at = place_at(t);
        piece(at.cell, end - t, units_charge(at.slot, units_before(end) - units_before(t)));
        t = end;
    }
}

void Pricer::add_session(Amount& amount, Seconds start, Seconds from, Seconds to,
                         bool within_its_second) const {
    add_session_by_slot(
        start, from, to, [&](int, Seconds, const Amount& charge) { add(amount, charge); },
        within_its_second);
}

void Pricer::normalize(Amount& amount) const {
    std::int64_t carry = amount.remainder / denominator_;
    amount.remainder %= denominator_;
    if (amount.remainder < 0) {
        amount.remainder += denominator_;
        --carry;
    }
    amount.hundredths += carry;
}

void Pricer::add_by_slot(Seconds from, Seconds to,
                         const std::function<void(int, Seconds, const Amount&)>& piece) const {
    Seconds t = from;
    while (t < to) {
        if (const Seconds weeks = whole_weeks(t, to); weeks > 0) {
            for (int slot = 0; slot < kSlots; ++slot) {
                piece(slot, weeks * 3600, weeks_of(slot, 3600, weeks));
            }
            t += weeks * kWeek;
            continue;
        }
        Seconds end = std::min(to, hour_of(t) + 3600);
        const Place at = place_at(t);
        Amount charge{0, scaled_[at.slot] * (end - t)};
        normalize(charge);
        piece(at.cell, end - t, charge);
        t = end;
    }
}

void Pricer::add(Amount& amount, Seconds from, Seconds to) const {
    add_by_slot(from, to, [&](int, Seconds, const Amount& charge) { add(amount, charge); });
}

void Pricer::add(Amount& amount, const Amount& other) const {
    amount.hundredths += other.hundredths;
    amount.remainder += other.remainder;
    normalize(amount);
}

std::int64_t Pricer::cents(const Amount& amount) const {
    // value = hundredths + remainder / denominator, remainder in [0, denominator).
    if (amount.hundredths >= 0) {
        return amount.hundredths + (2 * amount.remainder >= denominator_ ? 1 : 0);
    }
    // Negative: a half rounds down, away from zero.
    return amount.hundredths + (2 * amount.remainder > denominator_ ? 1 : 0);
}

}  // namespace dialmeter::history
