// A compiled message catalogue, GNU gettext's .mo form, read in place: the build compiles each
// po/LANG.po with msgfmt and embeds the bytes in every program, so no gettext run time is
// needed (Debian has none for the Windows build).
//   [X] either byte order; every offset and length checked against the bytes
//   [X] lookup by halves in the sorted table of originals (msgfmt sorts them)
//   [X] contexts (msgctxt, joined to the msgid by EOT) and plural forms by the header's
//       Plural-Forms expression
//   [ ] the hash table (lookup by halves needs none), system-dependent strings (<PRIu64>)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dialmeter {

class MoCatalogue {
  public:
    // nullopt when the bytes are no .mo catalogue, or one that cannot be read safely.
    static std::optional<MoCatalogue> read(std::span<const unsigned char> bytes);

    // The translation of a msgid (for a plural entry, its first form), or nullptr.
    const char* find(std::string_view msgid) const;
    const char* find(std::string_view context, std::string_view msgid) const;
    // The plural form for n of the entry whose msgid is `singular`, or nullptr.
    const char* find_plural(std::string_view singular, unsigned long n) const;

    std::size_t size() const { return count_; }
    // The header entry (the translation of ""): Content-Type, Plural-Forms and the others.
    std::string_view header() const { return header_; }
    // The header's plural form for n, 0 where it has none.
    unsigned long plural_index(unsigned long n) const;

  private:
    MoCatalogue(std::span<const unsigned char> bytes, bool swapped, std::uint32_t count,
                std::uint32_t originals, std::uint32_t translations);

    std::uint32_t word(std::size_t at) const;
    std::string_view original(std::uint32_t i) const;
    std::string_view translation(std::uint32_t i) const;
    std::optional<std::uint32_t> index_of(std::string_view key) const;

    std::span<const unsigned char> bytes_;
    bool swapped_ = false;
    std::uint32_t count_ = 0;
    std::uint32_t originals_ = 0;
    std::uint32_t translations_ = 0;
    std::string_view header_;
    std::string plural_;
    unsigned long plurals_ = 2;
};

// The value of a Plural-Forms expression ("n%10==1 && n%100!=11 ? 0 : 1") for n: C's
// operators on unsigned numbers, a division by zero giving 0. nullopt for a text that is no
// such expression.
std::optional<unsigned long> plural_value(std::string_view expression, unsigned long n);

}  // namespace dialmeter
