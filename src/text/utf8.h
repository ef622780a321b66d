// UTF-8 written, read and counted in one place, for every text the programs show or store.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dialmeter::utf8 {

// The character's bytes at the end of `out` (one to four).
void append(std::string& out, char32_t c);

// The character that starts at `at`, and its length in `length`; an invalid sequence (a stray
// continuation byte, a cut one, an overlong form, a surrogate, beyond U+10FFFF) gives length 0.
char32_t decode(std::string_view text, std::size_t at, std::size_t& length);

// Characters, not bytes: what a terminal column or an editor counts.
std::size_t count(std::string_view text);

// The bytes of the text's first n characters (all of it when it has fewer).
std::size_t prefix(std::string_view text, std::size_t n);

// The text with each byte that begins no valid character replaced by U+FFFD.
std::string valid(std::string_view text);
bool is_valid(std::string_view text);

// UTF-16 text after its byte-order mark (FF FE little-endian, FE FF big-endian) as UTF-8; an
// unpaired surrogate becomes U+FFFD.
std::string of_utf16(std::string_view bytes);

}  // namespace dialmeter::utf8
