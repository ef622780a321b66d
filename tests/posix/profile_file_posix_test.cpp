// The store's file steps on POSIX: an atomic replace that keeps the file's mode, owner and
// links, and leaves the old file whole whenever a step fails.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>

#include "settings/profile.h"
#include "tests/support/test_files.h"
#include "tests/support/test_users.h"

namespace dialmeter {
namespace {

namespace fs = std::filesystem;
using test_files::read_file;
using test_files::TempFolder;
using test_files::write_file;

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
    EXPECT_EQ(errno, ELOOP);
}

// These fail for root too.
TEST(replace_file, impossible_paths_fail_and_leave_everything) {
    TempFolder folder;
    const fs::path plain = folder.file("plain");
    write_file(plain, "a file, not a folder");
    EXPECT_FALSE(profile::replace_file((plain / "Data.ini").string(), "x"));
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_FALSE(profile::WritePrivateProfileStringA("General", "Summa", "1",
                                                     (plain / "Data.ini").string().c_str()));
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(read_file(plain), "a file, not a folder");
    EXPECT_FALSE(profile::replace_file(folder.file("missing/Data.ini"), "x"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(profile::WritePrivateProfileStringA("General", "Summa", "1",
                                                     folder.file("missing/Data.ini").c_str()));
    EXPECT_EQ(errno, ENOENT);

    const fs::path dir = folder.file("Data.ini");
    fs::create_directory(dir);
    write_file(dir / "inside", "kept");
    EXPECT_FALSE(profile::replace_file(dir.string(), "x"));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_FALSE(
        profile::WritePrivateProfileStringA("General", "Summa", "1", dir.string().c_str()));
    EXPECT_EQ(errno, EISDIR);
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
    const int replace_error = errno;
    const winapi::BOOL written =
        profile::WritePrivateProfileStringA("General", "Summa", "1234567890123", file.c_str());
    const int write_error = errno;
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(replace_error, EFBIG);
    EXPECT_FALSE(written);
    EXPECT_EQ(write_error, EFBIG);
    EXPECT_EQ(read_file(file), "[General]\r\nSumma=5\r\n");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{".Data.ini.lock", "Data.ini"}));
}

// Root writes into read-only folders: as root, the suite's unprivileged user tries.
TEST(replace_file, read_only_folder_fails) {
    test_users::as_unprivileged([] {
        TempFolder folder;
        const std::string file = folder.file("Data.ini");
        write_file(file, "old");
        fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(profile::replace_file(file, "new"));
        EXPECT_EQ(errno, EACCES);
        fs::permissions(folder.path(), fs::perms::owner_all);
        EXPECT_EQ(read_file(file), "old");
        EXPECT_EQ(folder.names(), std::vector<std::string>{"Data.ini"});
    });
}

TEST(replace_file, owner_kept) {
    if (!test_users::is_root()) {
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

}  // namespace
}  // namespace dialmeter
