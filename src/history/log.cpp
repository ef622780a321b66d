/*
 * Splits a log's bytes into lines and turns the recognised ones into LogEvents, counting the rest
 * as skipped. Bytes enter through feed(), in blocks cut anywhere; line() then reads the stamp,
 * matches the message and calls the event callback at once. An unfinished line or line ending is
 * carried from block to block in pending_, pending_long_ and after_cr_, and last_time_ carries the
 * time needed at midnight. finish() must follow the last block, or a final line without a line
 * ending is lost. Both read_log functions drive these steps, one over memory and one over a
 * stream.
 */
#include "history/log.h"

#include <array>

#include "history/date_detect.h"
#include "text/escape.h"

namespace dialmeter::history {

namespace {

constexpr Seconds kDay = 86'400;

struct Known {
    std::string text;
    Message message;
};

}  // namespace

// The stamps' forms and the meter's messages, converted once to the log's code page, so that lines
// are compared byte for byte without converting each of them.
struct LogLines::Forms {
    StampForm date;
    StampForm time;
    std::array<Known, 5> known;
    std::string reset_head;
    std::string reset_tail = " -> 0";
    std::string limit_head;
};

LogLines::LogLines(const CodePage& code_page, const StampForm& date, const StampForm& time,
                   std::function<void(LogEvent&&)> event)
    : code_page_(code_page),
      forms_(new Forms{date.in_code_page(code_page),
                       time.in_code_page(code_page),
                       {{
                           {code_page.to_ansi("Запуск приложения"), Message::start},
                           {code_page.to_ansi("Загрузка завершена"), Message::ready},
                           {code_page.to_ansi("Обнаружена связь с сетью"), Message::connected},
                           {code_page.to_ansi("Связь с сетью потерена"), Message::lost},
                           {code_page.to_ansi("Завершение работы"), Message::shutdown},
                       }},
                       code_page.to_ansi("Обнуление счетчика: "),
                       " -> 0",
                       code_page.to_ansi("Превышен лимит: ")}),
      event_(std::move(event)) {}

LogLines::~LogLines() = default;

// A line that lies whole within the bytes is passed on as a view, without a copy; one split
// between calls is gathered in pending_.
void LogLines::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        if (after_cr_) {
            // The LF of a CR LF that the last bytes ended between.
            after_cr_ = false;
            if (bytes.front() == '\n') {
                bytes.remove_prefix(1);
                continue;
            }
        }
        // Lines end at LF, CR LF or a lone CR. (find_first_of would call memchr for each byte.)
        std::size_t end = 0;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') {
            ++end;
        }
        if (end == bytes.size()) {
            end = std::string_view::npos;
        }
        const std::string_view piece = bytes.substr(0, end);
        if (end == std::string_view::npos) {
            // The line goes on in the next bytes: only so much of it is kept.
            if (pending_.size() + piece.size() > LogCounts::kLongestLine) {
                pending_.append(piece.substr(0, LogCounts::kLongestLine - pending_.size()));
                pending_long_ = true;
            } else {
                pending_.append(piece);
            }
            return;
        }
        if (pending_.empty() && !pending_long_) {
            line(piece, piece.size() <= LogCounts::kLongestLine);
        } else {
            if (!pending_long_) {
                // Takes up to one byte more than the limit, which is enough for the size test
                // below to tell a line that is too long from one that just fits.
                pending_.append(piece.substr(0, LogCounts::kLongestLine + 1 - pending_.size()));
            }
            line(pending_, !pending_long_ && pending_.size() <= LogCounts::kLongestLine);
            pending_.clear();
            pending_long_ = false;
        }
        std::size_t skip = 1;
        if (bytes[end] == '\r') {
            // With the CR as the last byte, it is not yet known whether an LF follows. The flag
            // leaves that to the next call; otherwise the LF would count as an empty line of its
            // own.
            if (end + 1 == bytes.size()) {
                after_cr_ = true;
            } else if (bytes[end + 1] == '\n') {
                skip = 2;
            }
        }
        bytes.remove_prefix(end + skip);
    }
}

// Passes on a last line that has no line ending. After a complete line nothing is pending, so no
// empty line is added to the count.
void LogLines::finish() {
    if (!pending_.empty() || pending_long_) {
        line(pending_, !pending_long_);
        pending_.clear();
        pending_long_ = false;
    }
}

