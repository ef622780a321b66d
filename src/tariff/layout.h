// The lines of a settings file as the reader sees them, numbered from 1 as an editor counts
// them: section lines, entries, comments. The checker names lines with it.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace dialmeter::tariff {

struct FileLine {
    enum class Kind { blank, comment, section, entry, other };
    int number = 0;
    Kind kind = Kind::blank;
    std::string_view name;   // the section's name or the entry's key, trimmed
    std::string_view value;  // the entry's value, trimmed, still quoted
    int section = -1;        // index of the section line this line lies in (its own for a section
                             // line), -1 before the first
};

// Same rules as the reader (settings/profile_text.h): a UTF-8 mark skipped, LF, CR LF and a
// lone CR end a line.
std::vector<FileLine> file_lines(std::string_view content);

}  // namespace dialmeter::tariff
