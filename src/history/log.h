// LogFile.log read back: each line's date and time and which of the meter's six messages it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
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
    limit,  // "Превышен лимит: X": the total reached the tariff's Limit, with the figure X
};

struct LogEvent {
    Seconds time = 0;
    Message message = Message::start;
    int line = 0;        // 1 for the file's first line
    std::string figure;  // reset, limit: X as logged (UTF-8), in the user's decimal separator
    // The line joined the old day's date with the new day's time at midnight; `time` is on
    // the new day.
    bool next_day = false;
};

struct SkippedLine {
    int line = 0;
    std::string text;  // UTF-8, as the line stands, its first kSkippedText characters
};

// What a reading of the log counted: lines, the lines skipped and the first few of them.
struct LogCounts {
    std::size_t lines = 0;
    std::size_t skipped = 0;
    // Skipped lines that look dated (history::looks_dated): in another form, or garbled.
    std::size_t dated_skipped = 0;
    std::vector<SkippedLine> first_skipped;
    static constexpr std::size_t kFirstSkipped = 5;
    // A skipped line is named by this many of its characters at most ("..." after them).
    static constexpr std::size_t kSkippedText = 60;
    // No line of the meter is longer: a longer line is skipped without being held whole.
    static constexpr std::size_t kLongestLine = 1024;
};

// The log's lines one by one, as they come: each line of the meter becomes an event handed to
// `event`, every other line is counted. Lines end at LF, CR LF or a lone CR.
class LogLines {
  public:
    LogLines(const CodePage& code_page, const StampForm& date, const StampForm& time,
             std::function<void(LogEvent&&)> event);
    ~LogLines();
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    // The next bytes of the log; a line may go on in the next call.
    void feed(std::string_view bytes);
    // The log's end: its last line, when it has no line end.
    void finish();
    const LogCounts& counts() const { return counts_; }

  private:
    void line(std::string_view text, bool whole);

    struct Forms;
    const CodePage& code_page_;
    std::unique_ptr<Forms> forms_;
    std::function<void(LogEvent&&)> event_;
    LogCounts counts_;
    std::string pending_;  // the start of a line that the next bytes go on with
    bool pending_long_ = false;
    bool after_cr_ = false;  // the last bytes ended in CR: an LF first is its line end
    bool have_last_ = false;
    Seconds last_time_ = 0;
};

struct LogRead : LogCounts {
    std::vector<LogEvent> events;
};

// Every line of the log's bytes (in the ANSI code page, CR LF, LF or CR ends); the date and time
// forms are UTF-8. `progress` hears the share of bytes read now and then.
LogRead read_log(std::string_view bytes, const CodePage& code_page, const StampForm& date,
                 const StampForm& time, const std::function<void(double)>& progress = {});

// The same, read from `in` up to `size` bytes (the log as it stood when the reading began,
// however long another program goes on appending), each event handed on as it is read.
LogCounts read_log(std::istream& in, std::uint64_t size, const CodePage& code_page,
                   const StampForm& date, const StampForm& time,
                   const std::function<void(LogEvent&&)>& event,
                   const std::function<void(double)>& progress = {});

}  // namespace dialmeter::history
