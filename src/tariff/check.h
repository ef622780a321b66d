// dialmeter-ini check: every place where what the meter will do with a settings file differs
// from what the file seems to say.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/profile_text.h"
#include "tariff/slots.h"
#include "text/codepage.h"

namespace dialmeter::tariff {

struct Finding {
    std::size_t line = 1;
    bool error = false;
    std::string message;  // UTF-8
};

struct FindingCounts {
    std::size_t errors = 0;
    std::size_t warnings = 0;
};

// The user's weekday names, Monday first (UTF-8), which a day may be given by as well.
using WeekdayNames = std::array<std::string, kDays>;

// content: the file's bytes in its code page; read: the meter's own reader over the same file
// (kernel32's on Windows), whose answers decide every value. Where that reader and the line
// walk here disagree, the reader wins and a warning says so. code_page_name names the file's
// code page in advice ("Windows-1251"); a day code that is a day's name is told by its
// English or Russian name or by `weekday_names`. Each finding goes to `found` as it is found, in
// line order; the file is walked twice and nothing is kept of the findings, so the cost grows
// with the file and the memory with the names the meter reads in it.
FindingCounts check(std::string_view content, const CodePage& code_page, const ReadValue& read,
                    std::string_view code_page_name, const WeekdayNames& weekday_names,
                    const std::function<void(const Finding&)>& found);

// The same, the findings kept.
std::vector<Finding> check(std::string_view content, const CodePage& code_page,
                           const ReadValue& read, std::string_view code_page_name,
                           const WeekdayNames& weekday_names = {});

// The entries the meter reads of a file (section and key as the file spells them): the keys of
// [General] it knows, the rates of [Stoimost], every entry of [Holidays]. An index of a file
// to be checked keeps these alone, so that unread keys cost it nothing.
profile::detail::IndexedNames meter_reads();

// "FILE:LINE: error: message" and its line end; `file` as shown (escaped) already.
std::string finding_text(std::string_view shown_file, const Finding& finding);
// "N errors, M warnings" and its line end.
std::string counts_text(const FindingCounts& counts);
// Every finding's line, then the counts.
std::string findings_text(std::string_view file, const std::vector<Finding>& findings);

std::size_t error_count(const std::vector<Finding>& findings);

}  // namespace dialmeter::tariff
