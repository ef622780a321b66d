#include "platform/win32/win32_locale.h"

#include <windows.h>

#include <utility>

#include "platform/win32/win32_text.h"

namespace dialmeter::win32 {
namespace {

std::wstring locale_info(LCTYPE type) {
    wchar_t buffer[128];
    int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 128);
    if (n <= 0) {
        return {};
    }
    return std::wstring(buffer, static_cast<std::size_t>(n - 1));
}

SYSTEMTIME system_time(const LocalDate& date, const LocalTime& time) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(date.year);
    st.wMonth = static_cast<WORD>(date.month);
    st.wDay = static_cast<WORD>(date.day);
    st.wDayOfWeek = static_cast<WORD>(weekday(date) % 7);  // Sunday 0
    st.wHour = static_cast<WORD>(time.hour);
    st.wMinute = static_cast<WORD>(time.minute);
    st.wSecond = static_cast<WORD>(time.second);
    st.wMilliseconds = static_cast<WORD>(time.millisecond);
    return st;
}

}  // namespace

void apply_grouping(std::string_view grouping, NumberSettings& settings) {
    settings.group_sizes.clear();
    settings.repeat_last = false;
    std::size_t start = 0;
    while (start <= grouping.size()) {
        std::size_t end = grouping.find(';', start);
        if (end == std::string_view::npos) {
            end = grouping.size();
        }
        std::string_view field = grouping.substr(start, end - start);
        int size = 0;
        for (char c : field) {
            if (c >= '0' && c <= '9' && size < 100) {
                size = size * 10 + (c - '0');
            }
        }
        bool last = end == grouping.size();
        if (size == 0) {
            // A 0 ends the list: it repeats the size before it, if any.
            settings.repeat_last = !settings.group_sizes.empty();
            return;
        }
        settings.group_sizes.push_back(size);
        if (last) {
            return;
        }
        start = end + 1;
    }
}

NumberSettings user_number_settings() {
    NumberSettings settings;
    std::string decimal = narrow(locale_info(LOCALE_SDECIMAL));
    settings.decimal_separator = decimal.empty() ? std::string(1, '.') : std::move(decimal);
    settings.group_separator = narrow(locale_info(LOCALE_STHOUSAND));
    apply_grouping(narrow(locale_info(LOCALE_SGROUPING)), settings);
    std::wstring negative = locale_info(LOCALE_INEGNUMBER);
    settings.negative_form = 1;
    if (negative.size() == 1 && negative[0] >= L'0' && negative[0] <= L'4') {
        settings.negative_form = negative[0] - L'0';
    }
    return settings;
}

std::string short_date_text(const LocalDate& date) {
    SYSTEMTIME st = system_time(date, {});
    wchar_t buffer[128];
    int n = GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buffer, 128);
    return n > 0 ? narrow(std::wstring_view(buffer, static_cast<std::size_t>(n - 1))) : "";
}

std::string long_time_text(const LocalTime& time) {
    SYSTEMTIME st = system_time({2000, 1, 1}, time);
    wchar_t buffer[128];
    int n = GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, buffer, 128);
    return n > 0 ? narrow(std::wstring_view(buffer, static_cast<std::size_t>(n - 1))) : "";
}

}  // namespace dialmeter::win32
