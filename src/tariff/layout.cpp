/*
 * Turns the lines a SectionCursor reads into FileLine records, one for each call of next, and
 * remembers the latest section line so that those after it can refer to it. Every field is set
 * anew, so a caller can reuse one FileLine.
 */
#include "tariff/layout.h"

namespace dialmeter::tariff {

using profile::detail::LineKind;

bool FileLines::next(FileLine& line) {
    if (!cursor_.next_line(read_)) {
        return false;
    }
    line.number = read_.number;
    line.name = read_.name;
    line.value = read_.value;
    switch (read_.kind) {
        case LineKind::blank:
            line.kind = FileLine::Kind::blank;
            break;
        case LineKind::comment:
            line.kind = FileLine::Kind::comment;
            break;
        case LineKind::section:
            line.kind = FileLine::Kind::section;
            // Set before line.section is filled below, so a section line carries its own number.
            section_ = read_.number;
            break;
        case LineKind::entry:
            line.kind = FileLine::Kind::entry;
            break;
        case LineKind::other:
            line.kind = FileLine::Kind::other;
            line.name =
                profile::detail::trim(content_.substr(read_.begin, read_.end - read_.begin));
            break;
    }
    line.section = section_;
    return true;
}

}  // namespace dialmeter::tariff
