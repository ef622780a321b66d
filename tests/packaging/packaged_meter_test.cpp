// The Debian package's programs as an ordinary user runs them: the package unpacked into a
// folder that the user may read but not write, as /usr is, its meter started from there on a
// real X server (Xvfb) beside a PPP link of the test's own, with a home of the user's own. The
// meter keeps the user's Data.ini, LogFile.log and one-meter lock in the user's data folder,
// made at its first start from the package's sample; it stores its total there and goes on from
// it after a restart; the tools find the same files when given none.
// GoogleTest first: Xlib's macros (None, Bool, Status) would break its names.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/linux/linux_support.h"
#include "text/codepage.h"

namespace dialmeter::linux_test {
namespace {

namespace fs = std::filesystem;

// Summa in a Data.ini's text, as stored; nullopt before the first store.
std::optional<double> stored_summa(const std::string& content) {
    const std::size_t at = content.find("\nSumma=");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return std::strtod(content.c_str() + at + 7, nullptr);
}

// Every file and folder below `root`, sorted, for what a run may have added.
std::vector<std::string> tree(const std::string& root) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

void set_writable(const std::string& root, bool writable) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_directory() && !entry.is_symlink()) {
            fs::permissions(entry.path(), fs::perms::owner_write | fs::perms::group_write,
                            writable ? fs::perm_options::add : fs::perm_options::remove);
        }
    }
    fs::permissions(root, fs::perms::owner_write,
                    writable ? fs::perm_options::add : fs::perm_options::remove);
}

