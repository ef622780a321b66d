#include "platform/posix/posix_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace dialmeter {
namespace {

// Runs the test in a given time zone and restores the process's zone after it.
class TimeZone : public ::testing::Test {
  protected:
    void use(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) {
            saved_ = tz;
        }
    }
    void TearDown() override {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    std::optional<std::string> saved_;
};

TEST_F(TimeZone, a_moment_reads_in_the_zone_of_TZ) {
    constexpr std::int64_t k20070703T210507Z = 1183496707;
    use("UTC0");
    EXPECT_EQ(local_reading(k20070703T210507Z, 250'999'999),
              (LocalReading{{2007, 7, 3}, {21, 5, 7, 250}}));
    use("MSK-3");
    EXPECT_EQ(local_reading(k20070703T210507Z, 0), (LocalReading{{2007, 7, 4}, {0, 5, 7, 0}}));
    // Central European summer time, the last Sunday of March to the last of October.
    use("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(local_reading(k20070703T210507Z, 0).time.hour, 23);
    EXPECT_EQ(local_reading(k20070703T210507Z - 180 * 86400, 0).time.hour, 22);
}

TEST_F(TimeZone, now_agrees_with_the_system_clock) {
    use("UTC0");
    // The clock the reading takes: time() reads a coarser one, which can still show the second
    // before for a few milliseconds after it has passed.
    const auto seconds = [] {
        timespec t{};
        clock_gettime(CLOCK_REALTIME, &t);
        return t.tv_sec;
    };
    std::time_t before = seconds();
    LocalReading now = read_local_clock();
    std::time_t after = seconds();
    std::tm tm{};
    gmtime_r(&before, &tm);
    if (before == after) {
        EXPECT_EQ(now.date, (LocalDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday}));
        EXPECT_EQ(now.time.hour, tm.tm_hour);
        EXPECT_EQ(now.time.minute, tm.tm_min);
        EXPECT_EQ(now.time.second, tm.tm_sec);
    }
    EXPECT_GE(now.time.millisecond, 0);
    EXPECT_LE(now.time.millisecond, 999);
}

}  // namespace
}  // namespace dialmeter
