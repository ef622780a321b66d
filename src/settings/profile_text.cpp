#include "settings/profile_text.h"

#include <array>

namespace dialmeter::profile::detail {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Lower case of every byte: ASCII, and the Cyrillic letters of Windows-1251, whose capitals
// and small letters Windows folds the same way as the Russian ANSI code page's names.
constexpr std::array<unsigned char, 256> make_fold() {
    std::array<unsigned char, 256> fold{};
    for (int c = 0; c < 256; ++c) {
        fold[c] = static_cast<unsigned char>(c);
    }
    for (int c = 'A'; c <= 'Z'; ++c) {
        fold[c] = static_cast<unsigned char>(c + 32);
    }
    for (int c = 0xC0; c <= 0xDF; ++c) {
        fold[c] = static_cast<unsigned char>(c + 32);
    }
    constexpr unsigned char pairs[][2] = {
        {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D},
        {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4},
        {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE},
    };
    for (const auto& pair : pairs) {
        fold[pair[0]] = pair[1];
    }
    return fold;
}

constexpr std::array<unsigned char, 256> kFold = make_fold();

struct Line {
    std::size_t begin;  // first byte of the line
    std::size_t end;    // end of its text, before the line end
    std::size_t next;   // first byte after the line end
};

// Walks the lines of a content, after a UTF-8 byte-order mark if there is one.
class Lines {
  public:
    explicit Lines(std::string_view text) : text_(text) {
        if (text_.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
            pos_ = kUtf8Bom.size();
        }
    }

    std::size_t start() const { return text_.substr(0, kUtf8Bom.size()) == kUtf8Bom ? 3 : 0; }

    bool next(Line& line) {
        const std::size_t size = text_.size();
        if (pos_ >= size) {
            return false;
        }
        const char* data = text_.data();
        std::size_t p = pos_;
        while (p < size && data[p] != '\n' && data[p] != '\r') {
            ++p;
        }
        line.begin = pos_;
        line.end = p;
        if (p < size) {
            p += (data[p] == '\r' && p + 1 < size && data[p + 1] == '\n') ? 2 : 1;
        }
        line.next = p;
        pos_ = p;
        return true;
    }

    std::string_view text(const Line& line) const {
        return text_.substr(line.begin, line.end - line.begin);
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The name of a section line (its text already trimmed), or nullopt for any other line.
std::optional<std::string_view> section_of(std::string_view trimmed) {
    if (trimmed.empty() || trimmed.front() != '[') {
        return std::nullopt;
    }
    const std::size_t close = trimmed.rfind(']');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return trim(trimmed.substr(1, close - 1));
}

struct Entry {
    std::string_view key;
    std::string_view value;
};

std::optional<Entry> entry_of(std::string_view trimmed) {
    if (trimmed.empty() || trimmed.front() == ';') {
        return std::nullopt;
    }
    const std::size_t eq = trimmed.find('=');
    if (eq == std::string_view::npos) {
        return std::nullopt;
    }
    return Entry{trim(trimmed.substr(0, eq)), trim(trimmed.substr(eq + 1))};
}

bool has_line_end(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// The line end that the file already uses, for the lines the writer adds.
std::string_view line_end_of(std::string_view content) {
    const std::size_t p = content.find_first_of("\r\n");
    if (p == std::string_view::npos) {
        return "\r\n";
    }
    if (content[p] == '\n') {
        return "\n";
    }
    return (p + 1 < content.size() && content[p + 1] == '\n') ? "\r\n" : "\r";
}

}  // namespace

bool is_blank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1a';
}

std::string_view trim(std::string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && is_blank(text[b])) {
        ++b;
    }
    while (e > b && is_blank(text[e - 1])) {
        --e;
    }
    return text.substr(b, e - b);
}

bool names_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (kFold[static_cast<unsigned char>(a[i])] != kFold[static_cast<unsigned char>(b[i])]) {
            return false;
        }
    }
    return true;
}

std::string_view unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

bool is_utf16(std::string_view content) {
    return content.substr(0, 2) == "\xFF\xFE" || content.substr(0, 2) == "\xFE\xFF";
}

