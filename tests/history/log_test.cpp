// The log read back into runs, sessions and resets: the meter's own lines and the odd cases a
// real log holds (a killed meter, a line at midnight, lines that are not the meter's).
#include <gtest/gtest.h>

#include <sstream>

#include "history/history.h"

namespace dialmeter::history {
namespace {

const Cp1251 kCp1251;

// The file's bytes: the UTF-8 lines in Windows-1251, each ended by CR LF.
std::string log_bytes(std::initializer_list<std::string_view> lines, bool last_end = true) {
    std::string bytes;
    for (std::string_view line : lines) {
        bytes += kCp1251.to_ansi(line) + "\r\n";
    }
    if (!last_end && bytes.size() >= 2) {
        bytes.resize(bytes.size() - 2);
    }
    return bytes;
}

History history_of(const std::string& bytes) {
    return build_history(
        read_log(bytes, kCp1251, StampForm::parse("dd.MM.yyyy"), StampForm::parse("H:mm:ss")));
}

Seconds at(int y, int mo, int d, int h, int mi, int s) {
    return local_seconds({y, mo, d}, h, mi, s);
}

TEST(history_log, the_meters_runs_sessions_and_resets) {
    History h = history_of(log_bytes({
        "03.07.2007 14:05:00: Запуск приложения",
        "03.07.2007 14:05:00: Обнаружена связь с сетью",
        "03.07.2007 14:05:00: Загрузка завершена",
        "03.07.2007 15:00:10: Обнуление счетчика: 30,00279 -> 0",
        "03.07.2007 15:30:00: Связь с сетью потерена",
        "03.07.2007 16:00:00: Обнаружена связь с сетью",
        "03.07.2007 16:10:00: Завершение работы",
    }));
    ASSERT_EQ(h.runs.size(), 1u);
    EXPECT_TRUE(h.runs[0].shutdown_logged);
    ASSERT_EQ(h.sessions.size(), 2u);
    EXPECT_EQ(h.sessions[0].start, at(2007, 7, 3, 14, 5, 0));
    EXPECT_EQ(h.sessions[0].end, at(2007, 7, 3, 15, 30, 0));
    EXPECT_EQ(h.sessions[0].how, SessionEnd::lost);
    EXPECT_EQ(h.sessions[1].how, SessionEnd::shutdown);
    EXPECT_EQ(h.sessions[1].end, at(2007, 7, 3, 16, 10, 0));
    ASSERT_EQ(h.resets.size(), 1u);
    EXPECT_EQ(h.resets[0].figure, "30,00279");
    EXPECT_EQ(h.resets[0].line, 4);
    EXPECT_EQ(h.skipped, 0u);
}

// Where the log's time goes back: each step named by its line; a session whose end comes before
// its start, and the sessions a later line up to the meter's next start is dated before, each
// marked, in the log's order with the resets among them; the others not.
TEST(history_log, a_clock_set_back_is_named_with_the_sessions_it_touches) {
    std::vector<ClockStep> steps;
    std::vector<std::string> order;
    HistoryBuilder builder({
        [&](const history::Run&) { order.push_back("run"); },
        [&](const Session& s) {
            order.push_back("session " + std::to_string(s.line) + "-" + std::to_string(s.end_line) +
                            " " + std::to_string(static_cast<int>(s.clock)));
        },
        [&](const Reset& r) { order.push_back("reset " + std::to_string(r.line)); },
        [&](const ClockStep& step) { steps.push_back(step); },
    });
    const std::string bytes = log_bytes({
        "03.07.2007 10:00:00: Запуск приложения",           // 1
        "03.07.2007 10:00:03: Обнаружена связь с сетью",    // 2
        "03.07.2007 10:20:00: Связь с сетью потерена",      // 3
        "04.07.2007 10:00:03: Обнаружена связь с сетью",    // 4: a day ahead
        "04.07.2007 10:00:10: Обнуление счетчика: 1 -> 0",  // 5
        "04.07.2007 10:00:19: Связь с сетью потерена",      // 6
        "04.07.2007 10:00:20: Завершение работы",           // 7
        "03.07.2007 10:30:00: Запуск приложения",           // 8: put right
        "03.07.2007 10:31:00: Обнаружена связь с сетью",    // 9
        "03.07.2007 09:31:10: Связь с сетью потерена",      // 10: an hour back within
        "03.07.2007 09:40:00: Завершение работы",           // 11
    });
    const LogRead read =
        read_log(bytes, kCp1251, StampForm::parse("dd.MM.yyyy"), StampForm::parse("H:mm:ss"));
    for (const LogEvent& e : read.events) {
        builder.add(e);
    }
    builder.finish();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].line, 8);
    EXPECT_EQ(steps[0].from, at(2007, 7, 4, 10, 0, 20));
    EXPECT_EQ(steps[0].to, at(2007, 7, 3, 10, 30, 0));
    EXPECT_EQ(steps[1].line, 10);
    // 0 none, 1 set back within, 2 set back after.
    const std::vector<std::string> expected = {
        "session 2-3 0", "reset 5", "session 4-6 2", "run", "session 9-10 1", "run",
    };
    EXPECT_EQ(order, expected);
    const History h = build_history(read);
    ASSERT_EQ(h.sessions.size(), 3u);
    EXPECT_EQ(h.sessions[2].end, h.sessions[2].start);
    EXPECT_EQ(h.sessions[2].logged_end, at(2007, 7, 3, 9, 31, 10));
    EXPECT_EQ(h.sessions[1].end - h.sessions[1].start, 16);
}

