// The notice at the limit on a real session bus: a private dbus-daemon with a notification
// service of the test's own that records each Notify, and the real X11 meter (dialmeter-demo,
// whose dial-up connection is up from the start) on a real X server crossing its limit.
// GoogleTest first: Xlib's macros (None, Bool, Status) would break its names.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/linux/linux_support.h"
#include "text/codepage.h"

namespace dialmeter::linux_test {
namespace {

// Rates of 3600.00 an hour: 1.00 a second, so that a limit of 1.00 is crossed within seconds.
std::string limit_settings() {
    std::string settings = meter_settings(100, 100, 360000);
    settings.replace(settings.find("LogFile=1\r\n"), 11, "LogFile=1\r\nLimit=100\r\n");
    return settings;
}

// A private session bus and, when asked, the notification service on it.
class SessionBus {
  public:
    explicit SessionBus(bool service) {
        daemon_.emplace(Child::Options{
            .argv = {"dbus-daemon", "--session", "--nofork", "--address=" + address()},
            .env = {"PATH=/usr/bin:/bin"},
            .output = folder_.file("bus.log")});
        up_ = wait_until([&] { return std::filesystem::exists(folder_.file("bus")); });
        if (up_ && service) {
            service_.emplace(Child::Options{
                .argv = {"/usr/bin/python3", DIALMETER_NOTIFICATION_SERVICE, record(),
                         folder_.file("ready")},
                .env = {"PATH=/usr/bin:/bin", "DBUS_SESSION_BUS_ADDRESS=" + address()},
                .output = folder_.file("service.log")});
            up_ = wait_until([&] { return std::filesystem::exists(folder_.file("ready")); });
        }
    }
    ~SessionBus() {
        for (auto* child : {&service_, &daemon_}) {
            if (*child) {
                (*child)->signal(SIGTERM);
                (*child)->wait_exit(5s);
            }
        }
    }

    bool up() const { return up_; }
    std::string address() const { return "unix:path=" + folder_.file("bus"); }
    std::string record() const { return folder_.file("notices.jsonl"); }
    std::string said() const {
        return read_file(folder_.file("bus.log")) + read_file(folder_.file("service.log"));
    }
    // The Notify calls the service took, in order.
    std::vector<nlohmann::json> notices() const {
        std::vector<nlohmann::json> out;
        std::ifstream in(record());
        for (std::string line; std::getline(in, line);) {
            out.push_back(nlohmann::json::parse(line));
        }
        return out;
    }

  private:
    TempFolder folder_;
    bool up_ = false;
    std::optional<Child> daemon_;
    std::optional<Child> service_;
};

// dialmeter-demo in a program folder of its own, with the environment given.
class DemoRun {
  public:
    DemoRun(const std::string& display, std::vector<std::string> env) {
        std::filesystem::copy_file(DIALMETER_DEMO_EXE, folder_.file("dialmeter-demo"));
        chmod(folder_.file("dialmeter-demo").c_str(), 0755);
        write_file(folder_.file("Data.ini"), limit_settings());
        env.push_back("PATH=/usr/bin:/bin");
        env.push_back("DISPLAY=" + display);
        meter_.emplace(Child::Options{.argv = {folder_.file("dialmeter-demo")},
                                      .env = env,
                                      .output = folder_.file("output.txt")});
    }

    Child& process() { return *meter_; }
    std::string output() const { return read_file(folder_.file("output.txt")); }
    int crossings() const {
        const std::string log = Cp1251().from_ansi(read_file(folder_.file("LogFile.log")));
        int n = 0;
        for (std::size_t at = 0; (at = log.find("Превышен лимит: ", at)) != std::string::npos;
             ++at) {
            ++n;
        }
        return n;
    }

  private:
    TempFolder folder_;
    std::optional<Child> meter_;
};

// The processes whose parent is `pid`.
std::vector<std::string> children_of(pid_t pid) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string stat = read_file(entry.path() / "stat");
        const std::size_t paren = stat.rfind(')');
        if (paren == std::string::npos) {
            continue;
        }
        // ") S PPID ..."
        const std::size_t from = stat.find(' ', paren + 2);
        if (from != std::string::npos && std::stol(stat.substr(from + 1)) == pid) {
            out.push_back(stat.substr(0, paren + 1));
        }
    }
    return out;
}

