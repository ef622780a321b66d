#include "history/log.h"

#include <array>

namespace dialmeter::history {

namespace {

constexpr Seconds kDay = 86'400;

}  // namespace

LogRead read_log(std::string_view bytes, const CodePage& code_page, const StampForm& date_form,
                 const StampForm& time_form, const std::function<void(double)>& progress) {
    const StampForm date = date_form.in_code_page(code_page);
    const StampForm time = time_form.in_code_page(code_page);
    struct Known {
        std::string text;
        Message message;
    };
    const std::array<Known, 5> known = {{
        {code_page.to_ansi("Запуск приложения"), Message::start},
        {code_page.to_ansi("Загрузка завершена"), Message::ready},
        {code_page.to_ansi("Обнаружена связь с сетью"), Message::connected},
        {code_page.to_ansi("Связь с сетью потерена"), Message::lost},
        {code_page.to_ansi("Завершение работы"), Message::shutdown},
    }};
    const std::string reset_head = code_page.to_ansi("Обнуление счетчика: ");
    const std::string reset_tail = " -> 0";

    LogRead read;
    std::size_t at = 0;
    std::size_t next_progress = 0;
    int number = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find('\n', at);
        std::string_view line = bytes.substr(at, end == std::string_view::npos ? end : end - at);
        at = end == std::string_view::npos ? bytes.size() : end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (progress && at >= next_progress) {
            progress(static_cast<double>(at) / static_cast<double>(bytes.size()));
            next_progress = at + (1 << 20);
        }

        LogEvent event;
        bool ok = false;
        Stamp stamp;
        if (std::optional<std::size_t> n = read_stamp(line, date, " ", time, stamp);
            n && line.compare(*n, 2, ": ") == 0) {
            std::string_view message = line.substr(*n + 2);
            for (const Known& k : known) {
                if (message == k.text) {
                    event.message = k.message;
                    ok = true;
                    break;
                }
            }
            if (!ok && message.size() > reset_head.size() + reset_tail.size() &&
                message.starts_with(reset_head) && message.ends_with(reset_tail)) {
                std::string_view figure = message.substr(
                    reset_head.size(), message.size() - reset_head.size() - reset_tail.size());
                event.message = Message::reset;
                event.figure = code_page.from_ansi(figure);
                ok = true;
            }
            if (ok) {
                event.time = local_seconds(stamp.date, stamp.hour, stamp.minute, stamp.second);
                event.line = number;
                if (!read.events.empty() && stamp.hour == 0 && stamp.minute == 0) {
                    Seconds previous = read.events.back().time;
                    // The log's lines never go back in time; a line at 00:00 that lies before
                    // the line above it but not a day before took the old day's date.
                    if (event.time < previous && event.time + kDay >= previous) {
                        event.time += kDay;
                        event.next_day = true;
                    }
                }
            }
        }
        if (ok) {
            read.events.push_back(std::move(event));
        } else {
            ++read.skipped;
            if (read.first_skipped.size() < LogRead::kFirstSkipped) {
                read.first_skipped.push_back({number, code_page.from_ansi(line)});
            }
        }
    }
    read.lines = static_cast<std::size_t>(number);
    if (progress) {
        progress(1.0);
    }
    return read;
}

}  // namespace dialmeter::history
