// The Wayland host's parts that need no compositor: the four user32 functions over a recording
// window (its timers: tests/linux/timer_test.cpp; its pairing of clicks:
// tests/linux/click_pairs_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wayland/layer_user32.h"

namespace dialmeter::wayland {
namespace {

// What the four functions did to the window.
struct Recording final : LayerWindow {
    std::vector<std::string> calls;
    bool set_topmost(bool topmost) override {
        calls.push_back(topmost ? "overlay" : "top");
        return true;
    }
    void move(int x, int y) override {
        calls.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    }
    void resize(int w, int h) override {
        calls.push_back("resize " + std::to_string(w) + "x" + std::to_string(h));
    }
    void set_alpha(winapi::BYTE alpha) override {
        calls.push_back("alpha " + std::to_string(alpha));
    }
};

class layer_user32 : public testing::Test {
  protected:
    layer_user32() { adopt(kHandle, &window_); }
    ~layer_user32() override { adopt(kHandle, nullptr); }

    static constexpr winapi::HWND kHandle = 1;
    Recording window_;
};

TEST_F(layer_user32, the_meters_start_up_calls_make_the_surface_overlay_and_200_of_255) {
    using namespace user32;
    EXPECT_EQ(SetWindowPos(kHandle, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE), 1);
    LONG style = GetWindowLongA(kHandle, GWL_EXSTYLE);
    EXPECT_EQ(style, 0x00000008) << "WS_EX_TOPMOST reads back after HWND_TOPMOST";
    SetWindowLongA(kHandle, GWL_EXSTYLE, style | WS_EX_LAYERED);
    EXPECT_EQ(SetLayeredWindowAttributes(kHandle, 1, 200, LWA_COLORKEY | LWA_ALPHA), 1);
    EXPECT_EQ(window_.calls, (std::vector<std::string>{"overlay", "alpha 200"}));
}

TEST_F(layer_user32, answers_as_windows_does_for_what_the_meter_does_not_do) {
    using namespace user32;
    // Not layered yet: the alpha is refused.
    EXPECT_EQ(SetLayeredWindowAttributes(kHandle, 0, 100, LWA_ALPHA), 0);
    // Another handle is an invalid one.
    EXPECT_EQ(SetWindowPos(7, HWND_TOPMOST, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(GetWindowLongA(7, GWL_EXSTYLE), 0);
    EXPECT_EQ(SetWindowLongA(7, GWL_EXSTYLE, WS_EX_LAYERED), 0);
    // Moved and sized where the flags allow it; not topmost any more.
    EXPECT_EQ(SetWindowPos(kHandle, static_cast<HWND>(-2), 5, 6, 0, 20, 0), 1);
    SetWindowLongA(kHandle, GWL_EXSTYLE, WS_EX_LAYERED);
    SetLayeredWindowAttributes(kHandle, 0, 100, LWA_COLORKEY);
    // Clearing the layered style makes it opaque again.
    EXPECT_EQ(SetWindowLongA(kHandle, GWL_EXSTYLE, 0), WS_EX_LAYERED);
    EXPECT_EQ(window_.calls, (std::vector<std::string>{"top", "move 5,6", "resize 1x20",
                                                       "alpha 255", "alpha 255"}));
}

}  // namespace
}  // namespace dialmeter::wayland