// Reads one line into an event or counts it as skipped. The number goes up for skipped lines as
// well, so it is the line's place in the file, from 1.
void LogLines::line(std::string_view text, bool whole) {
    const int number = static_cast<int>(++counts_.lines);
    if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
    }
    const Forms& f = *forms_;
    LogEvent event;
    bool ok = false;
    Stamp stamp;
    if (!whole) {
        // Too long for any line of the meter.
    } else if (std::optional<std::size_t> n = read_stamp(text, f.date, " ", f.time, stamp);
               n && text.compare(*n, 2, ": ") == 0) {
        const std::string_view message = text.substr(*n + 2);
        for (const Known& k : f.known) {
            if (message == k.text) {
                event.message = k.message;
                ok = true;
                break;
            }
        }
        // Strictly longer than head and tail together, so the figure is not empty and the two
        // cannot overlap. "Обнуление счетчика: 12.50 -> 0" gives "12.50".
        if (!ok && message.size() > f.reset_head.size() + f.reset_tail.size() &&
            message.starts_with(f.reset_head) && message.ends_with(f.reset_tail)) {
            const std::string_view figure = message.substr(
                f.reset_head.size(), message.size() - f.reset_head.size() - f.reset_tail.size());
            event.message = Message::reset;
            event.figure = code_page_.from_ansi(figure);
            ok = true;
        }
        if (!ok && message.size() > f.limit_head.size() && message.starts_with(f.limit_head)) {
            event.message = Message::limit;
            event.figure = code_page_.from_ansi(message.substr(f.limit_head.size()));
            ok = true;
        }
        if (ok) {
            event.time = local_seconds(stamp.date, stamp.hour, stamp.minute, stamp.second);
            event.line = number;
            if (have_last_ && stamp.hour == 0 && stamp.minute == 0) {
                // The log's lines never go back in time; a line at 00:00 that lies before
                // the line above it but not a day before took the old day's date.
                if (event.time < last_time_ && event.time + kDay >= last_time_) {
                    event.time += kDay;
                    event.next_day = true;
                }
            }
        }
    }
    if (ok) {
        have_last_ = true;
        // Stored before the event is moved away, and with the shift included: a further 00:00 line
        // that still has the old date is then moved as well. Skipped lines leave it alone.
        last_time_ = event.time;
        event_(std::move(event));
        return;
    }
    ++counts_.skipped;
    counts_.dated_skipped += looks_dated(text) ? 1 : 0;
    if (counts_.first_skipped.size() < LogCounts::kFirstSkipped) {
        // Enough bytes for the characters shown, whatever the code page makes of them.
        std::string shown = cut(code_page_.from_ansi(text.substr(0, LogCounts::kSkippedText + 1)),
                                LogCounts::kSkippedText);
        // Marks a line that was too long, unless the shortened text already ends with the dots.
        if (!whole && !shown.ends_with("...")) {
            shown += "...";
        }
        counts_.first_skipped.push_back({number, std::move(shown)});
    }
}

// Reads a whole log held in memory and keeps all its events. The bytes go in steps of 1 MiB just
// to report progress between them; feed() joins the lines that a step cuts.
LogRead read_log(std::string_view bytes, const CodePage& code_page, const StampForm& date_form,
                 const StampForm& time_form, const std::function<void(double)>& progress) {
    LogRead read;
    LogLines lines(code_page, date_form, time_form,
                   [&](LogEvent&& event) { read.events.push_back(std::move(event)); });
    constexpr std::size_t kStep = 1 << 20;
    for (std::size_t at = 0; at < bytes.size(); at += kStep) {
        lines.feed(bytes.substr(at, kStep));
        if (progress) {
            progress(static_cast<double>(std::min(at + kStep, bytes.size())) /
                     static_cast<double>(bytes.size()));
        }
    }
    lines.finish();
    // After finish(), which may still count a last line. Assigns the LogCounts base alone, so the
    // events already gathered in `read` stay.
    static_cast<LogCounts&>(read) = lines.counts();
    if (progress) {
        progress(1.0);
    }
    return read;
}

// Reads from a stream, handing events on instead of keeping them, so a long log needs little more
// memory than the buffer. `size` is the upper bound: bytes appended to the log during the reading
// are left out.
LogCounts read_log(std::istream& in, std::uint64_t size, const CodePage& code_page,
                   const StampForm& date, const StampForm& time,
                   const std::function<void(LogEvent&&)>& event,
                   const std::function<void(double)>& progress) {
    LogLines lines(code_page, date, time, event);
    constexpr std::size_t kBuffer = 1 << 20;
    std::string buffer(kBuffer, '\0');
    std::uint64_t done = 0;
    std::uint64_t next_progress = 0;
    while (done < size) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBuffer, size - done));
        in.read(buffer.data(), static_cast<std::streamsize>(want));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) {
            break;  // shorter than it was
        }
        lines.feed(std::string_view(buffer.data(), got));
        done += got;
        // Reports after the first block, then once at least another 16 MiB has been read, so that
        // a large log does not call back for each block.
        if (progress && done >= next_progress) {
            progress(static_cast<double>(done) / static_cast<double>(size));
            next_progress = done + (16u << 20);
        }
    }
    lines.finish();
    if (progress) {
        progress(1.0);
    }
    return lines.counts();
}

}  // namespace dialmeter::history
