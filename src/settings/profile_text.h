// The private-profile rules over the bytes of a file, without the file: how lines, sections and
// entries are recognised, and how one entry is changed with every other byte kept.
//
// A line ends at LF, at CR LF, or at a CR that no LF follows. Blanks (space, tab, the other
// ASCII control blanks VT and FF, and ^Z) around a line, a section name, a key and a value are
// not part of them. A line whose first non-blank character is ';' is a comment. A line that
// starts with '[' and holds a ']' later is a section line; its name runs to the last ']'. Any
// other line is an entry when it holds '=' (key before the first '=', value after it), and
// otherwise neither. Lines before the first section line belong to no section. Names are
// compared regardless of letter case, in ASCII and in the Cyrillic letters of Windows-1251.
// Only the first section of a name is searched, and only the first entry of a key in it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dialmeter::profile::detail {

bool is_blank(char c);
std::string_view trim(std::string_view text);
bool names_equal(std::string_view a, std::string_view b);

// A value as the reader gives it back: a pair of matching quotes (" or ') around it removed.
std::string_view unquote(std::string_view value);

// The raw (trimmed, still quoted) value of the entry, or nullopt.
std::optional<std::string_view> find_raw(std::string_view content, std::string_view section,
                                         std::string_view key);

// Every section name in file order (duplicates kept, empty names left out).
std::vector<std::string_view> section_names(std::string_view content);
// The key names of the first section of that name: entries only, no comments.
std::vector<std::string_view> key_names(std::string_view content, std::string_view section);

// The three changes the writer makes. nullopt: refused (a name or value holding a line end, or
// a file that is UTF-16 text).
enum class Change { set, delete_key, delete_section };
std::optional<std::string> edit(std::string_view content, Change change, std::string_view section,
                                std::string_view key, std::string_view value);

// True when the content is UTF-16 text (it starts with a UTF-16 byte-order mark): the reader
// finds nothing in it and the writer leaves it alone.
bool is_utf16(std::string_view content);

}  // namespace dialmeter::profile::detail
