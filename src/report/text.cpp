#include <cstdio>
#include <vector>

#include "report/report.h"
#include "settings/numbers.h"

namespace dialmeter::report {

namespace {

std::string grouped(std::string digits, const NumberSettings& settings) {
    if (settings.group_sizes.empty() || settings.group_separator.empty()) {
        return digits;
    }
    std::vector<std::string> groups;
    std::size_t end = digits.size();
    std::size_t g = 0;
    while (end > 0) {
        int size = g < settings.group_sizes.size()
                       ? settings.group_sizes[g]
                       : (settings.repeat_last ? settings.group_sizes.back() : 0);
        if (size <= 0 || static_cast<std::size_t>(size) >= end) {
            groups.push_back(digits.substr(0, end));
            break;
        }
        groups.push_back(digits.substr(end - size, size));
        end -= size;
        ++g;
    }
    std::string text;
    for (std::size_t i = groups.size(); i-- > 0;) {
        text += groups[i];
        if (i > 0) {
            text += settings.group_separator;
        }
    }
    return text;
}

// Bytes beyond the first of a UTF-8 character do not take a column.
std::size_t columns(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text) {
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

// A table laid out in columns; numbers right-aligned.
class Grid {
  public:
    explicit Grid(std::vector<std::string> head, std::string right) : right_(std::move(right)) {
        rows_.push_back(std::move(head));
    }
    void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
    void rule() { rules_.push_back(rows_.size()); }
    void write(std::ostream& out) const {
        std::vector<std::size_t> width;
        for (const auto& row : rows_) {
            width.resize(std::max(width.size(), row.size()));
            for (std::size_t c = 0; c < row.size(); ++c) {
                width[c] = std::max(width[c], columns(row[c]));
            }
        }
        std::size_t total = 0;
        for (std::size_t w : width) {
            total += w + 2;
        }
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            for (std::size_t at : rules_) {
                if (at == r) {
                    out << std::string(total - 2, '-') << '\n';
                }
            }
            std::string line;
            const auto& row = rows_[r];
            for (std::size_t c = 0; c < row.size(); ++c) {
                std::string pad(width[c] - columns(row[c]), ' ');
                bool right = c < right_.size() && right_[c] == 'r';
                if (c > 0) {
                    line += "  ";
                }
                line += right ? pad + row[c] : row[c] + (c + 1 < row.size() ? pad : "");
            }
            while (!line.empty() && line.back() == ' ') {
                line.pop_back();
            }
            out << line << '\n';
            if (r == 0) {
                out << std::string(total - 2, '-') << '\n';
            }
        }
    }

  private:
    std::vector<std::vector<std::string>> rows_;
    std::vector<std::size_t> rules_;
    std::string right_;
};

std::string count_text(std::size_t n) {
    return std::to_string(n);
}

std::string month_text(int year, int month) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d", year, month);
    return text;
}

}  // namespace

std::string money_text(std::int64_t cents, const NumberSettings& settings) {
    bool negative = cents < 0;
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    char fraction[4];
    std::snprintf(fraction, sizeof fraction, "%02u", static_cast<unsigned>(magnitude % 100));
    std::string text =
        grouped(std::to_string(magnitude / 100), settings) + settings.decimal_separator + fraction;
    return negative ? "-" + text : text;
}

std::string money_plain(std::int64_t cents) {
    return money_text(cents, NumberSettings::invariant());
}

std::string duration_text(history::Seconds seconds) {
    bool negative = seconds < 0;
    if (negative) {
        seconds = -seconds;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld:%02d:%02d", negative ? "-" : "",
                  static_cast<long long>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                  static_cast<int>(seconds % 60));
    return text;
}

