#include "settings/profile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "tests/settings/profile_cases.h"
#include "tests/support/test_users.h"

namespace dialmeter {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;
using test_files::read_file;
using test_files::write_file;

using test_files::TempFolder;

// The lines' texts without their line ends (LF, CR LF or a lone CR).
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find_first_of("\r\n", begin);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(begin));
            break;
        }
        lines.emplace_back(text.substr(begin, end - begin));
        begin = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

std::string get(const std::string& file, const char* section, const char* key,
                winapi::DWORD size = 255) {
    char buffer[1024] = {};
    const winapi::DWORD n =
        profile::GetPrivateProfileStringA(section, key, "(missing)", buffer, size, file.c_str());
    return std::string(buffer, n);
}

TEST(profile_reader, size_zero_leaves_buffer_alone) {
    char buffer[4] = {'x', 'y', 'z', '\0'};
    EXPECT_EQ(profile::GetPrivateProfileStringA("S", "k", "default", buffer, 0, "/nonexistent"),
              0u);
    EXPECT_EQ(std::string(buffer), "xyz");
    EXPECT_EQ(profile::GetPrivateProfileStringA("S", "k", "default", nullptr, 10, "/nonexistent"),
              0u);
}

TEST(profile_reader, value_of_300_characters_is_cut_after_254) {
    TempFolder folder;
    const std::string file = folder.file("Data.ini");
    const std::string value(300, 'x');
    write_file(file, "[General]\r\nSumma=" + value + "\r\n");
    EXPECT_EQ(get(file, "General", "Summa"), std::string(254, 'x'));
    EXPECT_EQ(get(file, "General", "Summa", 1000), value);
}

TEST(profile_reader, folder_or_fifo_reads_as_missing) {
    TempFolder folder;
    fs::create_directory(folder.file("Data.ini"));
    EXPECT_EQ(get(folder.file("Data.ini"), "General", "Summa"), "(missing)");
    const std::string fifo = folder.file("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(get(fifo, "General", "Summa"), "(missing)");  // and does not wait for a writer
}

// Root reads and writes files whatever their mode: as root, the suite's unprivileged user tries.
TEST(profile_reader, unreadable_file_reads_as_missing) {
    test_users::as_unprivileged([] {
        TempFolder folder;
        const std::string file = folder.file("locked.ini");
        write_file(file, "[General]\r\nSumma=1\r\n");
        fs::permissions(file, fs::perms::none);
        EXPECT_EQ(get(file, "General", "Summa"), "(missing)");
        EXPECT_FALSE(profile::WritePrivateProfileStringA("General", "Summa", "2", file.c_str()));
        EXPECT_EQ(errno, EACCES);
    });
}

// Lines of megabytes, binary data, every kind of line end: the reader and writer finish, and the
// writer keeps every line it does not change.
TEST(profile_bad_input, huge_lines_and_binary_data) {
    const std::string huge(8 << 20, 'a');
    std::string content = ";" + huge + "\r[S]\n" + huge + "=" + huge + "\r\nk=1";
    EXPECT_EQ(profile::find_value(content, "S", "k"), "1");
    EXPECT_EQ(profile::find_value(content, "S", huge), huge);
    const std::string changed = profile::with_value(content, "S", "k", "2");
    EXPECT_EQ(changed, content.substr(0, content.size() - 1) + "2");

    std::mt19937 random(1);
    for (int round = 0; round < 300; ++round) {
        std::string junk(1 + random() % 4000, '\0');
        for (char& c : junk) {
            c = random() % 5 == 0 ? "[]=;\r\n\0S"[random() % 8] : static_cast<char>(random());
        }
        if (junk.size() >= 2 && (junk[0] == '\xFF' || junk[0] == '\xFE')) {
            junk[0] = 'x';  // a UTF-16 mark: such files are left alone, tested elsewhere
        }
        const std::string out = profile::with_value(junk, "zz_sec", "zz_key", "zz_value");
        EXPECT_EQ(profile::find_value(out, "zz_sec", "zz_key"), "zz_value");
        std::vector<std::string> kept;
        for (const auto& line : split_lines(out)) {
            if (line != "[zz_sec]" && line != "zz_key=zz_value") {
                kept.push_back(line);
            }
        }
        EXPECT_EQ(kept, split_lines(junk));
    }
}

TEST(profile_memory, find_value_and_with_value) {
    const std::string_view content = "[General]\r\nSumma= \"12 340\" \r\n";
    EXPECT_EQ(profile::find_value(content, "general", "SUMMA"), "12 340");
    EXPECT_EQ(profile::find_value(content, "General", "Other"), std::nullopt);
    EXPECT_EQ(profile::find_value("[General]\r\nSumma=\r\n", "General", "Summa"), "");
    EXPECT_EQ(profile::with_value(content, "General", "Summa", "5"), "[General]\r\nSumma=5\r\n");
    EXPECT_EQ(profile::with_value("", "General", "Summa", "5"), "[General]\r\nSumma=5\r\n");
    // A line end in a value would make a line of its own: refused, content unchanged.
    EXPECT_EQ(profile::with_value(content, "General", "Summa", "1\n[X]"), content);
    // A UTF-16 file is neither read nor changed.
    const std::string_view utf16 = "\xFF\xFE[\0G\0]\0"sv;
    EXPECT_EQ(profile::with_value(utf16, "G", "k", "v"), utf16);
    EXPECT_EQ(profile::find_value(utf16, "G", "k"), std::nullopt);
}

TEST(profile_writer, full_file_keeps_every_other_byte) {
    const std::string original = read_file(DIALMETER_PROFILE_DATA "/full.ini");
    ASSERT_FALSE(original.empty());
    TempFolder folder;
    const std::string file = folder.file("Data.ini");
    write_file(file, original);
    ASSERT_TRUE(profile::WritePrivateProfileStringA("General", "Summa", "500", file.c_str()));
    std::string expected = original;
    expected.replace(expected.find("Summa=12340"), 11, "Summa=500");
    EXPECT_EQ(read_file(file), expected);
    EXPECT_EQ(get(file, "Stoimost", "Ws23"), "1000");
    EXPECT_EQ(get(file, "Stoimost", "Sr9"), "3000");
    // No temporary file left; the store's lock file stays for the next store.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{".Data.ini.lock", "Data.ini"}));
}

TEST(profile_writer, read_only_file_is_not_written) {
    test_users::as_unprivileged([] {
        TempFolder folder;
        const std::string file = folder.file("Data.ini");
        write_file(file, "[General]\r\nSumma=5\r\n");
        fs::permissions(file, fs::perms::owner_read);
        EXPECT_FALSE(profile::WritePrivateProfileStringA("General", "Summa", "7", file.c_str()));
        EXPECT_EQ(errno, EACCES);
        EXPECT_FALSE(profile::WritePrivateProfileStringA("General", "Summa", "5", file.c_str()));
        EXPECT_EQ(read_file(file), "[General]\r\nSumma=5\r\n");
    });
}

TEST(profile_library, offers_exactly_the_two_procedures) {
    Library& kernel32 = profile::kernel32();
    EXPECT_STREQ(kernel32.name(), "kernel32");
    EXPECT_TRUE(kernel32.loaded());
    EXPECT_EQ(kernel32.find("GetPrivateProfileStringA"), proc(&profile::GetPrivateProfileStringA));
    EXPECT_EQ(kernel32.find("WritePrivateProfileStringA"),
              proc(&profile::WritePrivateProfileStringA));
    EXPECT_EQ(kernel32.find("GetPrivateProfileIntA"), nullptr);
}

}  // namespace
}  // namespace dialmeter