TEST(packaged_meter, keeps_each_users_files_in_their_data_folder_across_restarts) {
    if (auto why = ppp_unavailable()) {
        GTEST_SKIP() << *why;
    }
    if (auto why = test_users::unprivileged_unavailable()) {
        GTEST_SKIP() << *why;
    }
    const std::string deb = DIALMETER_DEB;
    ASSERT_TRUE(fs::exists(deb)) << deb << ": the package test builds it (make deb)";
    const test_users::User user = test_users::unprivileged();
    test_users::Stage stage(user);
    const std::string home = stage.folder("home");
    // The system's folders, unpacked by this process after the stage is the user's: the user
    // may enter and read them, and write nothing there.
    const std::string root = stage.path() + "/system";
    ASSERT_EQ(run_tool({"dpkg-deb", "-x", deb, root}, ""), 0);
    ::chmod(root.c_str(), 0755);
    set_writable(root, false);
    const std::vector<std::string> unpacked = tree(root);
    ASSERT_FALSE(test_users::can_use(user, root + "/usr/bin"));

    TestDesktop desktop;
    ASSERT_TRUE(desktop.ok()) << desktop.failure();
    PppNamespace net;
    net.add("ppp0");
    const std::string data = home + "/.local/share/dialmeter";
    auto start = [&](const std::string& program, const std::string& output) {
        return std::make_unique<Child>(Child::Options{
            .argv = {root + "/usr/bin/" + program},
            .env = {"PATH=/usr/bin:/bin", "HOME=" + home, "DISPLAY=" + desktop.name()},
            .cwd = "/",
            .output = stage.path() + "/" + output,
            .netns_fd = net.fd(),
            .user = user});
    };
    auto summa = [&] { return stored_summa(read_file(data + "/Data.ini")); };
    auto logged = [&](const std::string& message) {
        return read_file(data + "/LogFile.log").find(Cp1251().to_ansi(message)) !=
               std::string::npos;
    };

    // The first start: the data folder made, the sample's settings in it.
    auto meter = start("dialmeter", "meter.txt");
    ASSERT_TRUE(wait_until([&] { return logged("Загрузка завершена"); }))
        << read_file(stage.path() + "/meter.txt");
    EXPECT_EQ(read_file(data + "/Data.ini").substr(0, 40),
              read_file(root + "/usr/share/dialmeter/Data.ini").substr(0, 40));
    EXPECT_FALSE(summa().has_value()) << "a total before any charge";
    // A neighbour reads nothing of it.
    EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(data + "/Data.ini").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The one-meter lock goes with the data: a second start for the same files ends at once.
    EXPECT_TRUE(fs::exists(data + "/.dialmeter.lock"));
    auto second = start("dialmeter", "second.txt");
    EXPECT_EQ(second->wait_exit(), 1);
    EXPECT_NE(
        read_file(stage.path() + "/second.txt").find("another meter already runs for " + data),
        std::string::npos)
        << read_file(stage.path() + "/second.txt");

    // Online a while, then down: the total stored in the data folder.
    net.set_up("ppp0", true);
    ASSERT_TRUE(wait_until([&] { return logged("Обнаружена связь с сетью"); }));
    net.set_up("ppp0", false);
    ASSERT_TRUE(wait_until([&] { return summa().value_or(0) > 0; }))
        << read_file(data + "/Data.ini");
    const double first = *summa();
    meter->signal(SIGTERM);
    EXPECT_EQ(meter->wait_exit(), 0) << read_file(stage.path() + "/meter.txt");

    // The next start goes on from it.
    const std::size_t log_size = read_file(data + "/LogFile.log").size();
    meter = start("dialmeter", "meter2.txt");
    ASSERT_TRUE(wait_until([&] {
        return read_file(data + "/LogFile.log")
                   .find(Cp1251().to_ansi("Загрузка завершена"), log_size) != std::string::npos;
    })) << read_file(stage.path() + "/meter2.txt");
    net.set_up("ppp0", true);
    ASSERT_TRUE(wait_until([&] {
        return read_file(data + "/LogFile.log")
                   .find(Cp1251().to_ansi("Обнаружена связь с сетью"), log_size) !=
               std::string::npos;
    }));
    net.set_up("ppp0", false);
    ASSERT_TRUE(wait_until([&] { return summa().value_or(0) > first; }))
        << read_file(data + "/Data.ini");
    meter->signal(SIGTERM);
    EXPECT_EQ(meter->wait_exit(), 0) << read_file(stage.path() + "/meter2.txt");

    // The tools, given no file, read the meter's files in the data folder.
    auto tool = [&](const std::vector<std::string>& argv, const std::string& output) {
        Child child(Child::Options{.argv = argv,
                                   .env = {"PATH=/usr/bin:/bin", "HOME=" + home, "LC_ALL=C"},
                                   .output = stage.path() + "/" + output,
                                   .user = user});
        return child.wait_exit();
    };
    EXPECT_EQ(tool({root + "/usr/bin/dialmeter-ini", "check"}, "check.txt"), 0)
        << read_file(stage.path() + "/check.txt");
    EXPECT_NE(read_file(stage.path() + "/check.txt").find("0 errors"), std::string::npos);
    EXPECT_EQ(tool({root + "/usr/bin/dialmeter-ini", "get", "General", "Summa"}, "get.txt"), 0);
    EXPECT_EQ(std::strtod(read_file(stage.path() + "/get.txt").c_str(), nullptr), *summa());
    EXPECT_EQ(tool({root + "/usr/bin/dialmeter-report", "--months"}, "report.txt"), 0)
        << read_file(stage.path() + "/report.txt");
    EXPECT_NE(read_file(stage.path() + "/report.txt").find(data + "/LogFile.log"),
              std::string::npos)
        << read_file(stage.path() + "/report.txt");
    EXPECT_EQ(tool({root + "/usr/bin/dialmeter-report", "--help"}, "help.txt"), 0);
    EXPECT_NE(read_file(stage.path() + "/help.txt").find("The meter's files: " + data),
              std::string::npos);

    EXPECT_EQ(tree(root), unpacked) << "the meter wrote into the system's folders";
    set_writable(root, true);
}

}  // namespace
}  // namespace dialmeter::linux_test
