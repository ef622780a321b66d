#include "platform/sim/virtual_clock.h"

namespace dialmeter::sim {

namespace {

char* digits(char* out, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

}  // namespace

void format_timestamp(VirtualTime t, char* out) {
    LocalDate date = date_of(t);
    LocalTime time = time_of(t);
    out = digits(out, date.year, 4);
    *out++ = '-';
    out = digits(out, date.month, 2);
    *out++ = '-';
    out = digits(out, date.day, 2);
    *out++ = ' ';
    out = digits(out, time.hour, 2);
    *out++ = ':';
    out = digits(out, time.minute, 2);
    *out++ = ':';
    out = digits(out, time.second, 2);
    *out++ = '.';
    digits(out, time.millisecond, 3);
}

std::string timestamp(VirtualTime t) {
    std::string text(kTimestampLength, '\0');
    format_timestamp(t, text.data());
    return text;
}

}  // namespace dialmeter::sim
