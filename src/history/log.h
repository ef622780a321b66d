// LogFile.log read back: each line's date and time and which of the meter's six messages it is.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "history/date_form.h"
#include "text/codepage.h"

namespace dialmeter::history {

enum class Message {
    start,      // "Запуск приложения": the program starts
    ready,      // "Загрузка завершена": start-up is over
    connected,  // "Обнаружена связь с сетью": a session begins
    lost,       // "Связь с сетью потерена": the session ends
    reset,      // "Обнуление счетчика: X -> 0": a double-click, with the figure X
    shutdown,   // "Завершение работы": the program ends
};

struct LogEvent {
    Seconds time = 0;
    Message message = Message::start;
    int line = 0;        // 1 for the file's first line
    std::string figure;  // reset: X as logged (UTF-8), in the user's decimal separator
    // The line joined the old day's date with the new day's time at midnight; `time` is on
    // the new day.
    bool next_day = false;
};

struct SkippedLine {
    int line = 0;
    std::string text;  // UTF-8, as the line stands
};

struct LogRead {
    std::vector<LogEvent> events;
    std::size_t lines = 0;
    std::size_t skipped = 0;
    // The first few skipped lines, for the messages.
    std::vector<SkippedLine> first_skipped;
    static constexpr std::size_t kFirstSkipped = 5;
};

// Every line of the log's bytes (in the ANSI code page, CR LF or LF ends); the date and time
// forms are UTF-8. `progress` hears the share of bytes read now and then.
LogRead read_log(std::string_view bytes, const CodePage& code_page, const StampForm& date,
                 const StampForm& time, const std::function<void(double)>& progress = {});

}  // namespace dialmeter::history
