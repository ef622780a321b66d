// The event log: one dated line per event, appended to LogFile.log beside the program. The file
// is opened, written and closed for each line, so nothing holds it between events. The line's
// bytes are made here; the host only appends them. The log is Windows-1251 on every system and
// under every ANSI code page: the one code page that holds its Russian lines (under code page
// 1252 each of them would be "?"), and the one dialmeter-report reads it in.
#pragma once

#include <string>
#include <string_view>

#include "host/host.h"

namespace dialmeter {

// A line as it stands in the file, without its line end: the date text, " ", the time text,
// ": ", the message unchanged.
std::string log_line(std::string_view date_text, std::string_view time_text,
                     std::string_view message);

// The message of a reset: "Обнуление счетчика: 30 -> 0", the total before it in FormatSingle's
// text form (`figure`).
std::string reset_message(std::string_view figure);

// The line as the file holds it: in Windows-1251, ended by CR LF.
std::string log_bytes(std::string_view line);

// Appends the message as one line dated by the host's clock in the user's short date and long
// time forms. The date is read before the time, so a line written at the turn of midnight can
// join the old day's date with the new day's time. False when the file could not be written.
bool append_log_line(Host& host, std::string_view message);
// The same dated by a reading of the clock taken before: when the event happened, however long
// what came between it and its line took.
bool append_log_line(Host& host, std::string_view message, const LocalDate& date,
                     const LocalTime& time);

}  // namespace dialmeter
