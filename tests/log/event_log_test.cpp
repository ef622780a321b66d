// The log line and its bytes as LogFile.log holds them.
#include "log/event_log.h"

#include <gtest/gtest.h>

namespace dialmeter {
namespace {

TEST(log_line, date_time_and_message_joined_unchanged) {
    EXPECT_EQ(log_line("03.07.2007", "14:05:09", "Загрузка завершена"),
              "03.07.2007 14:05:09: Загрузка завершена");
    EXPECT_EQ(log_line("", "", ""), " : ");
    EXPECT_EQ(log_line("3/7/2007", "2:05:09 PM", " a: b "), "3/7/2007 2:05:09 PM:  a: b ");
}

TEST(log_bytes, in_windows_1251_ended_by_cr_lf) {
    struct Row {
        const char* line;
        std::string bytes;
    };
    const Row rows[] = {
        {"Завершение работы",
         "\xC7\xE0\xE2\xE5\xF0\xF8\xE5\xED\xE8\xE5\x20\xF0\xE0\xE1\xEE\xF2\xFB\r\n"},
        {"Обнуление счетчика: 1 234,5 -> 0",
         "\xCE\xE1\xED\xF3\xEB\xE5\xED\xE8\xE5 \xF1\xF7\xE5\xF2\xF7\xE8\xEA\xE0: 1 234,5 -> 0\r\n"},
        // What the code page lacks becomes "?".
        {"€ ✓", "\x88 ?\r\n"},
        {"", "\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(log_bytes(row.line), row.bytes);
    }
}

}  // namespace
}  // namespace dialmeter