TEST(history_log, a_killed_run_ends_its_session_unlogged_at_the_last_time_known) {
    History h = history_of(log_bytes({
        "03.07.2007 14:05:00: Запуск приложения", "03.07.2007 14:05:00: Загрузка завершена",
        "03.07.2007 14:06:00: Обнаружена связь с сетью",
        "03.07.2007 14:20:00: Обнуление счетчика: 5 -> 0",
        // killed: the next start comes with no shut-down
        "03.07.2007 18:00:00: Запуск приложения", "03.07.2007 18:00:00: Загрузка завершена",
        "03.07.2007 18:01:00: Обнаружена связь с сетью",
        // and the log ends while the meter is online
    }));
    ASSERT_EQ(h.runs.size(), 2u);
    EXPECT_FALSE(h.runs[0].shutdown_logged);
    EXPECT_EQ(h.runs[0].last, at(2007, 7, 3, 14, 20, 0));
    ASSERT_EQ(h.sessions.size(), 2u);
    EXPECT_EQ(h.sessions[0].how, SessionEnd::unlogged);
    EXPECT_EQ(h.sessions[0].end, at(2007, 7, 3, 14, 20, 0));
    EXPECT_EQ(h.sessions[1].how, SessionEnd::unlogged);
    EXPECT_EQ(h.sessions[1].end, h.sessions[1].start);
}

TEST(history_log, a_line_at_midnight_with_the_old_days_date_belongs_to_the_new_day) {
    History h = history_of(log_bytes({
        "03.07.2007 23:10:00: Запуск приложения",
        "03.07.2007 23:10:01: Обнаружена связь с сетью",
        // the date read at 23:59:59.9, the time at 0:00:00.1
        "03.07.2007 0:00:00: Связь с сетью потерена",
        "04.07.2007 0:00:05: Завершение работы",
    }));
    ASSERT_EQ(h.sessions.size(), 1u);
    EXPECT_EQ(h.sessions[0].end, at(2007, 7, 4, 0, 0, 0));
    EXPECT_EQ(h.sessions[0].end - h.sessions[0].start, 50 * 60 - 1);
    EXPECT_EQ(h.next_day_lines, 1u);
    // A line at 00:00 that does not go back stays on its day.
    History plain = history_of(log_bytes({
        "04.07.2007 0:00:00: Запуск приложения",
        "04.07.2007 0:00:30: Завершение работы",
    }));
    EXPECT_EQ(plain.next_day_lines, 0u);
    EXPECT_EQ(plain.runs[0].start, at(2007, 7, 4, 0, 0, 0));
}

