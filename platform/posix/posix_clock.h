// The local clock on POSIX systems: the realtime clock in the system's time zone.
//   [X] date and time of day from one reading, with milliseconds
//   [X] the zone of TZ, else the system's; summer time as the zone's rules give it
//   [X] a change of the zone (TZ, /etc/localtime) shows within a minute
//   [ ] a leap second: shows as second 59
#pragma once

#include <cstdint>

#include "text/calendar.h"

namespace dialmeter {

struct LocalReading {
    LocalDate date;
    LocalTime time;
    bool operator==(const LocalReading&) const = default;
};

// Now, in local time.
LocalReading read_local_clock();

// A moment of the realtime clock (seconds and nanoseconds since 1970-01-01 00:00 UTC) in local
// time, in the zone as last looked up (tzset).
LocalReading local_reading(std::int64_t seconds, long nanoseconds);

}  // namespace dialmeter
