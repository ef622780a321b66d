#include "platform/posix/posix_clock.h"

#include <ctime>

namespace dialmeter {
namespace {

// The meter reads the clock several times a second; looking the zone up again (TZ, and a stat
// of /etc/localtime) at each reading would be most of what a tick costs. Once a minute is soon
// enough for a change of the zone.
constexpr time_t kZoneRecheckSeconds = 60;

void refresh_zone() {
    static bool looked_up = false;
    static time_t looked_up_at = 0;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (!looked_up || now.tv_sec - looked_up_at >= kZoneRecheckSeconds) {
        tzset();
        looked_up = true;
        looked_up_at = now.tv_sec;
    }
}

}  // namespace

LocalReading read_local_clock() {
    refresh_zone();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return local_reading(now.tv_sec, now.tv_nsec);
}

LocalReading local_reading(std::int64_t seconds, long nanoseconds) {
    auto moment = static_cast<std::time_t>(seconds);
    std::tm tm{};
    LocalReading reading;
    if (localtime_r(&moment, &tm) == nullptr) {
        return reading;
    }
    reading.date = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
    int second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
    int millisecond = static_cast<int>(nanoseconds / 1'000'000);
    if (millisecond < 0 || millisecond > 999) {
        millisecond = 0;
    }
    reading.time = {tm.tm_hour, tm.tm_min, second, millisecond};
    return reading;
}

}  // namespace dialmeter
