#include "posix_clock.h"

#include <ctime>

namespace dialmeter {

LocalReading read_local_clock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return local_reading(now.tv_sec, now.tv_nsec);
}

LocalReading local_reading(std::int64_t seconds, long nanoseconds) {
    // localtime_r need not look at TZ again by itself.
    tzset();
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