// Double-clicks the figure and answers the question with Enter (Yes).
bool reset_by_hand(Display* d, const std::string& display) {
    if (run_tool(
            {"xdotool", "mousemove", "40", "15", "click", "--repeat", "2", "--delay", "80", "1"},
            display) != 0) {
        return false;
    }
    if (!wait_until([&] {
            const auto box = find_titled(d, "Очистка памяти");
            return box && is_mapped(d, *box);
        })) {
        return false;
    }
    return run_tool({"xdotool", "key", "Return"}, display) == 0 &&
           wait_until([&] { return !find_titled(d, "Очистка памяти"); });
}

TEST(notice, one_notice_on_the_session_bus_at_each_crossing_of_the_limit) {
    SessionBus bus(true);
    ASSERT_TRUE(bus.up()) << bus.said();
    TestDesktop desktop;
    ASSERT_TRUE(desktop.ok()) << desktop.failure();
    DemoRun run(desktop.name(), {"DBUS_SESSION_BUS_ADDRESS=" + bus.address()});
    ASSERT_TRUE(wait_until([&] { return bus.notices().size() == 1; }))
        << run.output() << bus.said();
    const nlohmann::json first = bus.notices().front();
    EXPECT_EQ(first["app"], "dialmeter");
    EXPECT_EQ(first["summary"], "Превышен лимит");
    const std::string body = first["body"];
    EXPECT_TRUE(body.starts_with("Расход с последнего обнуления: 1")) << body;
    EXPECT_TRUE(body.ends_with(" при лимите 1.00")) << body;
    EXPECT_EQ(run.crossings(), 1);

    // A reset below the limit and the next crossing: a second notice, and only that.
    ASSERT_TRUE(reset_by_hand(desktop.display(), desktop.name()));
    ASSERT_TRUE(wait_until([&] { return run.crossings() == 2; })) << run.output();
    ASSERT_TRUE(wait_until([&] { return bus.notices().size() == 2; })) << bus.said();
    run.process().signal(SIGTERM);
    EXPECT_EQ(run.process().wait_exit(), 0) << run.output();
    EXPECT_EQ(bus.notices().size(), 2u);
    EXPECT_EQ(run.crossings(), 2);
}

// Without a session bus the meter starts none (no autolaunch through the display) and goes on;
// with a bus but no notification service the call is answered with an error and the meter
// goes on as well.
TEST(notice, nothing_without_a_bus_or_a_service) {
    TestDesktop desktop;
    ASSERT_TRUE(desktop.ok()) << desktop.failure();
    TempFolder runtime;  // a runtime folder with no bus in it
    {
        DemoRun run(desktop.name(), {"XDG_RUNTIME_DIR=" + runtime.path()});
        ASSERT_TRUE(wait_until([&] { return run.crossings() == 1; })) << run.output();
        EXPECT_TRUE(children_of(run.process().pid()).empty());
        EXPECT_TRUE(run.process().running());
        run.process().signal(SIGTERM);
        EXPECT_EQ(run.process().wait_exit(), 0) << run.output();
        EXPECT_EQ(run.output(), "");
    }
    SessionBus bus(false);
    ASSERT_TRUE(bus.up()) << bus.said();
    DemoRun run(desktop.name(), {"DBUS_SESSION_BUS_ADDRESS=" + bus.address()});
    ASSERT_TRUE(wait_until([&] { return run.crossings() == 1; })) << run.output();
    EXPECT_TRUE(children_of(run.process().pid()).empty());
    run.process().signal(SIGTERM);
    EXPECT_EQ(run.process().wait_exit(), 0) << run.output();
    EXPECT_EQ(run.output(), "");
    EXPECT_FALSE(std::filesystem::exists(bus.record()));
}

}  // namespace
}  // namespace dialmeter::linux_test
