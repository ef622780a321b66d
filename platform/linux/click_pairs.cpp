#include "platform/linux/click_pairs.h"

#include <cstdlib>

namespace dialmeter::linux_host {

namespace {
constexpr std::uint32_t kPairMs = 1000;
constexpr std::uint32_t kClickMs = 200;  // a press held longer is no click
constexpr int kSlop = 3;
}  // namespace

bool ClickPairs::near(int x, int y) const {
    return std::abs(x - x_) + std::abs(y - y_) <= kSlop;
}

bool ClickPairs::press(std::uint32_t time, int x, int y) {
    pressed_ = true;
    // Unsigned: a clock that wrapped still gives the time between.
    if (armed_ && time - time_ < kPairMs && near(x, y)) {
        armed_ = false;
        return true;
    }
    armed_ = true;
    time_ = time;
    x_ = x;
    y_ = y;
    return false;
}

void ClickPairs::release(std::uint32_t time, int x, int y) {
    if (pressed_ && armed_ && (time - time_ >= kClickMs || !near(x, y))) {
        armed_ = false;
    }
    pressed_ = false;
}

}  // namespace dialmeter::linux_host
