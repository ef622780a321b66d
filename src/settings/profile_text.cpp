#include "settings/profile_text.h"

#include <algorithm>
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

// The kind of a line from its trimmed text, with a section's name or an entry's key and value.
// A section line starts with '[' and holds a ']' later; its name runs to the last ']'. With
// `entries` false, any other line is only told from a blank one.
void classify(std::string_view trimmed, bool entries, ProfileLine& line) {
    if (!trimmed.empty() && trimmed.front() == '[') {
        const std::size_t close = trimmed.rfind(']');
        if (close != std::string_view::npos) {
            line.kind = LineKind::section;
            line.name = trim(trimmed.substr(1, close - 1));
            line.value = {};
            return;
        }
    }
    line.name = {};
    line.value = {};
    if (trimmed.empty()) {
        line.kind = LineKind::blank;
    } else if (!entries) {
        line.kind = LineKind::other;
    } else if (trimmed.front() == ';') {
        line.kind = LineKind::comment;
    } else if (const std::size_t eq = trimmed.find('='); eq != std::string_view::npos) {
        line.kind = LineKind::entry;
        line.name = trim(trimmed.substr(0, eq));
        line.value = trim(trimmed.substr(eq + 1));
    } else {
        line.kind = LineKind::other;
    }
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

SectionCursor::SectionCursor(std::string_view content) : text_(content) {
    if (is_utf16(content)) {
        start_ = pos_ = content.size();
    } else if (content.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        start_ = pos_ = kUtf8Bom.size();
    }
}

bool SectionCursor::read(ProfileLine& line, bool entries) {
    if (held_) {
        held_ = false;
        line = held_line_;
        return true;
    }
    const std::size_t size = text_.size();
    if (pos_ >= size) {
        return false;
    }
    const char* data = text_.data();
    const std::size_t begin = pos_;
    std::size_t p = begin;
    while (p < size && data[p] != '\n' && data[p] != '\r') {
        ++p;
    }
    const std::size_t end = p;
    if (p < size) {
        p += (data[p] == '\r' && p + 1 < size && data[p + 1] == '\n') ? 2 : 1;
    }
    pos_ = p;
    line.number = ++number_;
    line.begin = begin;
    line.end = end;
    line.next = p;
    classify(trim(std::string_view(data + begin, end - begin)), entries, line);
    return true;
}

bool SectionCursor::next_line(ProfileLine& line) {
    return read(line, true);
}

bool SectionCursor::next_section(ProfileLine& header) {
    while (read(header, false)) {
        if (header.kind == LineKind::section) {
            return true;
        }
    }
    return false;
}

bool SectionCursor::find_section(std::string_view name, ProfileLine& header) {
    while (next_section(header)) {
        if (names_equal(header.name, name)) {
            return true;
        }
    }
    return false;
}

bool SectionCursor::next_in_section(ProfileLine& line) {
    if (held_ || !read(line, true)) {
        return false;
    }
    if (line.kind == LineKind::section) {
        held_ = true;
        held_line_ = line;
        return false;
    }
    return true;
}

std::size_t SectionCursor::position() const {
    return held_ ? held_line_.begin : pos_;
}

std::optional<std::string_view> find_raw(std::string_view content, std::string_view section,
                                         std::string_view key) {
    key = trim(key);
    SectionCursor cursor(content);
    ProfileLine line;
    if (!cursor.find_section(trim(section), line)) {
        return std::nullopt;
    }
    while (cursor.next_in_section(line)) {
        if (line.kind == LineKind::entry && names_equal(line.name, key)) {
            return line.value;
        }
    }
    return std::nullopt;
}

std::string_view returned_text(std::optional<std::string_view> raw, std::string_view fallback,
                               std::size_t size) {
    // Windows drops the default's trailing spaces (spaces only, not tabs).
    while (!fallback.empty() && fallback.back() == ' ') {
        fallback.remove_suffix(1);
    }
    std::string_view text = unquote(raw ? *raw : fallback);
    text = text.substr(0, text.find('\0'));
    return text.substr(0, size > 0 ? size - 1 : 0);
}

namespace {

// FNV-1a over the folded bytes, the tag first, then mixed (splitmix64's finaliser) so that the
// low bits that pick a slot depend on every byte.
std::uint64_t folded_hash(std::string_view name, std::uint32_t tag) {
    std::uint64_t h = 0xcbf29ce484222325ULL ^ tag;
    for (char c : name) {
        h = (h ^ kFold[static_cast<unsigned char>(c)]) * 0x100000001b3ULL;
    }
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebULL;
    return h ^ (h >> 31);
}

}  // namespace

std::size_t FoldedNames::slot_of(std::string_view name, std::uint32_t tag) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = static_cast<std::size_t>(folded_hash(name, tag)) & mask;
    while (slots_[at].name != nullptr &&
           !(slots_[at].tag == tag && names_equal({slots_[at].name, slots_[at].size}, name))) {
        at = (at + 1) & mask;
    }
    return at;
}

