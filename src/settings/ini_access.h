// What ReadIni and WriteIni hand to the platform's private-profile pair and take back: the
// meter form and dialmeter-ini both go through here, so the tool reads exactly as the meter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/library.h"
#include "settings/profile_text.h"
#include "text/codepage.h"

namespace dialmeter {

// The default text of a missing file, section or key.
inline constexpr std::string_view kNoKey = "Нет ключа";

// GetPrivateProfileStringA with the section, the key, the default text, a buffer of 256 and the
// size 255; the first n characters of the buffer come back. Texts are UTF-8 and cross the code
// page; `ansi_file` is the file name as the ANSI function takes it.
std::string read_ini(Library& kernel32, const CodePage& code_page, const std::string& ansi_file,
                     std::string_view strSection, std::string_view strKey);

// The same answer from a file's content already read, by the same reader's rules (the file's
// entries found once, in `index`): for a tool that asks for every key of one file.
std::string read_ini(const profile::detail::ProfileIndex& index, const CodePage& code_page,
                     std::string_view strSection, std::string_view strKey);

// Why a file is refused whose name the ANSI code page (`code_page_name`, "Windows-1252") cannot
// write, and what to do: the private-profile pair takes no other name, so such a file reads as
// missing and is stored nowhere. Each program says it in one line, after the file's name.
std::string name_outside_code_page(std::string_view code_page_name);

// Whether the reader reads the file whose content the file steps read: false when it lists no
// section though the content holds one (or is UTF-16 text), as kernel32's reader does for a
// name of 260 characters or more while the file steps open it. Then nothing of the file was
// read, and its settings and total are not known rather than missing.
bool reader_reads(Library& kernel32, const std::string& ansi_file, std::string_view content);

// 0 without a call when strValue is empty; otherwise WritePrivateProfileStringA, whose result
// is not looked at, and 1.
std::int32_t write_ini(Library& kernel32, const CodePage& code_page, const std::string& ansi_file,
                       std::string_view strSection, std::string_view strKey,
                       std::string_view strValue);

// write_ini's result together with what the writer itself answered, for callers that report a
// failed store (dialmeter-ini); the meter's WriteIni looks only at `result`.
struct WriteIniResult {
    std::int32_t result;  // write_ini's: 1 when the value was handed to the writer
    bool written;         // the writer's own result was non-zero; false when nothing was handed
};
WriteIniResult write_ini_result(Library& kernel32, const CodePage& code_page,
                                const std::string& ansi_file, std::string_view strSection,
                                std::string_view strKey, std::string_view strValue);

}  // namespace dialmeter
