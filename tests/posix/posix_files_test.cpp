// Appending to files on POSIX, as the Linux host writes its log: whole, at the end, every call
// on its own, and a failure told as one.
#include "platform/posix/posix_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "settings/profile_file.h"

#include "tests/support/test_files.h"

namespace dialmeter::posix {
namespace {

using test_files::TempFolder;

TEST(append_file, creates_the_file_then_adds_at_its_end_byte_for_byte) {
    TempFolder folder;
    const std::string path = folder.file("LogFile.log");
    const std::string binary("\xC7\x00\r\n\x98", 5);
    EXPECT_TRUE(append_file(path, "first\r\n"));
    EXPECT_TRUE(append_file(path, ""));
    EXPECT_TRUE(append_file(path, binary));
    EXPECT_EQ(folder.read("LogFile.log"), "first\r\n" + binary);
    // A file made anew gets 0666 less the umask, as any program's new file does.
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(append_file, fails_where_nothing_can_be_opened_or_written) {
    TempFolder folder;
    struct Row {
        const char* name;
        std::string path;
    };
    const Row rows[] = {
        {"missing folder", folder.file("missing/LogFile.log")},
        {"a folder", folder.path()},
        // Opens, and every write fails with ENOSPC.
        {"a full device", "/dev/full"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(append_file(row.path, "line\r\n"));
    }
}

// The user's own links (and root's) are followed, by hand, to the file they name, a relative
// one from its own folder and a dangling one to a file made there; a file with a second name
// (a hard link to a file elsewhere) is not the log.
TEST(append_file, follows_own_links_and_refuses_a_file_of_two_names) {
    TempFolder folder;
    std::filesystem::create_directory(folder.file("real"));
    ASSERT_EQ(::symlink("real/LogFile.log", folder.file("LogFile.log").c_str()), 0);
    ASSERT_EQ(::symlink("LogFile.log", folder.file("real/second").c_str()), 0);
    EXPECT_TRUE(append_file(folder.file("LogFile.log"), "one\r\n"));
    EXPECT_TRUE(append_file(folder.file("real/second"), "two\r\n"));
    EXPECT_EQ(folder.read("real/LogFile.log"), "one\r\ntwo\r\n");

    folder.write("notes.txt", "notes\n");
    ASSERT_EQ(::link(folder.file("notes.txt").c_str(), folder.file("Other.log").c_str()), 0);
    EXPECT_FALSE(append_file(folder.file("Other.log"), "line\r\n"));
    EXPECT_EQ(profile::detail::last_failure().reason,
              "it has 2 names (hard links), so it is another file as well");
    EXPECT_EQ(folder.read("notes.txt"), "notes\n");
}

}  // namespace
}  // namespace dialmeter::posix