std::optional<FoldedNames::Found> FoldedNames::find(std::string_view name,
                                                    std::uint32_t tag) const {
    if (used_ == 0) {
        return std::nullopt;
    }
    const Slot& slot = slots_[slot_of(name, tag)];
    if (slot.name == nullptr) {
        return std::nullopt;
    }
    return Found{{slot.name, slot.size}, slot.value};
}

std::pair<std::uint32_t, bool> FoldedNames::add(std::string_view name, std::uint32_t tag,
                                                std::uint32_t value) {
    // At most three quarters full, so that a probe ends soon.
    if ((used_ + 1) * 4 > slots_.size() * 3) {
        std::vector<Slot> old(std::max<std::size_t>(16, slots_.size() * 2));
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.name != nullptr) {
                slots_[slot_of({slot.name, slot.size}, slot.tag)] = slot;
            }
        }
    }
    Slot& slot = slots_[slot_of(name, tag)];
    if (slot.name != nullptr) {
        return {slot.value, false};
    }
    static constexpr char kEmpty[] = "";
    slot = Slot{name.data() != nullptr ? name.data() : kEmpty, name.size(), tag, value};
    ++used_;
    return {value, true};
}

ProfileIndex::ProfileIndex(std::string_view content, std::optional<IndexedNames> kept)
    : content_(content), indexed_(kept) {
    SectionCursor cursor(content);
    ProfileLine line;
    // Only the first section of a name is searched, and only the first entry of a key in it.
    // The ordinal of the section the lines are in, kSectionTag when it is not indexed.
    std::uint32_t current = kSectionTag;
    std::string_view section;
    std::uint32_t sections = 0;
    while (cursor.next_line(line)) {
        if (line.kind == LineKind::section) {
            current = kSectionTag;
            if (indexed_ && !indexed_->section(line.name)) {
                continue;
            }
            const auto [ordinal, made] = names_.add(line.name, kSectionTag, sections);
            if (made) {
                current = ordinal;
                section = line.name;
                ++sections;
            }
        } else if (line.kind == LineKind::entry && current != kSectionTag &&
                   indexed(section, line.name)) {
            names_.add(line.name, current, 0);
        }
    }
}

std::optional<std::string_view> ProfileIndex::find(std::string_view section,
                                                   std::string_view key) const {
    section = trim(section);
    key = trim(key);
    if (!indexed(section, key)) {
        return find_raw(content_, section, key);
    }
    const auto ordinal = names_.find(section, kSectionTag);
    if (!ordinal) {
        return std::nullopt;
    }
    const auto entry = names_.find(key, ordinal->value);
    if (!entry) {
        return std::nullopt;
    }
    // The value is what follows the key's "=" to the end of its line, as the walk read it.
    const std::size_t key_end =
        static_cast<std::size_t>(entry->name.data() - content_.data()) + entry->name.size();
    const std::size_t equals = content_.find('=', key_end);
    const std::size_t line_end = content_.find_first_of("\r\n", equals);
    return trim(content_.substr(equals + 1, line_end == std::string_view::npos
                                                ? std::string_view::npos
                                                : line_end - equals - 1));
}

std::vector<std::string_view> section_names(std::string_view content) {
    std::vector<std::string_view> names;
    SectionCursor cursor(content);
    ProfileLine header;
    while (cursor.next_section(header)) {
        if (!header.name.empty()) {
            names.push_back(header.name);
        }
    }
    return names;
}

std::vector<std::string_view> key_names(std::string_view content, std::string_view section) {
    std::vector<std::string_view> names;
    SectionCursor cursor(content);
    ProfileLine line;
    if (!cursor.find_section(trim(section), line)) {
        return names;
    }
    while (cursor.next_in_section(line)) {
        // An entry with an empty key would read as the end of the list.
        if (line.kind == LineKind::entry && !line.name.empty()) {
            names.push_back(line.name);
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

    SectionCursor cursor(content);
    ProfileLine header;
    const bool section_found = cursor.find_section(section, header);
    const std::size_t section_begin = header.begin;
    ProfileLine last_line = header;  // the section's last line that is neither blank nor a comment
    std::optional<ProfileLine> found;
    ProfileLine line;
    while (section_found && cursor.next_in_section(line)) {
        if (line.kind == LineKind::blank || line.kind == LineKind::comment) {
            continue;
        }
        last_line = line;
        if (change != Change::delete_section && line.kind == LineKind::entry &&
            names_equal(line.name, key)) {
            found = line;
            break;
        }
    }
    const std::size_t section_end = cursor.position();

    std::string out;
    switch (change) {
        case Change::set: {
            out.reserve(content.size() + section.size() + key.size() + value.size() + 8);
            if (found) {
                // The key keeps its spelling in the file; the line keeps its line end.
                out.append(content.substr(0, found->begin));
                out.append(found->name).append("=").append(value);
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
                if (content.size() > cursor.start() && content.back() != '\n' &&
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
