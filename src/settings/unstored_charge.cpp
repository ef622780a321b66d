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

}  // namespace

std::string unstored_content(double charge, std::string_view folder) {
    std::string content = "[Unstored]\r\nCharge=" + summa_text(charge) + "\r\n";
    content += "Folder=";
    content += folder;
    content += "\r\n";
    return content;
}

double unstored_charge(std::string_view content) {
    return stored_total(find_value(content, "Unstored", "Charge").value_or(""));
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
        const bool stored = update_file(data_ini, [&](std::string_view content) {
            // Under the store lock: no other store adds them meanwhile.
            kept = unstored_files(data_ini);
            const std::optional<std::string> list = find_value(content, "General", kKey);
            const std::vector<std::string> done = names_in(list.value_or(""));
            std::string next(content);
            std::string ids;
            for (const UnstoredFile& file : kept) {
                if (!named(done, file.id)) {
                    added += unstored_charge(file.content);
                    ++count;
                }
                ids += (ids.empty() ? "" : " ") + file.id;
            }
            if (count > 0) {
                const double summa =
                    stored_total(find_value(content, "General", "Summa").value_or(""));
                next = with_value(next, "General", "Summa", summa_text(summa + added));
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
            return result;
        }
        result.added += added;
        result.count += count;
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
