/*
 * Turns a settings text into one FileLine per line that the section cursor yields, in order,
 * translating the reader's line kinds and remembering the latest section line. The names and
 * values are views, so the text behind `content` has to outlive the result.
 */
#include "tariff/layout.h"

#include "settings/profile_text.h"

namespace dialmeter::tariff {

using profile::detail::LineKind;
using profile::detail::ProfileLine;
using profile::detail::SectionCursor;

std::vector<FileLine> file_lines(std::string_view content) {
    std::vector<FileLine> lines;
    SectionCursor cursor(content);
    ProfileLine read;
    int section = -1;
    while (cursor.next_line(read)) {
        FileLine line;
        line.number = static_cast<int>(read.number);
        line.name = read.name;
        line.value = read.value;
        switch (read.kind) {
            case LineKind::blank:
                line.kind = FileLine::Kind::blank;
                break;
            case LineKind::comment:
                line.kind = FileLine::Kind::comment;
                break;
            case LineKind::section:
                line.kind = FileLine::Kind::section;
                // Taken before the push_back below, so it is the index this very line gets: a
                // section line points at itself, and the lines after it inherit the index until
                // the next section.
                section = static_cast<int>(lines.size());
                break;
            case LineKind::entry:
                line.kind = FileLine::Kind::entry;
                break;
            case LineKind::other:
                line.kind = FileLine::Kind::other;
                line.name =
                    profile::detail::trim(content.substr(read.begin, read.end - read.begin));
                break;
        }
        line.section = section;
        lines.push_back(line);
    }
    return lines;
}

}  // namespace dialmeter::tariff
