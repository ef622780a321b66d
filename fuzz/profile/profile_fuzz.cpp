// Our private-profile rules on arbitrary file content. Input: three length bytes, then the
// section, the key and the value, then the file content.
//
// Invariants: nothing crashes; after with_value the key reads back as the reader sees the value
// written (its blanks trimmed, a pair of quotes removed); every line outside the one place the
// write changed is byte-identical, line end included. The writer cannot store a name or value
// holding a line end (refused: content unchanged), a key holding '=' or starting with ';' or '['
// (it would read back as another key, a comment or a section), or anything into a UTF-16 file
// (left alone); those inputs check only that nothing crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "settings/profile.h"
#include "settings/profile_text.h"

namespace {

using namespace dialmeter::profile;

// Lines with their line ends, after a UTF-8 byte-order mark.
std::vector<std::string_view> lines_of(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    std::vector<std::string_view> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find_first_of("\r\n", begin);
        if (end == std::string_view::npos) {
            end = text.size();
        } else {
            end += (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
        }
        lines.push_back(text.substr(begin, end - begin));
        begin = end;
    }
    return lines;
}

std::string_view text_of(std::string_view line) {
    return line.substr(0, line.find_first_of("\r\n"));
}

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t section_size = static_cast<unsigned char>(input[0]) % 16;
    const std::size_t key_size = static_cast<unsigned char>(input[1]) % 16;
    const std::size_t value_size = static_cast<unsigned char>(input[2]) % 64;
    input.remove_prefix(3);
    auto take = [&](std::size_t n) {
        const std::string_view part = input.substr(0, n);
        input.remove_prefix(part.size());
        return part;
    };
    const std::string_view section = take(section_size);
    const std::string_view key = take(key_size);
    const std::string_view value = take(value_size);
    const std::string_view content = input;

    (void)find_value(content, section, key);
    (void)detail::section_names(content);
    (void)detail::key_names(content, section);
    (void)detail::edit(content, detail::Change::delete_key, section, key, "");
    (void)detail::edit(content, detail::Change::delete_section, section, "", "");

    const std::string out = with_value(content, section, key, value);

    const std::string_view trimmed_key = detail::trim(key);
    const bool has_line_end =
        (std::string(section) + std::string(key) + std::string(value)).find_first_of("\r\n") !=
        std::string::npos;
    const bool storable =
        !has_line_end && !detail::is_utf16(content) &&
        trimmed_key.find('=') == std::string_view::npos &&
        (trimmed_key.empty() || (trimmed_key.front() != ';' && trimmed_key.front() != '['));
    if (!storable) {
        if (has_line_end || detail::is_utf16(content)) {
            check(out == content);
        }
        return 0;
    }
    check(find_value(out, section, key) == std::string(detail::unquote(detail::trim(value))));

    // One changed place: the common head and tail are identical lines; between them at most one
    // old line (the key's line, or the last line that gained a line end) and at most two new
    // ones (a line end, a section line and the entry).
    const auto before = lines_of(content);
    const auto after = lines_of(out);
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head]) {
        ++head;
    }
    std::size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
        ++tail;
    }
    const std::size_t old_lines = before.size() - head - tail;
    const std::size_t new_lines = after.size() - head - tail;
    check(old_lines <= 1 && new_lines <= 3);  // nothing changes when the line is already so
    if (old_lines == 1) {
        const std::string_view old_line = before[head];
        const bool was_last_unended = head + 1 == before.size() && text_of(old_line) == old_line;
        const bool is_entry = detail::trim(text_of(old_line)).find('=') != std::string_view::npos;
        check(was_last_unended || is_entry);
        if (was_last_unended && !is_entry) {
            check(text_of(after[head]) == old_line);
        }
    }
    return 0;
}
