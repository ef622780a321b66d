#include "apps/dialmeter-sim/scenario.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>

#include "text/translation.h"

namespace dialmeter::sim {

namespace {

std::vector<std::string_view> words_of(std::string_view line) {
    if (std::size_t hash = line.find('#'); hash != std::string_view::npos) {
        line = line.substr(0, hash);
    }
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
            ++i;
        }
        std::size_t begin = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
            ++i;
        }
        if (i > begin) {
            words.push_back(line.substr(begin, i - begin));
        }
    }
    return words;
}

// A field of exactly `width` decimal digits.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t width) {
    if (at + width > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::optional<LocalDate> parse_date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    auto year = digits(text, 0, 4);
    auto month = digits(text, 5, 2);
    auto day = digits(text, 8, 2);
    if (!year || !month || !day) {
        return std::nullopt;
    }
    LocalDate date{*year, *month, *day};
    if (!valid_date(date)) {
        return std::nullopt;
    }
    return date;
}

std::optional<LocalTime> parse_time(std::string_view text) {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') {
        return std::nullopt;
    }
    auto hour = digits(text, 0, 2);
    auto minute = digits(text, 3, 2);
    auto second = digits(text, 6, 2);
    if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    return LocalTime{*hour, *minute, *second, 0};
}

// Decimal seconds, such as 7200 or 0.5, as whole milliseconds; nullopt for anything else,
// a finer fraction, or more than the clock can hold.
std::optional<Milliseconds> parse_seconds(std::string_view text) {
    std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if ((whole.empty() && fraction.empty()) || whole.size() > 12 ||
        (point != std::string_view::npos && fraction.empty())) {
        return std::nullopt;
    }
    auto all_digits = [](std::string_view s) {
        return s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!all_digits(whole) || !all_digits(fraction)) {
        return std::nullopt;
    }
    Milliseconds ms = 0;
    for (char c : whole) {
        ms = ms * 10 + (c - '0');
    }
    for (std::size_t i = 0; i < fraction.size(); ++i) {
        int digit = fraction[i] - '0';
        if (i < 3) {
            ms = ms * 10 + digit;
        } else if (digit != 0) {
            return std::nullopt;
        }
    }
    for (std::size_t i = fraction.size(); i < 3; ++i) {
        ms *= 10;
    }
    return ms;
}

// A date and a time as the start and clock commands take them.
VirtualTime date_and_time(const std::vector<std::string_view>& words, std::string_view name,
                          const std::function<ScenarioError::Line(const std::string&)>& fail) {
    if (words.size() != 3) {
        throw fail(trf("%s takes a date and a time: %s YYYY-MM-DD HH:MM:SS", name, name));
    }
    auto date = parse_date(words[1]);
    if (!date) {
        throw fail(trf("not a date of the years 0001 to 9999 as YYYY-MM-DD: \"%s\"", words[1]));
    }
    auto time = parse_time(words[2]);
    if (!time) {
        throw fail(trf("not a time of day as HH:MM:SS: \"%s\"", words[2]));
    }
    return virtual_time(*date, *time);
}

}  // namespace

std::vector<Command> parse_scenario(std::string_view text) {
    std::vector<Command> commands;
    std::vector<ScenarioError::Line> errors;
    int line_number = 0;
    bool started = false;
    int closed_at = 0;
    // The timers' time and the local clock's, for the runs past the clock's last year.
    VirtualTime clock = 0;
    VirtualTime local = 0;
    while (!text.empty()) {
        ++line_number;
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);

        std::vector<std::string_view> words = words_of(line);
        if (words.empty()) {
            continue;
        }
        auto fail = [&](const std::string& message) -> ScenarioError::Line {
            return ScenarioError::Line{line_number, message};
        };
        try {
            std::string_view name = words[0];
            if (closed_at != 0) {
                throw fail(trf("nothing may follow close (line %s)", closed_at));
            }
            Command command;
            command.kind = Command::start;
            command.line = line_number;
            if (name == "connections") {
                command.kind = Command::connections;
                for (std::size_t i = 1; i < words.size(); ++i) {
                    if (words[i] == "connected") {
                        command.dialup.push_back(Dialup::connected);
                    } else if (words[i] == "dialling") {
                        command.dialup.push_back(Dialup::dialling);
                    } else {
                        throw fail(
                            trf("a connection is connected or dialling, not \"%s\"", words[i]));
                    }
                }
            } else if (name == "start") {
                if (started) {
                    throw fail(tr("start given twice"));
                }
                command.start_time = date_and_time(words, name, fail);
                clock = command.start_time;
                local = clock;
                started = true;
            } else if (name == "run" || name == "dblclick" || name == "close" || name == "clock") {
                if (!started) {
                    throw fail(trf("%s before start: only connections may stand before it", name));
                }
                if (name == "run") {
                    command.kind = Command::run;
                    if (words.size() != 2) {
                        throw fail(tr("run takes one number of seconds, such as 0.5 or 7200"));
                    }
                    auto ms = parse_seconds(words[1]);
                    if (!ms) {
                        throw fail(
                            trf("not a number of seconds with at most three decimals: \"%s\"",
                                words[1]));
                    }
                    if (*ms > kLatest - std::max(clock, local)) {
                        throw fail(tr("the run goes past 9999-12-31 23:59:59.999"));
                    }
                    command.duration = *ms;
                    clock += *ms;
                    local += *ms;
                } else if (name == "clock") {
                    command.kind = Command::clock;
                    command.start_time = date_and_time(words, name, fail);
                    local = command.start_time;
                } else if (name == "dblclick") {
                    command.kind = Command::dblclick;
                    if (words.size() != 2 || (words[1] != "yes" && words[1] != "no")) {
                        throw fail(
                            tr("dblclick takes the answer to the question: dblclick yes, dblclick "
                               "no"));
                    }
                    command.answer = words[1] == "yes" ? vbYes : vbNo;
                } else {
                    command.kind = Command::close;
                    if (words.size() != 1) {
                        throw fail(tr("close takes nothing after it"));
                    }
                    closed_at = line_number;
                }
            } else {
                throw fail(
                    trf("unknown command \"%s\" (start, connections, run, clock, dblclick, close)",
                        name));
            }
            commands.push_back(std::move(command));
        } catch (const ScenarioError::Line& error) {
            errors.push_back(error);
        }
    }
    if (!started) {
        errors.push_back({line_number, tr("the scenario has no start line")});
    }
    if (!errors.empty()) {
        throw ScenarioError(std::move(errors));
    }
    return commands;
}

}  // namespace dialmeter::sim
