// What start-up does to the window through user32, and SetTransparency.
#include <gtest/gtest.h>

#include "tests/sim/sim_fixture.h"

namespace dialmeter {
namespace {

using sim::Dialup;
using sim::SimHost;
using testing::at;
using testing::crlf;
using testing::Meter;

constexpr sim::VirtualTime kStart = at(2007, 7, 3, 14, 5, 9);
const std::string kWindow = std::to_string(SimHost::kWindow);

TEST(startup_window, user32_calls_in_order) {
    Meter m(kStart, crlf({"[General]", "LogFile=1"}));
    m.start({});
    EXPECT_EQ(m.host.user32_calls(), (std::vector<std::string>{
                                         "SetWindowPos(" + kWindow + ", -1, 0, 0, 0, 0, 3)",
                                         "GetWindowLongA(" + kWindow + ", -20)",
                                         // The tool-window bit 0x80 kept, 0x80000 added.
                                         "SetWindowLongA(" + kWindow + ", -20, 524416)",
                                         "SetLayeredWindowAttributes(" + kWindow + ", 1, 200, 3)",
                                     }));
    EXPECT_TRUE(m.host.topmost());
    EXPECT_EQ(m.host.layered(), (SimHost::Layered{1, 200, 3}));
    EXPECT_EQ(m.host.left(), 0);
    EXPECT_EQ(m.host.top(), 0);
    EXPECT_FALSE(m.host.visible());
    EXPECT_FALSE(m.host.task_visible());
}

TEST(startup_window, connection_at_start_shows_the_window_with_an_empty_label) {
    Meter m(kStart, crlf({"[General]", "IntervalReDraw=500"}));
    m.start({Dialup::connected});
    EXPECT_TRUE(m.host.visible());
    EXPECT_EQ(m.host.label_text(), "");
}

TEST(transparency, without_SetLayeredWindowAttributes) {
    sim::Options options;
    options.has_SetLayeredWindowAttributes = false;
    Meter m(kStart, crlf({"[General]", "LogFile=1"}), options);
    m.start({});
    // Start-up goes on; the style bit set before the missing call stays.
    EXPECT_EQ(m.log_messages().back(), "Загрузка завершена");
    EXPECT_EQ(m.host.left(), 0);
    EXPECT_EQ(m.host.user32_calls().size(), 3u);
    EXPECT_EQ(m.host.ex_style(), 0x80080);
    EXPECT_FALSE(m.host.layered().has_value());
    EXPECT_FALSE(FormTesting::SetTransparency(m.f, m.host.hWnd(), 200));
}

TEST(transparency, answer_of_the_calls_is_not_looked_at) {
    sim::Options options;
    options.SetLayeredWindowAttributes_answer = 0;
    Meter m(kStart, std::nullopt, options);
    EXPECT_TRUE(FormTesting::SetTransparency(m.f, m.host.hWnd(), 200));
    EXPECT_EQ(m.host.ex_style(), 0x80080);
    EXPECT_FALSE(m.host.layered().has_value());
}

TEST(transparency, called_twice) {
    Meter m(kStart, std::nullopt);
    EXPECT_TRUE(FormTesting::SetTransparency(m.f, m.host.hWnd(), 200));
    EXPECT_TRUE(FormTesting::SetTransparency(m.f, m.host.hWnd(), 100));
    EXPECT_EQ(m.host.ex_style(), 0x80080);
    EXPECT_EQ(m.host.layered(), (SimHost::Layered{1, 100, 3}));
    EXPECT_EQ(m.host.user32_calls()[3], "GetWindowLongA(" + kWindow + ", -20)");
    EXPECT_EQ(m.host.user32_calls()[4], "SetWindowLongA(" + kWindow + ", -20, 524416)");
}

}  // namespace
}  // namespace dialmeter
