// The 8-bit code page of the meter's files. The meter's own texts are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace dialmeter {

class CodePage {
  public:
    virtual ~CodePage() = default;
    // A character the code page lacks becomes "?", as does each byte of invalid UTF-8.
    virtual std::string to_ansi(std::string_view utf8) const = 0;
    virtual std::string from_ansi(std::string_view ansi) const = 0;
};

// Windows-1251: the code page of Russian Windows, and the one that stands for the ANSI code
// page where the platform has none. The byte 0x98, unassigned, maps to U+0098 and back, so
// that every byte survives a round trip.
class Cp1251 final : public CodePage {
  public:
    std::string to_ansi(std::string_view utf8) const override;
    std::string from_ansi(std::string_view ansi) const override;
};

}  // namespace dialmeter