std::string date_text(const LocalDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

std::string time_text(history::Seconds t, char between) {
    LocalDate date = history::date_of(t);
    history::Seconds in_day = t - days_from_civil(date) * 86'400;
    char text[40];
    std::snprintf(text, sizeof text, "%s%c%02d:%02d:%02d", date_text(date).c_str(), between,
                  static_cast<int>(in_day / 3600), static_cast<int>(in_day / 60 % 60),
                  static_cast<int>(in_day % 60));
    return text;
}

std::string_view weekday_name(int weekday0) {
    static constexpr std::string_view kNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    return kNames[weekday0 % 7];
}

std::string_view how_text(history::SessionEnd how) {
    switch (how) {
        case history::SessionEnd::lost:
            return "lost";
        case history::SessionEnd::shutdown:
            return "shut-down";
        case history::SessionEnd::unlogged:
            return "unlogged";
    }
    return "?";
}

std::string_view decided_text(history::Decided decided) {
    switch (decided) {
        case history::Decided::next_figure:
            return "the next figure agrees";
        case history::Decided::final_summa:
            return "the final Summa agrees";
        case history::Decided::both_agree:
            return "nothing tells Yes and No apart";
        case history::Decided::neither:
            return "neither answer agrees; the closer taken";
        case history::Decided::nothing:
            return "no later figure tells";
    }
    return "?";
}

void write_text(std::ostream& out, const history::Summary& s, const Tables& tables,
                const Sources& sources, const NumberSettings& settings) {
    if (s.lines == 0 ||
        (s.log_first == 0 && s.log_last == 0 && s.sessions.empty() && s.skipped == s.lines)) {
        out << sources.log << ": no dated line of the meter\n";
    } else {
        out << sources.log << ": " << time_text(s.log_first) << " to " << time_text(s.log_last)
            << ", " << s.lines << " lines";
        if (s.skipped > 0) {
            out << " (" << s.skipped << " skipped)";
        }
        out << "\n";
        if (s.empty) {
            out << "Reported: nothing, the days asked for lie outside the log\n";
        } else if (s.from != s.log_first || s.to != s.log_last) {
            out << "Reported: " << time_text(s.from) << " to " << time_text(s.to) << "\n";
        }
    }
    out << "Tariff: " << sources.tariff;
    if (sources.missing_rates > 0) {
        out << " (" << sources.missing_rates
            << " of its 168 rates missing: those hours cost nothing)";
    }
    out << "\n";
    out << s.totals.sessions << " sessions in " << s.runs << " runs, "
        << duration_text(s.totals.online) << " online, cost "
        << money_text(s.totals.cents, settings) << "\n";
    if (s.unlogged_ends > 0) {
        out << s.unlogged_ends << (s.unlogged_ends == 1 ? " session has" : " sessions have")
            << " no logged end (the meter ended unlogged): counted to the last time known\n";
    }
    if (s.next_day_lines > 0) {
        out << s.next_day_lines
            << " lines written at midnight with the old day's date are taken on the new day\n";
    }
    if (!s.exact) {
        out << "Some rates have more binary places than the sums carry: their costs are exact to "
               "about 10^-12 of a cent per hour\n";
    }

    if (tables.months) {
        out << "\n";
        Grid grid({"Month", "Online", "Sessions", "Cost", ""}, "lrrrl");
        for (const history::MonthRow& m : s.months) {
            std::string note;
            if (m.projected_cents) {
                note = "projected " + money_text(*m.projected_cents, settings) + " (" +
                       std::to_string(m.days_so_far) + " of " + std::to_string(m.days_in_month) +
                       " days)";
            }
            grid.add({month_text(m.year, m.month), duration_text(m.totals.online),
                      count_text(m.totals.sessions), money_text(m.totals.cents, settings), note});
        }
        grid.rule();
        grid.add({"Total", duration_text(s.totals.online), count_text(s.totals.sessions),
                  money_text(s.totals.cents, settings), ""});
        grid.write(out);
    }
    if (tables.days) {
        out << "\n";
        std::size_t first = 0;
        if (tables.last_days > 0 && s.days.size() > tables.last_days) {
            first = s.days.size() - tables.last_days;
            out << "The last " << tables.last_days << " days online:\n";
        }
        Grid grid({"Day", "", "Online", "Sessions", "Cost"}, "llrrr");
        for (std::size_t i = first; i < s.days.size(); ++i) {
            const history::DayRow& d = s.days[i];
            grid.add({date_text(d.date), std::string(weekday_name(weekday(d.date) - 1)),
                      duration_text(d.totals.online), count_text(d.totals.sessions),
                      money_text(d.totals.cents, settings)});
        }
        grid.write(out);
    }
    if (tables.sessions) {
        out << "\n";
        Grid grid({"Start", "End", "Duration", "Cost", "Ended"}, "llrrl");
        for (const history::Session& session : s.sessions) {
            grid.add({time_text(session.start), time_text(session.end),
                      duration_text(session.end - session.start),
                      money_text(session.cents, settings), std::string(how_text(session.how))});
        }
        grid.write(out);
    }
    if (tables.resets) {
        out << "\n";
        if (s.resets.empty()) {
            out << "No resets in the span.\n";
        } else {
            Grid grid({"Reset", "Figure logged"}, "lr");
            for (const history::Reset& r : s.resets) {
                grid.add({time_text(r.time), r.figure});
            }
            grid.write(out);
        }
    }
}

void write_replay_text(std::ostream& out, const history::ReplayResult& replay,
                       const history::Summary&, const NumberSettings& settings) {
    out << "\nReplay by the meter's own core, IntervalReDraw " << replay.interval_redraw
        << " ms, IntervalInet " << replay.interval_inet << " ms, from a start total of "
        << seven_digits(replay.start_total, settings)
        << (replay.start_total_given ? " (--start-total)" : " (none given: --start-total sets it)")
        << "\n";
    if (!replay.resets.empty()) {
        Grid grid({"Reset", "Meter logged", "Replay", "", "At the tariff", "Answer"}, "lrrlrl");
        for (std::size_t i = 0; i < replay.resets.size(); ++i) {
            const history::ResetReplay& r = replay.resets[i];
            std::string answer = std::string(r.yes ? "Yes" : "No") + " (" +
                                 std::string(decided_text(r.decided)) + ")";
            grid.add({time_text(r.time), r.logged, seven_digits(r.replayed, settings),
                      r.agrees ? "=" : (r.clicked ? "differs" : "differs (window hidden)"),
                      money_text(r.tariff_cents, settings), answer});
        }
        grid.write(out);
    }
    out << "End: the replay's total " << seven_digits(replay.final_total, settings) << " (Summa "
        << replay.final_summa << "); ";
    if (replay.logged_summa) {
        out << "Data.ini's Summa " << *replay.logged_summa
            << (replay.summa_agrees ? ": the same" : ": differs");
    } else {
        out << "no Summa in Data.ini to compare with";
    }
    out << "; at the tariff " << money_text(replay.tariff_cents, settings) << "\n";
    if (replay.unlogged_runs > 0) {
        out << replay.unlogged_runs << (replay.unlogged_runs == 1 ? " run ended" : " runs ended")
            << " with no shut-down line: what the meter stored after its last line, and so the "
               "total the next start loaded, is not in the log\n";
    }
}

}  // namespace dialmeter::report
