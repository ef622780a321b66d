// dialmeter-ini check: every place where what the meter will do with a settings file differs
// from what the file seems to say.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tariff/slots.h"
#include "text/codepage.h"

namespace dialmeter::tariff {

struct Finding {
    int line = 1;
    bool error = false;
    std::string message;  // UTF-8
};

// content: the file's bytes in its code page; read: the meter's own reader over the same file
// (kernel32's on Windows), whose answers decide every value. Where that reader and the line
// walk here disagree, the reader wins and a warning says so. code_page_name names the file's
// code page in advice ("Windows-1251"). Findings come sorted by line.
std::vector<Finding> check(std::string_view content, const CodePage& code_page,
                           const ReadValue& read, std::string_view code_page_name);

// "FILE:LINE: error: message" a line, then "N errors, M warnings".
std::string findings_text(std::string_view file, const std::vector<Finding>& findings);

int error_count(const std::vector<Finding>& findings);

}  // namespace dialmeter::tariff
