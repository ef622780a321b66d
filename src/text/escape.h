// Texts from a file made safe to show: the control bytes a log or a settings file may hold
// (every C0 byte but TAB, and DEL) would move a terminal's cursor, change its colours or end a
// spreadsheet's cell.
#pragma once

#include <string>
#include <string_view>

namespace dialmeter {

inline bool is_control(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t') || b == 0x7F;
}

// Each control byte as \xNN (two upper-case hex digits); every other byte as it is.
std::string shown(std::string_view text);

// At most `limit` characters of the text, "..." after it when it was longer; the cut never
// splits a UTF-8 character.
std::string cut(std::string_view text, std::size_t limit);

}  // namespace dialmeter

namespace dialmeter {

// A JSON string, quotes included: valid UTF-8 whatever the bytes (U+FFFD for a byte that
// begins no character), control characters as \uXXXX.
std::string json_string(std::string_view text);
void append_json_string(std::string& out, std::string_view text);

// Text for an HTML page: & < > " as references, valid UTF-8 as above, and each control byte as
// its picture from the Control Pictures block (ESC as U+241B), which a page may hold.
std::string html_text(std::string_view text);

}  // namespace dialmeter
