#include "settings/unstored_charge.h"

#include <algorithm>
#include <optional>

#include "settings/numbers.h"
#include "settings/profile.h"
#include "settings/profile_file.h"
#include "settings/profile_text.h"
#include "settings/stored_total.h"

namespace dialmeter::profile {

namespace {

constexpr std::string_view kKey = "Unstored";

std::vector<std::string> names_in(std::string_view list) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t end = std::min(list.find(' ', at), list.size());
        if (end > at) {
            names.emplace_back(list.substr(at, end - at));
        }
        at = end + 1;
    }
    return names;
}

bool named(const std::vector<std::string>& names, const std::string& id) {
    return std::find(names.begin(), names.end(), id) != names.end();
}

// "YYYY-MM-DD", which orders as the dates do.
bool is_date_text(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    for (const std::size_t at : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[at] < '0' || text[at] > '9') {
            return false;
        }
    }
    return true;
}

// Data.ini's billing period as the kept periods' charges leave it.
struct Period {
    std::string start;
    double summa = 0;
    double added = 0;  // of summa, by the kept ones
    bool changed = false;
};

// The kept periods' charges, oldest period first: one of Data.ini's period is added; a later
// one takes the place of an older (or no) start; one before Data.ini's is over.
Period with_kept_periods(std::string_view content, std::vector<UnstoredPeriod> kept) {
    Period period;
    period.start = find_value(content, "General", "PeriodStart").value_or("");
    period.summa = stored_total(find_value(content, "General", "PeriodSumma").value_or(""));
    std::sort(kept.begin(), kept.end(),
              [](const UnstoredPeriod& a, const UnstoredPeriod& b) { return a.start < b.start; });
    for (const UnstoredPeriod& one : kept) {
        if (one.start == period.start) {
            period.summa += one.charge;
            period.added += one.charge;
            period.changed = true;
        } else if (!is_date_text(period.start) || period.start < one.start) {
            period.start = one.start;
            period.summa = one.charge;
            period.added = one.charge;
            period.changed = true;
        }
    }
    return period;
}

}  // namespace

std::string unstored_content(double charge, std::string_view folder, const UnstoredPeriod* period) {
    std::string content = "[Unstored]\r\nCharge=" + summa_text(charge) + "\r\n";
    content += "Folder=";
    content += folder;
    content += "\r\n";
    if (period != nullptr) {
        content += "PeriodStart=" + period->start + "\r\n";
        content += "PeriodCharge=" + summa_text(period->charge) + "\r\n";
    }
    return content;
}

double unstored_charge(std::string_view content) {
    return stored_total(find_value(content, "Unstored", "Charge").value_or(""));
}

std::optional<UnstoredPeriod> unstored_period(std::string_view content) {
    std::optional<std::string> start = find_value(content, "Unstored", "PeriodStart");
    if (!start || !is_date_text(*start)) {
        return std::nullopt;
    }
    return UnstoredPeriod{
        std::move(*start),
        stored_total(find_value(content, "Unstored", "PeriodCharge").value_or(""))};
}

AddedCharges add_unstored_charges(const std::string& data_ini) {
    AddedCharges result;
    // Nothing kept and nothing named: no store at all (a missing Data.ini stays missing).
    std::string content;
    if (unstored_files(data_ini).empty() &&
        (detail::read_file(data_ini.c_str(), content) != detail::ReadStatus::ok ||
         !find_value(content, "General", kKey))) {
        result.stored = true;
        return result;
    }
    // Twice at most: the second store drops the names of the files the first one removed.
    for (int round = 0; round < 2; ++round) {
        std::vector<UnstoredFile> kept;
        double added = 0;
        int count = 0;
        Period period;
        const bool stored = update_file(data_ini, [&](std::string_view content) {
            // Under the store lock: no other store adds them meanwhile.
            kept = unstored_files(data_ini);
            const std::optional<std::string> list = find_value(content, "General", kKey);
            const std::vector<std::string> done = names_in(list.value_or(""));
            std::string next(content);
            std::string ids;
            std::vector<UnstoredPeriod> periods;
            added = 0;
            count = 0;
            for (const UnstoredFile& file : kept) {
                if (!named(done, file.id)) {
                    added += unstored_charge(file.content);
                    ++count;
                    if (std::optional<UnstoredPeriod> one = unstored_period(file.content)) {
                        periods.push_back(std::move(*one));
                    }
                }
                ids += (ids.empty() ? "" : " ") + file.id;
            }
            if (count > 0) {
                const double summa =
                    stored_total(find_value(content, "General", "Summa").value_or(""));
                next = with_value(next, "General", "Summa", summa_text(summa + added));
            }
            period = with_kept_periods(content, std::move(periods));
            if (period.changed) {
                next = with_value(next, "General", "PeriodSumma", summa_text(period.summa));
                if (period.start != find_value(content, "General", "PeriodStart").value_or("")) {
                    next = with_value(next, "General", "PeriodStart", period.start);
                }
            }
            if (ids.empty() && list) {
                next = detail::edit(next, detail::Change::delete_key, "General", kKey, "")
                           .value_or(next);
            } else if (!ids.empty() && ids != list.value_or("")) {
                next = with_value(next, "General", kKey, ids);
            }
            return std::optional<std::string>(std::move(next));
        });
        if (!stored) {
            // The second store only drops names: the first one's charges are in Summa, and a
            // later start drops the names of files that are gone.
            result.stored = round > 0;
            return result;
        }
        result.added += added;
        result.count += count;
        if (count > 0) {
            result.period_added =
                (period.start == result.period_start ? result.period_added : 0) + period.added;
            result.period_start = period.start;
            result.period_summa = period.summa;
        }
        for (const UnstoredFile& file : kept) {
            remove_unstored_file(file.path);
        }
        if (kept.empty()) {
            break;
        }
    }
    result.stored = true;
    return result;
}

}  // namespace dialmeter::profile