TEST(history_log, lines_that_do_not_parse_are_skipped_and_counted_with_their_numbers) {
    std::string bytes = log_bytes(
        {
            "03.07.2007 14:05:00: Запуск приложения",
            "2007-07-03 14:06:00: Обнаружена связь с сетью",  // another date form
            "just some text",                                 // foreign
            "03.07.2007 14:07:00: Something else",            // not a message of the meter
            "", "03.07.2007 14:10:00: Завершение работы",
            "03.07.2007 14:11:00: Запуск прил",  // torn, with no line end
        },
        false);
    LogRead read =
        read_log(bytes, kCp1251, StampForm::parse("dd.MM.yyyy"), StampForm::parse("H:mm:ss"));
    EXPECT_EQ(read.lines, 7u);
    EXPECT_EQ(read.skipped, 5u);
    ASSERT_EQ(read.first_skipped.size(), 5u);
    EXPECT_EQ(read.first_skipped[0].line, 2);
    EXPECT_EQ(read.first_skipped[0].text, "2007-07-03 14:06:00: Обнаружена связь с сетью");
    EXPECT_EQ(read.first_skipped[4].line, 7);
    EXPECT_EQ(read.events.size(), 2u);
}

TEST(history_log, lines_before_the_first_start_make_a_run_of_their_own) {
    History h = history_of(log_bytes({
        "03.07.2007 14:06:00: Связь с сетью потерена",
        "03.07.2007 14:07:00: Завершение работы",
        "03.07.2007 15:00:00: Запуск приложения",
    }));
    ASSERT_EQ(h.runs.size(), 2u);
    EXPECT_FALSE(h.runs[0].start_logged);
    EXPECT_TRUE(h.runs[1].start_logged);
    EXPECT_TRUE(h.sessions.empty());
}

TEST(history_log, lf_line_ends_and_an_empty_log) {
    History h = history_of(
        "03.07.2007 14:05:00: \xc7\xe0\xef\xf3\xf1\xea \xef\xf0\xe8\xeb\xee"
        "\xe6\xe5\xed\xe8\xff\n");
    EXPECT_EQ(h.runs.size(), 1u);
    EXPECT_EQ(h.skipped, 0u);
    History empty = history_of("");
    EXPECT_TRUE(empty.runs.empty());
    EXPECT_EQ(empty.lines, 0u);
}

// The report reads the log in pieces of whatever size: a line split between two pieces, and a
// line of megabytes, read as they would be whole; the log as it stood at the start, however
// long another program goes on appending.
TEST(history_log, read_in_pieces_up_to_the_size_it_had) {
    const std::string bytes = log_bytes({"03.07.2007 14:05:00: Запуск приложения"}) +
                              std::string(5 << 20, 'x') + "\r\n" +
                              log_bytes({"03.07.2007 14:06:00: Обнаружена связь с сетью",
                                         "03.07.2007 14:07:00: Связь с сетью потерена"});
    const StampForm date = StampForm::parse("dd.MM.yyyy");
    const StampForm time = StampForm::parse("H:mm:ss");
    const LogRead whole = read_log(bytes, kCp1251, date, time);
    ASSERT_EQ(whole.events.size(), 3u);
    ASSERT_EQ(whole.first_skipped.size(), 1u);
    EXPECT_EQ(whole.first_skipped[0].line, 2);
    EXPECT_EQ(whole.first_skipped[0].text, std::string(LogCounts::kSkippedText, 'x') + "...");
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        std::vector<Message> messages;
        LogLines lines(kCp1251, date, time, [&](LogEvent&& e) { messages.push_back(e.message); });
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            lines.feed(std::string_view(bytes).substr(at, piece));
        }
        lines.finish();
        EXPECT_EQ(messages,
                  (std::vector<Message>{Message::start, Message::connected, Message::lost}))
            << piece;
        EXPECT_EQ(lines.counts().lines, whole.lines);
        EXPECT_EQ(lines.counts().first_skipped[0].text, whole.first_skipped[0].text);
    }
    // The bytes appended after the size were not there when the reading began.
    std::istringstream growing(bytes + log_bytes({"03.07.2007 14:08:00: Завершение работы"}));
    std::size_t events = 0;
    const LogCounts counts =
        read_log(growing, bytes.size(), kCp1251, date, time, [&](LogEvent&&) { ++events; });
    EXPECT_EQ(events, 3u);
    EXPECT_EQ(counts.lines, 4u);
}

}  // namespace
}  // namespace dialmeter::history
