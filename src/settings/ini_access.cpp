/*
 * Reads and writes single INI values through Windows' own ANSI profile functions, converting names
 * and values to the given code page and answers back from it. A missing key is returned as the
 * text kNoKey, not as an error. One read_ini asks Windows; the other looks in an index of the file
 * and passes on the same size of 255. write_ini is the short form of write_ini_result, which also
 * tells whether Windows took the value.
 */
#include "settings/ini_access.h"

#include <algorithm>

#include "settings/profile_api.h"
#include "text/translation.h"

namespace dialmeter {

std::string read_ini(Library& kernel32, const CodePage& code_page, const std::string& ansi_file,
                     std::string_view strSection, std::string_view strKey) {
    Declared<kernel32::GetPrivateProfileStringAFn> get_string(kernel32, "GetPrivateProfileStringA");
    const std::string section = code_page.to_ansi(strSection);
    const std::string key = code_page.to_ansi(strKey);
    const std::string fallback = code_page.to_ansi(kNoKey);
    char buffer[256] = {};
    // The size counts the closing NUL, so a longer value comes back cut to 254 bytes.
    const winapi::DWORD n = get_string(section.c_str(), key.c_str(), fallback.c_str(), buffer,
                                       winapi::DWORD{255}, ansi_file.c_str());
    const std::string_view answer(buffer, std::min<winapi::DWORD>(n, 255));
    // A code page without Cyrillic (1252) makes the default "??? ?????": such an answer is asked
    // again with no default, which tells a missing key (nothing) from a value written so.
    if (answer == fallback && code_page.from_ansi(fallback) != kNoKey) {
        char again[256] = {};
        // A value really written like the garbled default gives a count above 0 here and is
        // returned as it stands.
        if (get_string(section.c_str(), key.c_str(), "", again, winapi::DWORD{255},
                       ansi_file.c_str()) == 0) {
            return std::string(kNoKey);
        }
    }
    return code_page.from_ansi(answer);
}

std::string read_ini(const profile::detail::ProfileIndex& index, const CodePage& code_page,
                     std::string_view strSection, std::string_view strKey) {
    const std::optional<std::string_view> raw =
        index.find(code_page.to_ansi(strSection), code_page.to_ansi(strKey));
    // Only a key that is not there ends here; a key with an empty value goes on and gives an empty
    // text.
    if (!raw) {
        return std::string(kNoKey);
    }
    return code_page.from_ansi(profile::detail::returned_text(raw, "", 255));
}

// Begins in lower case, as the latter part of a sentence that the caller opens.
std::string name_outside_code_page(std::string_view code_page_name) {
    return trf(
        "its name cannot be written in %s, the system's code page, in which the meter and "
        "its tools name their files: move it to a folder named in that code page (Latin "
        "letters), or set Windows' language for non-Unicode programs to one that writes "
        "the name (Russian for Cyrillic)",
        code_page_name);
}

// Tells whether Windows finds any section in a file whose content has something to find. UTF-16
// content is put to Windows without looking for sections first.
bool reader_reads(Library& kernel32, const std::string& ansi_file, std::string_view content) {
    if (!profile::detail::is_utf16(content) && profile::detail::section_names(content).empty()) {
        return true;  // nothing to read: the reader's answers are right as they are
    }
    Declared<kernel32::GetPrivateProfileStringAFn> get_string(kernel32, "GetPrivateProfileStringA");
    // The section names, each ended by NUL: the first one is enough.
    char names[256] = {};
    // With no section named, the function lists the sections. A list too long for the buffer is
    // cut, but its count stays above 0.
    return get_string(nullptr, nullptr, "", names, winapi::DWORD{sizeof names}, ansi_file.c_str()) >
           0;
}

WriteIniResult write_ini_result(Library& kernel32, const CodePage& code_page,
                                const std::string& ansi_file, std::string_view strSection,
                                std::string_view strKey, std::string_view strValue) {
    // An empty value is not written: the file stays untouched and the result is 0.
    if (strValue.empty()) {
        return {0, false};
    }
    Declared<kernel32::WritePrivateProfileStringAFn> write_string(kernel32,
                                                                  "WritePrivateProfileStringA");
    const std::string section = code_page.to_ansi(strSection);
    const std::string key = code_page.to_ansi(strKey);
    const std::string value = code_page.to_ansi(strValue);
    const winapi::BOOL written =
        write_string(section.c_str(), key.c_str(), value.c_str(), ansi_file.c_str());
    // The 1 says that a write was tried, even if it failed; only the second member carries
    // Windows' answer.
    return {1, written != 0};
}

// Returns 0 for an empty value and 1 for any attempt. A caller that must know whether the value
// was stored needs write_ini_result.
std::int32_t write_ini(Library& kernel32, const CodePage& code_page, const std::string& ansi_file,
                       std::string_view strSection, std::string_view strKey,
                       std::string_view strValue) {
    return write_ini_result(kernel32, code_page, ansi_file, strSection, strKey, strValue).result;
}

}  // namespace dialmeter
