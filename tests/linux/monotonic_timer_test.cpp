// The host's timers in FLTK's event loop: the rules the meter's charging relies on.
// GoogleTest first: Xlib's macros (None, Bool, Status) would break its names.
#include <gtest/gtest.h>

#include "monotonic_timer.h"

#include <FL/Fl.H>

#include <chrono>
#include <thread>

namespace dialmeter::linux_host {
namespace {

using namespace std::chrono_literals;

// Runs FLTK's loop for about `span`.
void run_loop(std::chrono::milliseconds span) {
    auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        Fl::wait(0.01);
    }
}

TEST(monotonic_timer, interval_zero_gives_no_tick) {
    int ticks = 0;
    MonotonicTimer timer([&] { ++ticks; });
    timer.set_interval(20);
    timer.set_interval(0);
    run_loop(200ms);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(timer.interval(), 0u);
}

TEST(monotonic_timer, a_late_tick_comes_once_and_the_missed_ones_are_not_made_up) {
    int ticks = 0;
    MonotonicTimer timer([&] { ++ticks; });
    timer.set_interval(20);
    // The event thread is busy for some fifteen intervals.
    std::this_thread::sleep_for(300ms);
    Fl::wait(0);
    Fl::wait(0);
    EXPECT_EQ(ticks, 1);
    run_loop(200ms);
    EXPECT_GT(ticks, 3);
}

TEST(monotonic_timer, a_new_interval_restarts_the_count) {
    int ticks = 0;
    MonotonicTimer timer([&] { ++ticks; });
    timer.set_interval(400);
    std::this_thread::sleep_for(300ms);
    timer.set_interval(400);
    // The old count would tick 100 ms from here, the new one 400 ms.
    run_loop(250ms);
    EXPECT_EQ(ticks, 0);
    run_loop(400ms);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(timer.interval(), 400u);
}

}  // namespace
}  // namespace dialmeter::linux_host
