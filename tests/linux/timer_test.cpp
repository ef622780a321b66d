// The hosts' timers in their event loops, FLTK's (the X11 host) and a poll of the timerfds (the
// Wayland host's own loop): the rules the meter's charging relies on, once for both.
// GoogleTest first: Xlib's macros (None, Bool, Status) would break its names.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/linux/timerfd_period.h"
#include "platform/x11/monotonic_timer.h"

namespace dialmeter::linux_host {
namespace {

using namespace std::chrono_literals;

struct FltkLoop {
    using Timer = MonotonicTimer;
    static constexpr const char* kName = "fltk";
    // Delivers what is due now, without waiting.
    static void poll() { Fl::wait(0); }
    // Waits a little for what comes, and delivers it.
    static void wait_a_little() { Fl::wait(0.01); }
};

// As the Wayland host waits: every timer's descriptor in one poll, a tick taken once readable.
class PolledTimer {
  public:
    explicit PolledTimer(std::function<void()> tick) : tick_(std::move(tick)) {
        all().push_back(this);
    }
    ~PolledTimer() { std::erase(all(), this); }
    PolledTimer(const PolledTimer&) = delete;
    PolledTimer& operator=(const PolledTimer&) = delete;

    void set_interval(std::uint32_t milliseconds) { period_.set_interval(milliseconds); }
    std::uint32_t interval() const { return period_.interval(); }
    bool ok() const { return period_.ok(); }

    static void wait(int milliseconds) {
        std::vector<pollfd> fds;
        for (PolledTimer* timer : all()) {
            fds.push_back({timer->period_.fd(), POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), milliseconds) <= 0) {
            return;
        }
        const std::vector<PolledTimer*> timers = all();
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents != 0 && timers[i]->period_.take_tick()) {
                timers[i]->tick_();
            }
        }
    }

  private:
    static std::vector<PolledTimer*>& all() {
        static std::vector<PolledTimer*> timers;
        return timers;
    }

    std::function<void()> tick_;
    TimerfdPeriod period_;
};

struct PollLoop {
    using Timer = PolledTimer;
    static constexpr const char* kName = "poll";
    static void poll() { PolledTimer::wait(0); }
    static void wait_a_little() { PolledTimer::wait(10); }
};
using Loops = testing::Types<FltkLoop, PollLoop>;

struct LoopName {
    template <typename Loop>
    static std::string GetName(int) {
        return Loop::kName;
    }
};

template <typename Loop>
class timer : public testing::Test {
  protected:
    using Timer = typename Loop::Timer;

    // Runs the loop for about `span`.
    static void run_loop(std::chrono::milliseconds span) {
        auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            Loop::wait_a_little();
        }
    }
};

TYPED_TEST_SUITE(timer, Loops, LoopName);

TYPED_TEST(timer, interval_zero_gives_no_tick) {
    int ticks = 0;
    typename TestFixture::Timer timer([&] { ++ticks; });
    ASSERT_TRUE(timer.ok());
    timer.set_interval(20);
    timer.set_interval(0);
    TestFixture::run_loop(200ms);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(timer.interval(), 0u);
}

TYPED_TEST(timer, a_late_tick_comes_once_and_the_missed_ones_are_not_made_up) {
    int ticks = 0;
    typename TestFixture::Timer timer([&] { ++ticks; });
    timer.set_interval(20);
    // The event thread is busy for some fifteen intervals.
    std::this_thread::sleep_for(300ms);
    TypeParam::poll();
    TypeParam::poll();
    EXPECT_EQ(ticks, 1);
    TestFixture::run_loop(200ms);
    EXPECT_GT(ticks, 3);
}

TYPED_TEST(timer, a_new_interval_restarts_the_count) {
    int ticks = 0;
    typename TestFixture::Timer timer([&] { ++ticks; });
    timer.set_interval(400);
    std::this_thread::sleep_for(300ms);
    timer.set_interval(400);
    // The old count would tick 100 ms from here, the new one 400 ms.
    TestFixture::run_loop(250ms);
    EXPECT_EQ(ticks, 0);
    TestFixture::run_loop(400ms);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(timer.interval(), 400u);
}

}  // namespace
}  // namespace dialmeter::linux_host
