#include "settings/ini_access.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "settings/profile.h"
#include "tests/settings/profile_cases.h"

namespace dialmeter {
namespace {

namespace fs = std::filesystem;

// A kernel32 that records what it is handed and answers as told.
struct Recorder {
    std::string section, key, fallback, value, file;
    winapi::DWORD size = 0;
    int calls = 0;
    std::string answer;        // what the reader puts into the buffer
    winapi::DWORD count = 0;   // and the count it returns
    winapi::BOOL written = 1;  // what the writer returns
};
Recorder recorder;

winapi::DWORD DIALMETER_WINAPI fake_get(winapi::LPCSTR app, winapi::LPCSTR key, winapi::LPCSTR def,
                                        winapi::LPSTR out, winapi::DWORD size,
                                        winapi::LPCSTR file) {
    ++recorder.calls;
    recorder.section = app;
    recorder.key = key;
    recorder.fallback = def;
    recorder.size = size;
    recorder.file = file;
    // The buffer holds 256 characters: all of them may be written.
    std::memset(out, 'z', 256);
    std::memcpy(out, recorder.answer.data(), recorder.answer.size());
    return recorder.count;
}

winapi::BOOL DIALMETER_WINAPI fake_write(winapi::LPCSTR app, winapi::LPCSTR key,
                                         winapi::LPCSTR value, winapi::LPCSTR file) {
    ++recorder.calls;
    recorder.section = app;
    recorder.key = key;
    recorder.value = value;
    recorder.file = file;
    return recorder.written;
}

const StaticLibrary::Entry kFakeEntries[] = {
    {"GetPrivateProfileStringA", proc(&fake_get)},
    {"WritePrivateProfileStringA", proc(&fake_write)},
};

TEST(read_ini, hands_over_exactly_what_ReadIni_passes) {
    StaticLibrary fake("kernel32", kFakeEntries);
    const Cp1251 cp;
    recorder = {};
    recorder.answer = "\xCF\xF0\xE8\xE2\xE5\xF2 tail";  // "Привет", then more than n
    recorder.count = 6;
    EXPECT_EQ(read_ini(fake, cp, "C:\\m\\Data.ini", "Общие", "Ключ"), "Привет");
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_EQ(recorder.section, "\xCE\xE1\xF9\xE8\xE5");
    EXPECT_EQ(recorder.key, "\xCA\xEB\xFE\xF7");
    EXPECT_EQ(recorder.fallback, profile_cases::kNoKeyAnsi);
    EXPECT_EQ(recorder.size, 255u);
    EXPECT_EQ(recorder.file, "C:\\m\\Data.ini");
}

TEST(write_ini, empty_value_is_not_handed_over) {
    StaticLibrary fake("kernel32", kFakeEntries);
    const Cp1251 cp;
    recorder = {};
    EXPECT_EQ(write_ini(fake, cp, "Data.ini", "General", "Summa", ""), 0);
    EXPECT_EQ(recorder.calls, 0);
    const WriteIniResult result = write_ini_result(fake, cp, "Data.ini", "General", "Summa", "");
    EXPECT_EQ(result.result, 0);
    EXPECT_FALSE(result.written);
}

TEST(write_ini, writer_result_is_not_looked_at) {
    StaticLibrary fake("kernel32", kFakeEntries);
    const Cp1251 cp;
    for (const winapi::BOOL answer : {1, 0}) {
        recorder = {};
        recorder.written = answer;
        EXPECT_EQ(write_ini(fake, cp, "Data.ini", "General", "Summa", "3141,593"), 1);
        EXPECT_EQ(recorder.calls, 1);
        EXPECT_EQ(recorder.section, "General");
        EXPECT_EQ(recorder.key, "Summa");
        EXPECT_EQ(recorder.value, "3141,593");
        EXPECT_EQ(recorder.file, "Data.ini");
        const WriteIniResult result =
            write_ini_result(fake, cp, "Data.ini", "General", "Summa", "0");
        EXPECT_EQ(result.result, 1);
        EXPECT_EQ(result.written, answer != 0);
    }
}

TEST(read_ini, missing_procedure_raises) {
    const StaticLibrary::Entry none[] = {{"Other", nullptr}};
    StaticLibrary lib("kernel32", none);
    const Cp1251 cp;
    EXPECT_THROW(read_ini(lib, cp, "Data.ini", "General", "Summa"), EntryPointNotFound);
    EXPECT_THROW(write_ini(lib, cp, "Data.ini", "General", "Summa", "1"), EntryPointNotFound);
    EXPECT_EQ(write_ini(lib, cp, "Data.ini", "General", "Summa", ""), 0);
}

// Through our own reader and writer on real files.
class IniFile : public ::testing::Test {
  protected:
    test_files::TempFolder folder_;
    std::string file_ = folder_.file("Data.ini");
    Cp1251 cp_;
};

TEST_F(IniFile, missing_file_reads_as_no_key_and_empty_value_creates_nothing) {
    EXPECT_EQ(read_ini(profile::kernel32(), cp_, file_, "General", "IntervalInet"), "Нет ключа");
    EXPECT_EQ(write_ini(profile::kernel32(), cp_, file_, "General", "Summa", ""), 0);
    EXPECT_FALSE(fs::exists(file_));
    EXPECT_EQ(write_ini(profile::kernel32(), cp_, file_, "General", "Summa", "0"), 1);
    EXPECT_EQ(test_files::read_file(file_), "[General]\r\nSumma=0\r\n");
    EXPECT_EQ(write_ini(profile::kernel32(), cp_, file_, "General", "Summa", ""), 0);
    EXPECT_EQ(read_ini(profile::kernel32(), cp_, file_, "General", "Summa"), "0");
}

TEST_F(IniFile, long_value_comes_back_cut_after_254_and_code_page_crosses) {
    test_files::write_file(file_, "[General]\r\nSumma=" + std::string(300, '7') +
                                      "\r\nName=\xD1\xF7\xB8\xF2\r\nLogFile=\r\n");
    EXPECT_EQ(read_ini(profile::kernel32(), cp_, file_, "General", "Summa"), std::string(254, '7'));
    EXPECT_EQ(read_ini(profile::kernel32(), cp_, file_, "General", "Name"), "Счёт");
    EXPECT_EQ(read_ini(profile::kernel32(), cp_, file_, "General", "LogFile"), "");
    EXPECT_EQ(write_ini(profile::kernel32(), cp_, file_, "General", "Name", "Итог"), 1);
    EXPECT_NE(test_files::read_file(file_).find("Name=\xC8\xF2\xEE\xE3\r\n"), std::string::npos);
}

TEST_F(IniFile, failed_write_still_gives_1) {
    const std::string bad = folder_.file("Data.ini/x");
    test_files::write_file(file_, "");
    EXPECT_EQ(write_ini(profile::kernel32(), cp_, bad, "General", "Summa", "5"), 1);
    EXPECT_FALSE(write_ini_result(profile::kernel32(), cp_, bad, "General", "Summa", "5").written);
}

// The default text under a code page without Cyrillic, as Windows-1252 is: it crosses to the
// reader as "??? ?????", and comes back whole all the same; a value written so stays itself.
TEST_F(IniFile, default_text_comes_back_whole_under_a_code_page_without_cyrillic) {
    struct Latin final : CodePage {
        std::string to_ansi(std::string_view utf8) const override {
            std::string out;
            for (const char c : utf8) {
                const auto byte = static_cast<unsigned char>(c);
                if (byte < 0x80) {
                    out += c;
                } else if (byte >= 0xC0) {
                    out += '?';  // one for each character, none for its continuation bytes
                }
            }
            return out;
        }
        std::string from_ansi(std::string_view ansi) const override { return std::string(ansi); }
    } latin;
    const std::string content = "[General]\r\nSumma=5\r\nOdd=??? ?????\r\n";
    test_files::write_file(file_, content);
    const profile::detail::ProfileIndex index(content);
    struct Row {
        const char* key;
        const char* value;
    };
    for (const Row row : {Row{"Total", "Нет ключа"}, Row{"Odd", "??? ?????"}, Row{"Summa", "5"}}) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(read_ini(profile::kernel32(), latin, file_, "General", row.key), row.value);
        EXPECT_EQ(read_ini(index, latin, "General", row.key), row.value);
    }
    EXPECT_EQ(read_ini(profile::kernel32(), latin, folder_.file("none.ini"), "General", "Summa"),
              "Нет ключа");
}

}  // namespace
}  // namespace dialmeter
