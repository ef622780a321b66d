// Text between the meter's UTF-8, Windows' UTF-16 and the ANSI code page (CP_ACP).
//  [X] UTF-8 <-> UTF-16 (invalid UTF-8 becomes U+FFFD, then "?" in the ANSI code page)
//  [X] UTF-16 <-> the system's ANSI code page; characters it lacks become "?"
//  [ ] double-byte ANSI code pages are converted, but counts elsewhere assume one byte a character
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/codepage.h"

namespace dialmeter::win32 {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// A code page number as Windows knows it: 0 (CP_ACP) is the system's ANSI code page.
std::string to_code_page(std::wstring_view utf16, unsigned code_page);
std::wstring from_code_page(std::string_view bytes, unsigned code_page);

// The same, or nullopt when the code page lacks one of the characters.
std::optional<std::string> to_code_page_exact(std::wstring_view utf16, unsigned code_page);

// The system's ANSI code page writes the text (UTF-8) exactly, as a file name must be written
// for the private-profile pair, which takes no other.
bool fits_ansi_code_page(std::string_view utf8);

// The ANSI code page as a person names it: "Windows-1252", or "code page 932".
std::string ansi_code_page_name();

// A file argument (UTF-8) as the full ANSI name that every program hands to the file calls:
// kernel32's private-profile pair looks for a bare name ("night.ini") in the Windows folder,
// not in the current one. nullopt when the code page cannot name it.
std::optional<std::string> full_file_name(std::string_view utf8_file);

// The program's arguments after its name, from the wide command line, in UTF-8.
std::vector<std::string> utf8_arguments();

// The system's message for an error code (GetLastError's), in UTF-8, without its final full
// stop and line end.
std::string system_message(unsigned long error);
// The language system_message asks for first (a LANGID; 0, the default, is the system's
// choice), falling back to the system's choice where Windows lacks it.
void set_system_message_language(unsigned short language);

// The system's ANSI code page, in which Data.ini and LogFile.log are written.
class AnsiCodePage final : public CodePage {
  public:
    std::string to_ansi(std::string_view utf8) const override;
    std::string from_ansi(std::string_view ansi) const override;
};

}  // namespace dialmeter::win32
