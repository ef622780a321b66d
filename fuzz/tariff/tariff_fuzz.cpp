// The checker and the block edit on arbitrary file content. Input: a length byte, then a DAYS
// and HOURS text separated by a space, then the file content.
//
// Invariants: nothing crashes; every finding names a line of the file, in line order; the line
// walk that names lines agrees with our reader on every value (no "this system's reader"
// warning, as our reader is the system's here), and so does the index of the keys the meter
// reads that dialmeter-ini answers from; after a block edit every slot of the block reads back as
// the rate, and the check then finds no missing or unreadable rate there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/ini_access.h"
#include "settings/profile.h"
#include "settings/profile_text.h"
#include "tariff/check.h"
#include "tariff/edit.h"
#include "tariff/slots.h"
#include "text/codepage.h"

namespace {

using namespace dialmeter;

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// What read_ini gives through our GetPrivateProfileStringA, over content in memory.
std::string read_value(std::string_view content, const CodePage& code_page,
                       std::string_view section, std::string_view key) {
    const std::optional<std::string> value = profile::find_value(content, section, key);
    if (!value) {
        return std::string(kNoKey);
    }
    std::string_view text = *value;
    text = text.substr(0, text.find('\0'));
    return code_page.from_ansi(text.substr(0, 254));
}

std::size_t line_count(std::string_view content) {
    std::size_t lines = 1;
    for (std::size_t i = 0; i < content.size(); ++i) {
        lines += content[i] == '\n' ||
                 (content[i] == '\r' && (i + 1 == content.size() || content[i + 1] != '\n'));
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t block_size = std::min<std::size_t>(data[0], size - 1);
    const std::string_view block = input.substr(1, block_size);
    const std::string_view content = input.substr(1 + block_size);
    const Cp1251 cp;

    const auto findings = tariff::check(
        content, cp,
        [&](std::string_view s, std::string_view k) { return read_value(content, cp, s, k); },
        "Windows-1251", {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"});
    std::size_t last_line = 1;
    for (const tariff::Finding& f : findings) {
        check(f.line >= last_line && f.line <= line_count(content));
        check(f.message.rfind("this system's reader", 0) != 0);
        last_line = f.line;
    }
    const profile::detail::ProfileIndex index(content, tariff::meter_reads());
    for (std::string_view key : {"IntervalInet", "Summa", "limit", "Pn9", "2027-01-01", "x"}) {
        for (std::string_view section : {"General", "Stoimost", "holidays", "Other"}) {
            check(read_ini(index, cp, section, key) == read_value(content, cp, section, key));
        }
    }
    check(!tariff::findings_text("x.ini", findings).empty());

    const std::size_t space = block.find(' ');
    const tariff::Choice days = tariff::parse_days(block.substr(0, space));
    const tariff::Choice hours =
        tariff::parse_hours(space == std::string_view::npos ? "" : block.substr(space + 1));
    if (!days.error.empty() || !hours.error.empty() || profile::detail::is_utf16(content)) {
        return 0;
    }
    const auto keys = tariff::block_keys(days.picked, hours.picked);
    const std::optional<std::string> edited = tariff::with_rates(content, keys, "1250");
    check(edited.has_value());
    for (const std::string& key : keys) {
        check(read_value(*edited, cp, "Stoimost", key) == "1250");
    }
    const tariff::Grid grid = tariff::read_grid(
        [&](std::string_view s, std::string_view k) { return read_value(*edited, cp, s, k); });
    for (int day : days.picked) {
        for (int hour : hours.picked) {
            check(grid.at(day, hour).rate == 1250.0f && grid.at(day, hour).exact);
        }
    }
    return 0;
}
