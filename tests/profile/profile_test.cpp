#include "settings/profile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "profile_cases.h"

namespace dialmeter {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;
using test_files::read_file;
using test_files::write_file;

using test_files::TempFolder;

bool is_root() {
    return ::geteuid() == 0;
}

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

TEST(profile_reader, unreadable_file_reads_as_missing) {
    if (is_root()) {
        GTEST_SKIP() << "root reads files whatever their mode: needs another user";
    }
    TempFolder folder;
    const std::string file = folder.file("locked.ini");
    write_file(file, "[General]\r\nSumma=1\r\n");
    fs::permissions(file, fs::perms::none);
    EXPECT_EQ(get(file, "General", "Summa"), "(missing)");
    EXPECT_FALSE(profile::WritePrivateProfileStringA("General", "Summa", "2", file.c_str()));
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
    EXPECT_EQ(folder.names(), std::vector<std::string>{"Data.ini"});
}

TEST(profile_writer, read_only_file_is_not_written) {
    if (is_root()) {
        GTEST_SKIP() << "root writes files whatever their mode: needs another user";
    }
    TempFolder folder;
    const std::string file = folder.file("Data.ini");
    write_file(file, "[General]\r\nSumma=5\r\n");
    fs::permissions(file, fs::perms::owner_read);
    EXPECT_FALSE(profile::WritePrivateProfileStringA("General", "Summa", "7", file.c_str()));
    EXPECT_FALSE(profile::WritePrivateProfileStringA("General", "Summa", "5", file.c_str()));
    EXPECT_EQ(read_file(file), "[General]\r\nSumma=5\r\n");
}

TEST(replace_file, replaces_content_and_keeps_mode) {
    TempFolder folder;
    const std::string file = folder.file("Data.ini");
    write_file(file, "old");
    ::chmod(file.c_str(), 0640);
    ASSERT_TRUE(profile::replace_file(file, "new content"));
    EXPECT_EQ(read_file(file), "new content");
    struct stat st {};
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"Data.ini"});
}

TEST(replace_file, new_file_follows_umask) {
    TempFolder folder;
    const std::string file = folder.file("Data.ini");
    const mode_t mask = ::umask(027);
    const bool ok = profile::replace_file(file, "x");
    ::umask(mask);
    ASSERT_TRUE(ok);
    struct stat st {};
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(replace_file, symbolic_link_stays_and_target_changes) {
    TempFolder folder;
    fs::create_directory(folder.file("real"));
    const fs::path target = folder.file("real/Data.ini");
    write_file(target, "old");
    const fs::path link = folder.file("Data.ini");
    fs::create_symlink("real/Data.ini", link);  // relative, as users make them
    ASSERT_TRUE(profile::replace_file(link.string(), "new"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(target), "new");

    // A link whose target is not there yet: the target is created.
    const fs::path dangling = folder.file("Other.ini");
    fs::create_symlink(folder.file("real/Other.ini"), dangling);
    ASSERT_TRUE(
        profile::WritePrivateProfileStringA("General", "Summa", "1", dangling.string().c_str()));
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(read_file(folder.file("real/Other.ini")), "[General]\r\nSumma=1\r\n");

    // A loop of links names no file.
    fs::create_symlink(folder.file("loop2"), folder.file("loop1"));
    fs::create_symlink(folder.file("loop1"), folder.file("loop2"));
    EXPECT_FALSE(profile::replace_file(folder.file("loop1"), "x"));
}

// These fail for root too.
TEST(replace_file, impossible_paths_fail_and_leave_everything) {
    TempFolder folder;
    const fs::path plain = folder.file("plain");
    write_file(plain, "a file, not a folder");
    EXPECT_FALSE(profile::replace_file((plain / "Data.ini").string(), "x"));
    EXPECT_FALSE(profile::WritePrivateProfileStringA("General", "Summa", "1",
                                                     (plain / "Data.ini").string().c_str()));
    EXPECT_EQ(read_file(plain), "a file, not a folder");

    const fs::path dir = folder.file("Data.ini");
    fs::create_directory(dir);
    write_file(dir / "inside", "kept");
    EXPECT_FALSE(profile::replace_file(dir.string(), "x"));
    EXPECT_FALSE(
        profile::WritePrivateProfileStringA("General", "Summa", "1", dir.string().c_str()));
    EXPECT_EQ(read_file(dir / "inside"), "kept");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"Data.ini", "plain"}));
    EXPECT_FALSE(profile::WritePrivateProfileStringA("General", "Summa", "1", ""));
}

// A write that stops half way (here: the file-size limit, which binds root too) leaves the old
// file and no temporary.
TEST(replace_file, failed_write_leaves_old_file) {
    TempFolder folder;
    const std::string file = folder.file("Data.ini");
    write_file(file, "[General]\r\nSumma=5\r\n");
    struct rlimit old_limit {};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    small.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const bool ok = profile::replace_file(file, std::string(100, 'x'));
    const winapi::BOOL written =
        profile::WritePrivateProfileStringA("General", "Summa", "1234567890123", file.c_str());
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(written);
    EXPECT_EQ(read_file(file), "[General]\r\nSumma=5\r\n");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"Data.ini"});
}

TEST(replace_file, read_only_folder_fails) {
    if (is_root()) {
        GTEST_SKIP() << "root writes into read-only folders: needs another user";
    }
    TempFolder folder;
    const std::string file = folder.file("Data.ini");
    write_file(file, "old");
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(profile::replace_file(file, "new"));
    fs::permissions(folder.path(), fs::perms::owner_all);
    EXPECT_EQ(read_file(file), "old");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"Data.ini"});
}

TEST(replace_file, owner_kept) {
    if (!is_root()) {
        GTEST_SKIP() << "giving a file to another owner needs root";
    }
    TempFolder folder;
    const std::string file = folder.file("Data.ini");
    write_file(file, "old");
    ASSERT_EQ(::chown(file.c_str(), 1234, 5678), 0);
    ASSERT_TRUE(profile::replace_file(file, "new"));
    struct stat st {};
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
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
