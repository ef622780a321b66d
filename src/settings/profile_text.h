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
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dialmeter::profile::detail {

bool is_blank(char c);
std::string_view trim(std::string_view text);
bool names_equal(std::string_view a, std::string_view b);

// A line of a content, as the rules read it.
enum class LineKind { blank, comment, section, entry, other };

struct ProfileLine {
    LineKind kind = LineKind::blank;
    std::size_t number = 0;  // 1 for the content's first line
    std::size_t begin = 0;   // first byte of the line
    std::size_t end = 0;     // end of its text, before the line end
    std::size_t next = 0;    // first byte after the line end
    std::string_view name;   // a section's name, or an entry's key
    std::string_view value;  // an entry's raw value (trimmed, still quoted)
};

// Walks a content line by line, and section by section: every line and every section in file
// order, duplicates included, with their line numbers and byte positions. UTF-16 content has no
// lines.
class SectionCursor {
  public:
    explicit SectionCursor(std::string_view content);

    // The next line, whatever it is.
    bool next_line(ProfileLine& line);
    // The next section line, past whatever comes before it.
    bool next_section(ProfileLine& header);
    // The next section line of that name.
    bool find_section(std::string_view name, ProfileLine& header);
    // The next line of the section just entered; false at the next section line (which
    // next_section or next_line then give) and at the content's end.
    bool next_in_section(ProfileLine& line);

    // The byte where the unread rest starts: after next_in_section's false, where the section
    // ends.
    std::size_t position() const;
    // The byte where the first line starts, after a UTF-8 byte-order mark.
    std::size_t start() const { return start_; }

  private:
    bool read(ProfileLine& line, bool entries);

    std::string_view text_;
    std::size_t start_ = 0;
    std::size_t pos_ = 0;
    std::size_t number_ = 0;
    bool held_ = false;  // a section line that next_in_section read and left for later
    ProfileLine held_line_;
};

// A value as the reader gives it back: a pair of matching quotes (" or ') around it removed.
std::string_view unquote(std::string_view value);

// The raw (trimmed, still quoted) value of the entry, or nullopt.
std::optional<std::string_view> find_raw(std::string_view content, std::string_view section,
                                         std::string_view key);

// The text the reader gives back for an entry's raw value, or for the default text (without its
// trailing spaces) when there is none: quotes removed, cut at a NUL and to size - 1 bytes (the
// buffer's size).
std::string_view returned_text(std::optional<std::string_view> raw, std::string_view fallback,
                               std::size_t size);

// Names that lie in a content held in memory, found as names_equal compares them, each under a
// tag (the section a key lies in) with a value; the first added of a name under a tag is kept.
// A name costs one slot of three words and no copy, so a file of millions of names is indexed in
// a few times its own size.
class FoldedNames {
  public:
    // The name as it was added, and its value.
    struct Found {
        std::string_view name;
        std::uint32_t value;
    };
    std::optional<Found> find(std::string_view name, std::uint32_t tag) const;
    // Keeps the name with its value unless it is there under the tag already; the value kept,
    // and whether it was added now.
    std::pair<std::uint32_t, bool> add(std::string_view name, std::uint32_t tag,
                                       std::uint32_t value);
    std::size_t size() const { return used_; }

  private:
    struct Slot {
        const char* name = nullptr;  // nullptr: an empty slot
        std::size_t size = 0;
        std::uint32_t tag = 0;
        std::uint32_t value = 0;
    };
    std::size_t slot_of(std::string_view name, std::uint32_t tag) const;
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// Which sections and entries an index keeps, by their names as the file spells them; each
// answer the same for names that names_equal takes as one. What it leaves out is still found,
// by a walk of the file.
struct IndexedNames {
    bool (*section)(std::string_view section);
    bool (*entry)(std::string_view section, std::string_view key);
};

// A content's entries found by find_raw's rules, the content walked once: for a file asked for
// every key, where find_raw would walk it once a key. The content must outlive the index.
class ProfileIndex {
  public:
    // Without `kept`, every section and entry.
    explicit ProfileIndex(std::string_view content,
                          std::optional<IndexedNames> kept = std::nullopt);
    // find_raw(content, section, key).
    std::optional<std::string_view> find(std::string_view section, std::string_view key) const;

  private:
    bool indexed(std::string_view section, std::string_view key) const {
        return !indexed_ || (indexed_->section(section) && indexed_->entry(section, key));
    }

    std::string_view content_;
    std::optional<IndexedNames> indexed_;
    // Sections under kSectionTag with their ordinals; entries under their section's ordinal.
    static constexpr std::uint32_t kSectionTag = UINT32_MAX;
    FoldedNames names_;
};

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