std::optional<std::string_view> find_raw(std::string_view content, std::string_view section,
                                         std::string_view key) {
    if (is_utf16(content)) {
        return std::nullopt;
    }
    section = trim(section);
    key = trim(key);
    Lines lines(content);
    Line line{};
    bool inside = false;
    while (lines.next(line)) {
        const std::string_view text = trim(lines.text(line));
        if (text.empty()) {
            continue;
        }
        if (text.front() == '[') {
            if (const auto name = section_of(text)) {
                if (inside) {
                    return std::nullopt;
                }
                inside = names_equal(*name, section);
                continue;
            }
        }
        if (!inside) {
            continue;
        }
        if (const auto entry = entry_of(text); entry && names_equal(entry->key, key)) {
            return entry->value;
        }
    }
    return std::nullopt;
}

std::vector<std::string_view> section_names(std::string_view content) {
    std::vector<std::string_view> names;
    if (is_utf16(content)) {
        return names;
    }
    Lines lines(content);
    Line line{};
    while (lines.next(line)) {
        if (const auto name = section_of(trim(lines.text(line))); name && !name->empty()) {
            names.push_back(*name);
        }
    }
    return names;
}

std::vector<std::string_view> key_names(std::string_view content, std::string_view section) {
    std::vector<std::string_view> names;
    if (is_utf16(content)) {
        return names;
    }
    section = trim(section);
    Lines lines(content);
    Line line{};
    bool inside = false;
    while (lines.next(line)) {
        const std::string_view text = trim(lines.text(line));
        if (const auto name = section_of(text)) {
            if (inside) {
                break;
            }
            inside = names_equal(*name, section);
            continue;
        }
        if (!inside) {
            continue;
        }
        // An entry with an empty key would read as the end of the list.
        if (const auto entry = entry_of(text); entry && !entry->key.empty()) {
            names.push_back(entry->key);
        }
    }
    return names;
}

std::optional<std::string> edit(std::string_view content, Change change, std::string_view section,
                                std::string_view key, std::string_view value) {
    if (is_utf16(content) || has_line_end(section) || has_line_end(key) || has_line_end(value)) {
        return std::nullopt;
    }
    section = trim(section);
    key = trim(key);
    const std::string_view eol = line_end_of(content);

    Lines lines(content);
    Line line{};
    bool inside = false;
    bool section_found = false;
    std::size_t section_begin = 0;
    std::size_t section_end = content.size();
    Line last_line{};  // the section's last line that is neither blank nor a comment
    std::optional<Line> found;
    std::string_view found_key;
    while (lines.next(line)) {
        const std::string_view text = trim(lines.text(line));
        if (text.empty()) {
            continue;
        }
        if (const auto name = section_of(text)) {
            if (inside) {
                section_end = line.begin;
                break;
            }
            if (names_equal(*name, section)) {
                inside = true;
                section_found = true;
                section_begin = line.begin;
                last_line = line;
            }
            continue;
        }
        if (!inside || text.front() == ';') {
            continue;
        }
        last_line = line;
        if (change != Change::delete_section) {
            if (const auto entry = entry_of(text); entry && names_equal(entry->key, key)) {
                found = line;
                found_key = entry->key;
                break;
            }
        }
    }

    std::string out;
    switch (change) {
        case Change::set: {
            out.reserve(content.size() + section.size() + key.size() + value.size() + 8);
            if (found) {
                // The key keeps its spelling in the file; the line keeps its line end.
                out.append(content.substr(0, found->begin));
                out.append(found_key).append("=").append(value);
                out.append(content.substr(found->end));
            } else if (section_found) {
                out.append(content.substr(0, last_line.next));
                if (last_line.next == last_line.end) {
                    out.append(eol);  // that line was the file's last and had no line end
                }
                out.append(key).append("=").append(value);
                // A lone CR before an LF would join them into one line end, swallowing the
                // blank line that the LF ends.
                const bool lf_follows =
                    last_line.next < content.size() && content[last_line.next] == '\n';
                out.append(eol == "\r" && lf_follows ? "\r\n" : eol);
                out.append(content.substr(last_line.next));
            } else {
                out.append(content);
                if (content.size() > lines.start() && content.back() != '\n' &&
                    content.back() != '\r') {
                    out.append(eol);
                }
                out.append("[").append(section).append("]").append(eol);
                out.append(key).append("=").append(value).append(eol);
            }
            break;
        }
        case Change::delete_key:
            out.assign(content);
            if (found) {
                out.erase(found->begin, found->next - found->begin);
            }
            break;
        case Change::delete_section:
            out.assign(content);
            if (section_found) {
                out.erase(section_begin, section_end - section_begin);
            }
            break;
    }
    return out;
}

}  // namespace dialmeter::profile::detail
