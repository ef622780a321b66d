// The lines of a settings file as the reader sees them, numbered from 1 as an editor counts
// them: section lines, entries, comments, walked one at a time. The checker names lines with it.
#pragma once

#include <cstddef>
#include <string_view>

#include "settings/profile_text.h"

namespace dialmeter::tariff {

struct FileLine {
    enum class Kind { blank, comment, section, entry, other };
    std::size_t number = 0;
    Kind kind = Kind::blank;
    std::string_view name;    // the section's name or the entry's key, trimmed; the whole line,
                              // trimmed, for a line that is neither
    std::string_view value;   // the entry's value, trimmed, still quoted
    std::size_t section = 0;  // number of the section line this line lies in (its own for a
                              // section line), 0 before the first
};

// Same rules as the reader (settings/profile_text.h): a UTF-8 mark skipped, LF, CR LF and a
// lone CR end a line. The views are into the content, which must outlive them.
class FileLines {
  public:
    explicit FileLines(std::string_view content) : content_(content), cursor_(content) {}
    bool next(FileLine& line);

  private:
    std::string_view content_;
    profile::detail::SectionCursor cursor_;
    profile::detail::ProfileLine read_;
    std::size_t section_ = 0;
};

}  // namespace dialmeter::tariff
