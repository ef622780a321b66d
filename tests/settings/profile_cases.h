// Reader and writer cases as data, run through a library "kernel32" that offers
// GetPrivateProfileStringA and WritePrivateProfileStringA, on real files in a temporary folder.
// The same table runs against our own pair and, in the Windows build, against kernel32 itself.
//
// Scope of an expectation:
//   all  - every implementation agrees: Windows, Wine and ours. Read-backs and results.
//   ours - our own pair only: byte-exact file contents (Wine rewrites the whole file when it
//          stores), and the few points where Windows and Wine part (each says which way).
// Texts are bytes of the ANSI code page; the Cyrillic rows assume Windows-1251 (Wine under
// LANG=ru_RU.UTF-8).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "host/library.h"
#include "settings/profile_api.h"
#include "settings/profile_text.h"
#include "tests/support/test_files.h"

namespace dialmeter::profile_cases {

using namespace std::string_view_literals;

enum class Scope { all, ours };

// "Нет ключа" in Windows-1251.
inline constexpr const char* kNoKeyAnsi = "\xCD\xE5\xF2 \xEA\xEB\xFE\xF7\xE0";

inline constexpr std::string_view kDataIni =
    "[General]\r\nIntervalInet=1000\r\nIntervalReDraw=500\r\nLogFile=1\r\nSumma=12340\r\n"
    "\r\n[Stoimost]\r\nPn0=3000\r\nPn1=3000\r\nSr9=3000\r\n"sv;

// The file of Wine's own reader tests (which pass on Windows).
inline constexpr std::string_view kWineTestIni =
    "[section1]\r\nname1=val1\r\nname2=\"val2\"\r\nname3\r\nname4=a\r\n[section2]\r\n"sv;

struct ReadCase {
    const char* name;
    bool file;  // false: there is no file at all
    std::string_view content;
    const char* section;  // nullptr passes NULL
    const char* key;      // nullptr passes NULL
    const char* fallback;
    winapi::DWORD size;
    winapi::DWORD count;    // the result
    std::string_view text;  // the buffer starts with these bytes and a NUL (lists: their NULs)
    Scope scope;
};

inline const ReadCase kReadCases[] = {
    // What the meter relies on.
    {"no_file", false, "", "General", "Summa", kNoKeyAnsi, 255, 9, kNoKeyAnsi, Scope::all},
    {"missing_section", true, kDataIni, "Other", "Summa", kNoKeyAnsi, 255, 9, kNoKeyAnsi,
     Scope::all},
    {"missing_key", true, kDataIni, "General", "Total", kNoKeyAnsi, 255, 9, kNoKeyAnsi, Scope::all},
    {"present", true, kDataIni, "General", "Summa", kNoKeyAnsi, 255, 5, "12340", Scope::all},
    {"last_section", true, kDataIni, "Stoimost", "Sr9", kNoKeyAnsi, 255, 4, "3000", Scope::all},
    {"lower_case_names", true, "[general]\r\nsumma=12340\r\n", "General", "Summa", kNoKeyAnsi, 255,
     5, "12340", Scope::all},
    {"blanks_around_key_and_value", true, "[General]\r\n \t LogFile \t= \t1 \t\r\n", "General",
     "LogFile", kNoKeyAnsi, 255, 1, "1", Scope::all},
    {"empty_value", true, "[General]\r\nLogFile=\r\n", "General", "LogFile", kNoKeyAnsi, 255, 0, "",
     Scope::all},
    {"blank_value", true, "[General]\r\nLogFile=  \t\r\n", "General", "LogFile", kNoKeyAnsi, 255, 0,
     "", Scope::all},
    {"value_case_kept", true, "[General]\r\nLogFile=Yes\r\n", "General", "LogFile", kNoKeyAnsi, 255,
     3, "Yes", Scope::all},
    {"hour_digits_exact", true, "[Stoimost]\r\nPn09=3000\r\n", "Stoimost", "Pn9", kNoKeyAnsi, 255,
     9, kNoKeyAnsi, Scope::all},
    {"line_without_equals_is_no_key", true, "[General]\r\nLogFile\r\n", "General", "LogFile",
     kNoKeyAnsi, 255, 9, kNoKeyAnsi, Scope::all},
    {"first_equals_splits", true, "[S]\r\nk=a=b\r\n", "S", "k", "", 255, 3, "a=b", Scope::all},
    {"blank_inside_key", true, "[S]\r\nSum ma=1\r\n", "S", "Sum ma", "", 255, 1, "1", Scope::all},
    {"cp1251_value_bytes", true, "[S]\r\nk=\xCF\xF0\xE8\xE2\xE5\xF2\r\n", "S", "k", "", 255, 6,
     "\xCF\xF0\xE8\xE2\xE5\xF2", Scope::all},
    // Windows compares names through its Unicode case tables; Wine folds ASCII letters only.
    {"cp1251_names_ignore_case", true, "[\xCE\xC1\xD9\xC8\xC5]\r\n\xCA\xEB\xFE\xF7=1\r\n",
     "\xEE\xE1\xF9\xE8\xE5", "\xCA\xCB\xDE\xD7", "", 255, 1, "1", Scope::ours},
    {"argument_blanks_ignored", true, kDataIni, " General ", " Summa\t", "", 255, 5, "12340",
     Scope::all},

    // Buffer size and default.
    {"size_cuts_value", true, kWineTestIni, "section1", "name1", "default", 4, 3, "val",
     Scope::all},
    {"size_fits_value", true, kWineTestIni, "section1", "name1", "default", 5, 4, "val1",
     Scope::all},
    {"size_one", true, kWineTestIni, "section1", "name4", "default", 1, 0, "", Scope::all},
    {"size_cuts_default", false, "", "S", "k", "default", 4, 3, "def", Scope::all},
    {"default_trailing_spaces_dropped", true, kWineTestIni, "section1", "none", "one two  ", 255, 7,
     "one two", Scope::all},
    {"default_null_is_empty", true, kWineTestIni, "section1", "none", nullptr, 255, 0, "",
     Scope::all},
    {"empty_section_name", true, kWineTestIni, "", "name1", "default", 255, 7, "default",
     Scope::all},
    {"empty_key_name", true, kWineTestIni, "section1", "", "default", 255, 7, "default",
     Scope::all},
    {"empty_file_name", false, "", "section1", "name1", "default", 255, 7, "default", Scope::all},

    // Quotation marks: a matching pair around the value goes.
    {"double_quotes", true, kWineTestIni, "section1", "name2", "default", 255, 4, "val2",
     Scope::all},
    {"single_quotes_keep_inner_blanks", true, "[S]\r\nk=' a b '\r\n", "S", "k", "", 255, 5, " a b ",
     Scope::all},
    {"doubled_quotes_leave_one_pair", true, "[S]\r\nk=\"\"x\"\"\r\n", "S", "k", "", 255, 3, "\"x\"",
     Scope::all},
    {"unmatched_quote_kept", true, "[S]\r\nk=\"abc\r\n", "S", "k", "", 255, 4, "\"abc", Scope::all},
    {"mixed_quotes_kept", true, "[S]\r\nk='abc\"\r\n", "S", "k", "", 255, 5, "'abc\"", Scope::all},
    {"lone_quote_kept", true, "[S]\r\nk=\"\r\n", "S", "k", "", 255, 1, "\"", Scope::all},
    {"empty_quotes", true, "[S]\r\nk=\"\"\r\n", "S", "k", "x", 255, 0, "", Scope::all},

    // Comments, duplicates, odd lines.
    {"commented_entry_not_read", true, "[General]\r\n;Summa=5\r\n", "General", "Summa", "none", 255,
     4, "none", Scope::all},
    // Windows skips ';' lines (a key ";coke" is not found); Wine reads them as keys.
    {"comment_is_no_key", true, "[S]\r\n;coke=zero\r\n", "S", ";coke", "none", 255, 4, "none",
     Scope::ours},
    {"hash_is_no_comment", true, "[S]\r\n#x=1\r\n", "S", "#x", "", 255, 1, "1", Scope::all},
    {"no_trailing_comment", true, "[S]\r\npepsi=diet   ;gag\r\n", "S", "pepsi", "", 255, 11,
     "diet   ;gag", Scope::all},
    {"duplicate_key_first_wins", true, "[S]\r\nk=1\r\nK=2\r\n", "S", "k", "", 255, 1, "1",
     Scope::all},
    {"duplicate_section_first_only", true, "[S]\r\na=1\r\n[T]\r\n[s]\r\nb=2\r\n", "S", "b", "none",
     255, 4, "none", Scope::all},
    {"duplicate_section_first_found", true, "[S]\r\na=1\r\n[T]\r\n[s]\r\na=2\r\n", "S", "a", "",
     255, 1, "1", Scope::all},
    {"blanks_inside_brackets", true, "[ General\t]\r\nSumma=1\r\n", "General", "Summa", "", 255, 1,
     "1", Scope::all},
    {"text_after_bracket", true, "[General] ; totals\r\nSumma=1\r\n", "General", "Summa", "", 255,
     1, "1", Scope::all},
    {"name_runs_to_last_bracket", true, "[a]b]\r\nk=1\r\n", "a]b", "k", "", 255, 1, "1",
     Scope::all},
    {"indented_section_line", true, "\t [General]\r\nSumma=1\r\n", "General", "Summa", "", 255, 1,
     "1", Scope::all},
    {"bracket_without_close_is_no_section", true, "[General]\r\na=1\r\n[Other\r\nSumma=1\r\n",
     "General", "Summa", "", 255, 1, "1", Scope::all},
    {"entries_before_first_section", true, "Summa=1\r\n[General]\r\n", "General", "Summa", "none",
     255, 4, "none", Scope::all},

    // Line ends, byte-order marks and bytes that are no text.
    {"lf_only", true, "[General]\nA=1\nSumma=7\n", "General", "Summa", "", 255, 1, "7", Scope::all},
    {"cr_only", true, "[section1]\rname1=val1\rname2=\"val2\"\r", "section1", "name2", "", 255, 4,
     "val2", Scope::all},
    {"lone_cr_ends_line", true, "[General]\r\nA=1\rSumma=5\r\n", "General", "Summa", "", 255, 1,
     "5", Scope::all},
    {"no_final_line_end", true, "[General]\r\nSumma=7", "General", "Summa", "", 255, 1, "7",
     Scope::all},
    {"dos_eof_is_blank", true, "[General]\r\nSumma=7\x1a", "General", "Summa", "", 255, 1, "7",
     Scope::all},
    // Wine reads a UTF-8 file with the mark as UTF-8 too; Windows reads the mark as text of the
    // first line and loses that section.
    {"utf8_bom_skipped", true, "\xEF\xBB\xBF[General]\r\nSumma=7\r\n", "General", "Summa", "", 255,
     1, "7", Scope::ours},
    {"nul_ends_value", true, "[S]\r\nk=a\0b\r\n"sv, "S", "k", "", 255, 1, "a", Scope::all},
    {"nul_bytes_elsewhere", true, "\0\0[S]\0\r\nx=\0\0\r\n\x01\x02\xff\r\n[S]\r\n[T]\r\nk=v\r\n"sv,
     "T", "k", "", 255, 1, "v", Scope::all},

    // NULL section: the section names; NULL key: the section's key names.
    {"section_names", true, kDataIni, nullptr, "x", "default", 255, 17, "General\0Stoimost\0"sv,
     Scope::all},
    {"key_names", true, kWineTestIni, "section1", nullptr, "default", 255, 18,
     "name1\0name2\0name4\0"sv, Scope::all},
    {"key_names_of_missing_section", true, kWineTestIni, "none", nullptr, "default", 255, 7,
     "default", Scope::all},
    {"section_names_without_file", false, "", nullptr, "x", "default", 255, 0, "", Scope::all},
    // A list that does not fit: Windows cuts its last name and ends it with two NULs; Wine cuts
    // the same way but leaves out the second NUL (a todo in its own tests). Both give nSize - 2.
    {"key_names_cut", true, kWineTestIni, "section1", nullptr, "default", 16, 14,
     "name1\0name2\0na\0"sv, Scope::ours},
    {"section_names_cut", true, kWineTestIni, nullptr, "x", "default", 16, 14,
     "section1\0secti\0"sv, Scope::ours},
};

struct ReadBack {
    const char* section;
    const char* key;
    const char* value;  // kMissing: the default comes back
};

inline constexpr const char* kMissing = "(missing)";

struct WriteCase {
    const char* name;
    bool file;
    std::string_view content;
    const char* section;
    const char* key;
    const char* value;
    bool result;
    Scope scope;             // of the result and the read-backs
    bool file_after;         // ours: whether a file is there afterwards
    std::string_view after;  // ours: its content, byte for byte
    ReadBack reads[2];       // read back through GetPrivateProfileStringA
};

inline const WriteCase kWriteCases[] = {
    // What the meter relies on.
    {"creates_file",
     false,
     "",
     "General",
     "Summa",
     "500",
     true,
     Scope::all,
     true,
     "[General]\r\nSumma=500\r\n",
     {{"General", "Summa", "500"}}},
    {"replaces_in_its_own_line",
     true,
     "[general]\r\nsumma=12340\r\n",
     "General",
     "Summa",
     "500",
     true,
     Scope::all,
     true,
     "[general]\r\nsumma=500\r\n",
     {{"General", "Summa", "500"}}},
    {"other_lines_keep_every_byte",
     true,
     "; \xD2\xE0\xF0\xE8\xF4\xFB\n[General]\n IntervalInet = 1000 \n\n  Summa = 1 \n\n[Stoimost]\n"
     "Pn0=3000",
     "General",
     "Summa",
     "2",
     true,
     Scope::all,
     true,
     "; \xD2\xE0\xF0\xE8\xF4\xFB\n[General]\n IntervalInet = 1000 \n\nSumma=2\n\n[Stoimost]\n"
     "Pn0=3000",
     {{"General", "Summa", "2"}, {"Stoimost", "Pn0", "3000"}}},
    {"key_spelling_kept",
     true,
     "[General]\r\nSUMMA=1\r\n",
     "General",
     "Summa",
     "2",
     true,
     Scope::all,
     true,
     "[General]\r\nSUMMA=2\r\n",
     {{"General", "summa", "2"}}},
    {"new_key_after_last_entry",
     true,
     kDataIni,
     "General",
     "New",
     "1",
     true,
     Scope::all,
     true,
     "[General]\r\nIntervalInet=1000\r\nIntervalReDraw=500\r\nLogFile=1\r\nSumma=12340\r\nNew=1\r\n"
     "\r\n[Stoimost]\r\nPn0=3000\r\nPn1=3000\r\nSr9=3000\r\n",
     {{"General", "New", "1"}, {"Stoimost", "Pn0", "3000"}}},
    {"new_key_before_comment_of_next_section",
     true,
     "[General]\r\nA=1\r\n\r\n; rates\r\n[Stoimost]\r\n",
     "General",
     "Summa",
     "5",
     true,
     Scope::all,
     true,
     "[General]\r\nA=1\r\nSumma=5\r\n\r\n; rates\r\n[Stoimost]\r\n",
     {{"General", "Summa", "5"}}},
    {"new_key_in_empty_section",
     true,
     "[General]\r\n; only a comment\r\n",
     "General",
     "Summa",
     "5",
     true,
     Scope::all,
     true,
     "[General]\r\nSumma=5\r\n; only a comment\r\n",
     {{"General", "Summa", "5"}}},
    {"new_key_after_line_without_equals",
     true,
     "[S]\r\nname3\r\n",
     "S",
     "k",
     "v",
     true,
     Scope::all,
     true,
     "[S]\r\nname3\r\nk=v\r\n",
     {{"S", "k", "v"}}},
    {"new_section_at_end",
     true,
     kDataIni,
     "New",
     "k",
     "v",
     true,
     Scope::all,
     true,
     "[General]\r\nIntervalInet=1000\r\nIntervalReDraw=500\r\nLogFile=1\r\nSumma=12340\r\n\r\n"
     "[Stoimost]\r\nPn0=3000\r\nPn1=3000\r\nSr9=3000\r\n[New]\r\nk=v\r\n",
     {{"New", "k", "v"}, {"General", "Summa", "12340"}}},
    // Windows' own test: bytes before the first section, NULs among them, stay.
    {"new_section_after_text_without_line_end",
     true,
     "Data \0 before \0 first \0 section"sv,
     "section1",
     "key1",
     "string1",
     true,
     Scope::all,
     true,
     "Data \0 before \0 first \0 section\r\n[section1]\r\nkey1=string1\r\n"sv,
     {{"section1", "key1", "string1"}}},
    {"new_key_after_last_line_without_line_end",
     true,
     "[General]\r\nA=1",
     "General",
     "B",
     "2",
     true,
     Scope::all,
     true,
     "[General]\r\nA=1\r\nB=2\r\n",
     {{"General", "A", "1"}, {"General", "B", "2"}}},
    {"replace_last_line_without_line_end",
     true,
     "[General]\r\nSumma=1",
     "General",
     "Summa",
     "2",
     true,
     Scope::all,
     true,
     "[General]\r\nSumma=2",
     {{"General", "Summa", "2"}}},
    {"lf_file_gets_lf_lines",
     true,
     "[General]\nSumma=1\n",
     "Other",
     "k",
     "v",
     true,
     Scope::all,
     true,
     "[General]\nSumma=1\n[Other]\nk=v\n",
     {{"Other", "k", "v"}, {"General", "Summa", "1"}}},
    {"cr_file_replace",
     true,
     "[General]\rA=1\rSumma=1\rB=2\r",
     "General",
     "Summa",
     "9",
     true,
     Scope::all,
     true,
     "[General]\rA=1\rSumma=9\rB=2\r",
     {{"General", "Summa", "9"}, {"General", "B", "2"}}},
    {"utf8_bom_kept",
     true,
     "\xEF\xBB\xBF; x\r\n[General]\r\nSumma=1\r\n",
     "General",
     "Summa",
     "2",
     true,
     Scope::all,
     true,
     "\xEF\xBB\xBF; x\r\n[General]\r\nSumma=2\r\n",
     {{"General", "Summa", "2"}}},
    {"duplicate_key_first_replaced",
     true,
     "[S]\r\nk=1\r\nk=2\r\n",
     "S",
     "k",
     "3",
     true,
     Scope::all,
     true,
     "[S]\r\nk=3\r\nk=2\r\n",
     {{"S", "k", "3"}}},
    {"duplicate_section_first_gets_key",
     true,
     "[S]\r\na=1\r\n[S]\r\nk=1\r\n",
     "S",
     "k",
     "2",
     true,
     Scope::all,
     true,
     "[S]\r\na=1\r\nk=2\r\n[S]\r\nk=1\r\n",
     {{"S", "k", "2"}}},
    {"commented_entry_left_alone",
     true,
     "[General]\r\n;Summa=1\r\n",
     "General",
     "Summa",
     "2",
     true,
     Scope::all,
     true,
     "[General]\r\nSumma=2\r\n;Summa=1\r\n",
     {{"General", "Summa", "2"}}},
    {"empty_value_written",
     false,
     "",
     "App",
     "key",
     "",
     true,
     Scope::all,
     true,
     "[App]\r\nkey=\r\n",
     {{"App", "key", ""}}},
    {"leading_blanks_read_back_trimmed",
     true,
     "[S]\r\n",
     "S",
     "k",
     "  5",
     true,
     Scope::all,
     true,
     "[S]\r\nk=  5\r\n",
     {{"S", "k", "5"}}},
    {"null_value_deletes_key",
     true,
     "[App1]\r\nkey1=string1\r\nkey2=string2\r\n[App2]\r\nkey4=string4\r\n",
     "App1",
     "key2",
     nullptr,
     true,
     Scope::all,
     true,
     "[App1]\r\nkey1=string1\r\n[App2]\r\nkey4=string4\r\n",
     {{"App1", "key2", kMissing}, {"App1", "key1", "string1"}}},
    {"null_key_deletes_section",
     true,
     "[App1]\r\nkey1=string1\r\n\r\n[App2]\r\nkey4=string4\r\n",
     "App1",
     nullptr,
     "x",
     true,
     Scope::all,
     true,
     "[App2]\r\nkey4=string4\r\n",
     {{"App1", "key1", kMissing}, {"App2", "key4", "string4"}}},
    // Windows creates an empty file here; Wine creates none.
    {"delete_without_file",
     false,
     "",
     "App",
     "key",
     nullptr,
     true,
     Scope::all,
     true,
     "",
     {{"App", "key", kMissing}}},
    {"null_section_fails",
     true,
     kDataIni,
     nullptr,
     "Summa",
     "1",
     false,
     Scope::all,
     true,
     kDataIni,
     {{"General", "Summa", "12340"}}},
    {"null_section_creates_nothing",
     false,
     "",
     nullptr,
     "Summa",
     "1",
     false,
     Scope::all,
     false,
     "",
     {{"General", "Summa", kMissing}}},
    {"all_null_fails",
     true,
     kDataIni,
     nullptr,
     nullptr,
     nullptr,
     false,
     Scope::all,
     true,
     kDataIni,
     {{"General", "Summa", "12340"}}},
    // Windows would write the line end into the file and so make a line of its own.
    {"value_with_line_end_refused",
     true,
     kDataIni,
     "General",
     "Summa",
     "1\r\n[Evil]",
     false,
     Scope::ours,
     true,
     kDataIni,
     {{"General", "Summa", "12340"}}},
};

using test_files::read_file;
using test_files::write_file;

// Each runs a case in `folder`, which it leaves empty. With `ours` false only the `all`
// expectations are checked.
inline void run_read_case(Library& kernel32, const ReadCase& c, const std::filesystem::path& folder,
                          bool ours) {
    SCOPED_TRACE(c.name);
    if (!ours && c.scope == Scope::ours) {
        return;
    }
    const std::filesystem::path file = folder / "Data.ini";
    std::filesystem::remove(file);
    if (c.file) {
        write_file(file, c.content);
    }
    // One case passes an empty file name instead of the file's.
    const std::string name = std::string(c.name) == "empty_file_name" ? "" : file.string();
    Declared<kernel32::GetPrivateProfileStringAFn> get(kernel32, "GetPrivateProfileStringA");
    char buffer[300];
    std::memset(buffer, 0x0C, sizeof buffer);
    const winapi::DWORD count =
        get(c.section, c.key, c.fallback, buffer, c.size, static_cast<const char*>(name.c_str()));
    EXPECT_EQ(count, c.count);
    std::string expected(c.text);
    expected.push_back('\0');
    EXPECT_EQ(std::string(buffer, expected.size()), expected);
    std::filesystem::remove(file);
}

// The same case answered from the file's text read once (ProfileIndex), as dialmeter-ini check
// and tariff answer: the same text as `reference` gives for the file (kernel32 under Wine), or,
// without one, the case's own. Cases of names lists and of no file are the reader's alone.
inline void run_index_case(const ReadCase& c, Library* reference,
                           const std::filesystem::path& folder) {
    SCOPED_TRACE(c.name);
    if (!c.file || c.section == nullptr || c.key == nullptr ||
        std::string(c.name) == "empty_file_name") {
        return;
    }
    const profile::detail::ProfileIndex index(c.content);
    const std::string_view answer = profile::detail::returned_text(
        index.find(c.section, c.key), c.fallback != nullptr ? c.fallback : "", c.size);
    std::string expected(c.text);
    if (reference != nullptr) {
        const std::filesystem::path file = folder / "Data.ini";
        write_file(file, c.content);
        Declared<kernel32::GetPrivateProfileStringAFn> get(*reference, "GetPrivateProfileStringA");
        char buffer[300] = {};
        const winapi::DWORD n =
            get(c.section, c.key, c.fallback, buffer, c.size, file.string().c_str());
        expected.assign(buffer, n);
        std::filesystem::remove(file);
    }
    EXPECT_EQ(answer, expected);
}

inline void run_write_case(Library& kernel32, const WriteCase& c,
                           const std::filesystem::path& folder, bool ours) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = folder / "Data.ini";
    std::filesystem::remove(file);
    if (c.file) {
        write_file(file, c.content);
    }
    const std::string name = file.string();
    Declared<kernel32::WritePrivateProfileStringAFn> put(kernel32, "WritePrivateProfileStringA");
    const bool result = put(c.section, c.key, c.value, name.c_str()) != 0;
    if (!ours && c.scope == Scope::ours) {
        std::filesystem::remove(file);
        return;
    }
    EXPECT_EQ(result, c.result);
    if (ours) {
        EXPECT_EQ(std::filesystem::exists(file), c.file_after);
        if (c.file_after) {
            EXPECT_EQ(read_file(file), std::string(c.after));
        }
    }
    Declared<kernel32::GetPrivateProfileStringAFn> get(kernel32, "GetPrivateProfileStringA");
    for (const ReadBack& back : c.reads) {
        if (back.section == nullptr) {
            continue;
        }
        char buffer[300] = {};
        const winapi::DWORD n = get(back.section, back.key, kMissing, buffer,
                                    winapi::DWORD{sizeof buffer}, name.c_str());
        EXPECT_EQ(std::string(buffer, n), back.value) << back.section << "/" << back.key;
    }
    std::filesystem::remove(file);
}

}  // namespace dialmeter::profile_cases
