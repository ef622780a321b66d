#include "log/event_log.h"

#include "text/codepage.h"

namespace dialmeter {

std::string log_line(std::string_view date_text, std::string_view time_text,
                     std::string_view message) {
    std::string line;
    line.reserve(date_text.size() + time_text.size() + message.size() + 3);
    line += date_text;
    line += ' ';
    line += time_text;
    line += ": ";
    line += message;
    return line;
}

std::string reset_message(std::string_view figure) {
    std::string message = "Обнуление счетчика: ";
    message += figure;
    message += " -> 0";
    return message;
}

std::string log_bytes(std::string_view line) {
    std::string bytes = Cp1251().to_ansi(line);
    bytes += "\r\n";
    return bytes;
}

bool append_log_line(Host& host, std::string_view message) {
    LocalDate date = host.today();
    LocalTime time = host.time_of_day();
    return append_log_line(host, message, date, time);
}

bool append_log_line(Host& host, std::string_view message, const LocalDate& date,
                     const LocalTime& time) {
    std::string line = log_line(host.short_date_text(date), host.long_time_text(time), message);
    return host.append_bytes(program_file(host, "LogFile.log"), log_bytes(line));
}

}  // namespace dialmeter
