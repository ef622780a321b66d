#include "tariff/layout.h"

#include "settings/profile_text.h"

namespace dialmeter::tariff {

using profile::detail::trim;

std::vector<FileLine> file_lines(std::string_view content) {
    std::vector<FileLine> lines;
    std::size_t pos = content.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    int section = -1;
    while (pos < content.size()) {
        std::size_t end = pos;
        while (end < content.size() && content[end] != '\n' && content[end] != '\r') {
            ++end;
        }
        FileLine line;
        line.number = static_cast<int>(lines.size()) + 1;
        const std::string_view text = trim(content.substr(pos, end - pos));
        if (text.empty()) {
            line.kind = FileLine::Kind::blank;
        } else if (const std::size_t close = text.rfind(']');
                   text.front() == '[' && close != std::string_view::npos) {
            line.kind = FileLine::Kind::section;
            line.name = trim(text.substr(1, close - 1));
            section = static_cast<int>(lines.size());
        } else if (text.front() == ';') {
            line.kind = FileLine::Kind::comment;
        } else if (const std::size_t eq = text.find('='); eq != std::string_view::npos) {
            line.kind = FileLine::Kind::entry;
            line.name = trim(text.substr(0, eq));
            line.value = trim(text.substr(eq + 1));
        } else {
            line.kind = FileLine::Kind::other;
            line.name = text;
        }
        line.section = section;
        lines.push_back(line);
        if (end < content.size()) {
            end += (content[end] == '\r' && end + 1 < content.size() && content[end + 1] == '\n')
                       ? 2
                       : 1;
        }
        pos = end;
    }
    return lines;
}

}  // namespace dialmeter::tariff
