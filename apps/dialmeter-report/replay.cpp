#include "apps/dialmeter-report/replay.h"

#include <cmath>

#include "core/form.h"
#include "platform/sim/sim_host.h"
#include "settings/ini_access.h"
#include "settings/numbers.h"
#include "settings/profile.h"
#include "settings/stored_total.h"

namespace dialmeter::sim {

namespace {

using history::History;
using history::LogEvent;
using history::Message;
using history::Run;

constexpr Milliseconds kSecond = 1000;

// A logged figure in the user's decimal separator, whatever it was: the seven-digit form with
// "." or ",", or a separator of several bytes.
std::optional<double> read_figure(const std::string& text) {
    for (const char* separator : {".", ","}) {
        NumberSettings settings = NumberSettings::invariant();
        settings.decimal_separator = separator;
        if (auto value = parse_user_number(text, settings)) {
            return value;
        }
    }
    // Any other separator: the one non-digit run between the digits.
    std::size_t begin = text.find_first_not_of("-0123456789");
    if (begin != std::string::npos) {
        std::size_t end = text.find_first_of("0123456789E", begin);
        NumberSettings settings = NumberSettings::invariant();
        settings.decimal_separator = text.substr(begin, end - begin);
        if (auto value = parse_user_number(text, settings)) {
            return value;
        }
    }
    return std::nullopt;
}

bool same_figure(double a, double b) {
    return seven_digits(a, NumberSettings::invariant()) ==
           seven_digits(b, NumberSettings::invariant());
}

// What the log leaves open before a figure: how far below and above the replay's Total the
// meter's could lie at event `upto` (a reset's double-click, or the log's end), counted from
// event `from` (the last reset answered Yes, or the log's start). Each moment the log gives
// only to its second (a connection found or lost, a shut-down, the double-click itself) holds
// a second's ticks either way; a Yes answered after the question stood a while lost the ticks
// until the next logged line, which the replay, answering at once, still counts.
struct Open {
    double below = 0;
    double above = 0;
    std::size_t moments = 0;
    std::int64_t question_ticks = 0;
};
Open left_open(const History& history, const history::Tariff& tariff,
               std::optional<std::size_t> from, std::size_t upto, bool upto_is_click) {
    Open open;
    const std::int32_t interval = tariff.interval_redraw;
    if (interval <= 0) {
        return open;
    }
    const double ticks_a_second = std::ceil(1000.0 / interval);
    // One tick's charge as the core adds it at that hour's rate.
    auto tick = [&](history::Seconds t) {
        const float rate = tariff.rates[static_cast<std::size_t>(history::slot_of(t))];
        return std::fabs(static_cast<double>(rate) / 60 / 60 / 1000 / 100 * interval);
    };
    bool online = false;
    for (std::size_t i = 0; i <= upto && i < history.events.size(); ++i) {
        const LogEvent& e = history.events[i];
        const bool counted = !from || i > *from;
        const double second = ticks_a_second * tick(e.time);
        switch (e.message) {
            case Message::start:
                online = false;
                break;
            case Message::connected:
                if (counted && !online) {
                    open.below += second;
                    open.above += second;
                    ++open.moments;
                }
                online = true;
                break;
            case Message::lost:
            case Message::shutdown:
                if (counted && online) {
                    open.below += second;
                    open.above += second;
                    ++open.moments;
                }
                online = false;
                break;
            case Message::reset:
                if (from && i == *from && online) {
                    // Answered at most by the next logged line, or a second after the click.
                    const history::Seconds next =
                        i + 1 < history.events.size() ? history.events[i + 1].time : e.time;
                    const double lost = std::ceil(
                        (static_cast<double>(std::max<history::Seconds>(next - e.time, 0)) + 1) *
                        1000.0 / interval);
                    open.below += lost * tick(e.time);
                    open.question_ticks += static_cast<std::int64_t>(lost);
                }
                if (i == upto && upto_is_click && online) {
                    open.below += second;
                    open.above += second;
                    ++open.moments;
                }
                break;
            default:
                break;
        }
    }
    return open;
}

// The logged value within [replayed - below, replayed + above], the print's own rounding
// allowed.
bool within(double logged, double replayed, const Open& open) {
    const double slack = std::max(std::fabs(logged), std::fabs(replayed)) * 1e-6;
    return logged >= replayed - open.below - slack && logged <= replayed + open.above + slack;
}

class Driver {
  public:
    Driver(const History& history, const ReplayOptions& options)
        : history_(history),
          options_(options),
          data_ini_(options.folder + "/Data.ini"),
          summa_at_start_(history.runs.size()),
          answers_(history.resets.size(), true),
          observed_(history.resets.size()),
          clicked_(history.resets.size(), true),
          start_offset_(history.runs.size(), 0),
          answer_delay_(history.resets.size(), 0) {}

    const std::string& data_ini() const { return data_ini_; }

    std::optional<std::string> summa() {
        std::string text = read_ini(profile::kernel32(), code_page_, data_ini_, "General", "Summa");
        if (text == kNoKey) {
            return std::nullopt;
        }
        return text;
    }

    void set_summa(const std::optional<std::string>& text) {
        // A Data.ini without "Summa" cannot be given one back; an empty text never is stored.
        write_ini(profile::kernel32(), code_page_, data_ini_, "General", "Summa",
                  text.value_or("0"));
    }

    // Replays the runs from `first` on, from the "Summa" kept for its start; stops before the
    // double-click of reset `stop` when given (its Total observed), or before run `stop_run`,
    // else after the last run. The "Summa" before each run is kept.
    void replay_from(std::size_t first, std::optional<std::size_t> stop,
                     std::size_t stop_run = SIZE_MAX) {
        set_summa(summa_at_start_[first]);
        for (std::size_t r = first; r < history_.runs.size(); ++r) {
            summa_at_start_[r] = summa();
            if (r == stop_run || replay_run(r, stop)) {
                return;
            }
            ++runs_done_;
            if (options_.progress && runs_done_ % 16 == 0) {
                options_.progress(std::min(
                    0.99, static_cast<double>(runs_done_) / static_cast<double>(runs_expected_)));
            }
        }
        final_total_ = last_total_;
    }

    void expect_runs(std::size_t n) { runs_expected_ = std::max<std::size_t>(n, 1); }

    std::vector<bool>& answers() { return answers_; }
    const std::vector<std::optional<double>>& observed() const { return observed_; }
    const std::vector<bool>& clicked() const { return clicked_; }
    std::vector<std::optional<std::string>>& summa_at_start() { return summa_at_start_; }
    // How far into its logged second each run started, and how long after its double-click
    // each reset answered Yes took the total to 0: moments the log does not give.
    std::vector<Milliseconds>& start_offsets() { return start_offset_; }
    std::vector<Milliseconds>& answer_delays() { return answer_delay_; }
    double final_total() const { return final_total_; }
    std::size_t runs_done() const { return runs_done_; }

  private:
    // True when it stopped at reset `stop`.
    bool replay_run(std::size_t r, std::optional<std::size_t> stop) {
        const Run& run = history_.runs[r];
        Options options;
        options.record = false;
        const Milliseconds start_ms = run.start * kSecond + start_offset_[r];
        SimHost host(options_.folder, start_ms, fixed_forms(), options);
        for (std::size_t i = run.first_event; i < run.end_event; ++i) {
            const LogEvent& e = history_.events[i];
            if (e.message == Message::connected) {
                host.schedule_connections(e.time * kSecond, {Dialup::connected});
            } else if (e.message == Message::lost) {
                host.schedule_connections(e.time * kSecond, {});
            }
        }
        Form f(host, host.user32(), host.kernel32(), host.rasapi32());
        host.start(f);
        const auto redraw = static_cast<Milliseconds>(host.interval(TimerId::ReDraw));
        // A Yes answered late: the question stood, the ticks went on, and the answer took the
        // total to 0 then.
        bool zero_due = false;
        VirtualTime zero_at = 0;
        auto run_to = [&](VirtualTime t) {
            if (zero_due && zero_at <= t) {
                if (zero_at > host.now()) {
                    host.run(zero_at - host.now());
                }
                f.Total = 0;
                zero_due = false;
            }
            if (t > host.now()) {
                host.run(t - host.now());
            }
        };
        std::size_t reset = first_reset_of(r);
        // How far into its second the user's last double-click fell: the shut-down that the
        // user asks for later in the run is taken as far into its own second.
        Milliseconds offset = 0;
        for (std::size_t i = run.first_event; i < run.end_event; ++i) {
            const LogEvent& e = history_.events[i];
            // No double-click nor shut-down while a question stands: a Yes not yet taken
            // effect was answered by then.
            auto answered = [&] {
                if (zero_due) {
                    f.Total = 0;
                    zero_due = false;
                }
            };
            if (e.message == Message::reset) {
                VirtualTime second = e.time * kSecond;
                run_to(second);
                answered();
                // The click fell somewhere in its second: after the tick that makes the total
                // print as logged, when one does.
                if (std::optional<double> logged = read_figure(e.figure);
                    logged && redraw > 0 && !same_figure(f.Total, *logged)) {
                    Milliseconds k = (second - start_ms) / redraw + 1;
                    for (VirtualTime t = start_ms + k * redraw; t < second + kSecond; t += redraw) {
                        run_to(t);
                        if (same_figure(f.Total, *logged)) {
                            break;
                        }
                    }
                }
                offset = host.now() - second;
                observed_[reset] = f.Total;
                if (stop && *stop == reset) {
                    return true;
                }
                clicked_[reset] = host.visible();
                host.double_click(answers_[reset] ? vbYes : vbNo);
                if (answers_[reset] && answer_delay_[reset] > 0) {
                    zero_due = true;
                    zero_at = host.now() + answer_delay_[reset];
                }
                ++reset;
            } else if (e.message == Message::shutdown) {
                run_to(e.time * kSecond + offset);
                answered();
                host.close();
            } else {
                run_to(e.time * kSecond);
            }
        }
        // A run without its shut-down line was killed after its last line: nothing more is
        // known of it, and nothing is stored at its end.
        last_total_ = f.Total;
        return false;
    }

    std::size_t first_reset_of(std::size_t r) const {
        std::size_t n = 0;
        while (n < history_.resets.size() && history_.resets[n].run < r) {
            ++n;
        }
        return n;
    }

    const History& history_;
    const ReplayOptions& options_;
    const Cp1251 code_page_;
    std::string data_ini_;
    std::vector<std::optional<std::string>> summa_at_start_;
    std::vector<bool> answers_;
    std::vector<std::optional<double>> observed_;
    std::vector<bool> clicked_;
    std::vector<Milliseconds> start_offset_;
    std::vector<Milliseconds> answer_delay_;
    double last_total_ = 0;
    double final_total_ = 0;
    std::size_t runs_done_ = 0;
    std::size_t runs_expected_ = 1;
};

// The moments the log leaves open, searched by replaying them. Every figure after a Yes is the
// lower the later that Yes took the total to 0, so each such figure allows the answer a span of
// time (found by halving, a tick apart), and the answer is kept within the spans of every figure
// up to the next Yes: the earliest moment they all allow. The runs that begin after the last
// figure start at a few points of their first second. A figure that does not print as the
// replay's lies "within" only when such a choice gives it within a tick of its hour. In all a
// bounded number of replays, each from the run of the last Yes; past that budget the bounds
// alone say it.
void search_open_moments(const History& history, const history::Tariff& tariff, Driver& driver,
                         ReplayResult& result) {
    if (result.reproduces() && !result.only_within()) {
        return;
    }
    const std::int32_t interval = tariff.interval_redraw;
    if (interval <= 0) {
        return;
    }
    constexpr int kBudget = 48;
    int replays = 0;
    const std::size_t resets = history.resets.size();
    std::vector<bool> run_fixed(history.runs.size(), false);
    std::optional<std::size_t> last_yes;
    Milliseconds allowed_from = 0;  // the span the figures so far allow the last Yes
    Milliseconds allowed_to = 0;
    bool moved = false;  // some moment taken other than at once
    // Figure k: reset k, or "Summa" at k == resets.
    for (std::size_t k = 0; k <= resets && replays < kBudget; ++k) {
        const bool summa = k == resets;
        std::optional<double> logged;
        history::Seconds time = 0;
        if (summa) {
            if (!result.logged_summa || history.events.empty()) {
                break;
            }
            const float single = to_single(ParseNumber(*result.logged_summa)).value_or(NAN);
            logged = static_cast<double>(single) / 1000;
            time = history.events.back().time;
        } else {
            logged = result.resets[k].logged_value;
            time = history.resets[k].time;
        }
        const std::size_t first_run = last_yes ? history.resets[*last_yes].run : 0;
        const std::size_t last_run = summa ? history.runs.size() - 1 : history.resets[k].run;
        const bool exact = summa ? result.summa_agrees : result.resets[k].agrees;
        const float rate = tariff.rates[static_cast<std::size_t>(history::slot_of(time))];
        const double tick = std::fabs(static_cast<double>(rate) / 60 / 60 / 1000 / 100 * interval);
        std::vector<std::size_t> free_runs;
        for (std::size_t r = first_run; r <= last_run; ++r) {
            if (!run_fixed[r]) {
                free_runs.push_back(r);
            }
        }
        auto figure_for = [&](Milliseconds offset, Milliseconds delay) {
            for (std::size_t r : free_runs) {
                driver.start_offsets()[r] = offset;
            }
            if (last_yes) {
                driver.answer_delays()[*last_yes] = delay;
            }
            ++replays;
            if (summa) {
                driver.replay_from(first_run, std::nullopt);
                const float single =
                    to_single(ParseNumber(driver.summa().value_or("0"))).value_or(NAN);
                return static_cast<double>(single) / 1000;
            }
            driver.replay_from(first_run, k);
            return driver.observed()[k].value_or(NAN);
        };
        const double slack = std::fabs(logged.value_or(0)) * 1e-6;
        bool found = exact && !moved;
        Milliseconds from = allowed_from;
        Milliseconds to = allowed_to;
        Milliseconds offset_found = 0;
        if (!found && logged) {
            const double high = *logged + tick + slack;
            const double low = *logged - tick - slack;
            const Milliseconds offsets[] = {0, 250, 500, 750};
            for (Milliseconds offset : offsets) {
                if (found || replays >= kBudget || (offset > 0 && free_runs.empty())) {
                    break;
                }
                double at_from = figure_for(offset, allowed_from);
                if (!last_yes || allowed_to <= allowed_from) {
                    found = at_from >= low && at_from <= high;
                    offset_found = offset;
                    continue;
                }
                // The earliest answer that brings the figure down to it, then the latest that
                // keeps it there.
                Milliseconds a = allowed_from;
                if (at_from > high) {
                    if (figure_for(offset, allowed_to) > high) {
                        continue;
                    }
                    Milliseconds lo = allowed_from;
                    Milliseconds hi = allowed_to;
                    while (hi - lo > interval && replays < kBudget) {
                        const Milliseconds mid = (lo + hi) / 2;
                        (figure_for(offset, mid) > high ? lo : hi) = mid;
                    }
                    a = hi;
                }
                if (figure_for(offset, a) < low) {
                    continue;
                }
                Milliseconds b = a;
                if (figure_for(offset, allowed_to) >= low) {
                    b = allowed_to;
                } else {
                    Milliseconds lo = a;
                    Milliseconds hi = allowed_to;
                    while (hi - lo > interval && replays < kBudget) {
                        const Milliseconds mid = (lo + hi) / 2;
                        (figure_for(offset, mid) >= low ? lo : hi) = mid;
                    }
                    b = lo;
                }
                found = replays < kBudget;
                from = a;
                to = b;
                offset_found = offset;
            }
            if (replays >= kBudget) {
                break;  // the bounds say it from here on
            }
            moved = true;
            if (summa) {
                result.summa_within = found;
            } else {
                result.resets[k].within = found;
            }
        }
        if (found) {
            allowed_from = from;
            allowed_to = to;
        }
        // The choice kept, replayed once more so that the starts of the runs after it hold.
        for (std::size_t r : free_runs) {
            driver.start_offsets()[r] = found ? offset_found : 0;
            run_fixed[r] = true;
        }
        if (last_yes) {
            driver.answer_delays()[*last_yes] = allowed_from;
        }
        if (moved && !summa) {
            ++replays;
            driver.replay_from(first_run, k);
        }
        if (!summa && driver.answers()[k]) {
            last_yes = k;
            const std::size_t e = history.resets[k].event;
            const history::Seconds next =
                e + 1 < history.events.size() ? history.events[e + 1].time : history.events[e].time;
            allowed_from = 0;
            allowed_to =
                (std::max<history::Seconds>(next - history.events[e].time, 0) + 1) * kSecond;
        }
    }
}

}  // namespace

ReplayResult replay(const History& history, const std::string& data_ini,
                    const ReplayOptions& options) {
    ReplayResult result;
    result.start_total = options.start_total;
    result.start_total_given = options.start_total_given;
    result.logged_summa = options.final_summa;

    std::string content = profile::with_value(data_ini, "General", "LogFile", "0");
    content = profile::with_value(content, "General", "Summa", summa_text(options.start_total));
    profile::replace_file(options.folder + "/Data.ini", content);

    Driver driver(history, options);
    const Cp1251 code_page;
    const history::IniReader read = [&](std::string_view section, std::string_view key) {
        return read_ini(profile::kernel32(), code_page, driver.data_ini(), section, key);
    };
    history::Tariff tariff = history::read_tariff(read);
    history::add_holidays(tariff, content, code_page, read);
    result.interval_inet = tariff.interval_inet;
    for (std::size_t r = 0; r < history.runs.size(); ++r) {
        result.unlogged_runs += history.runs[r].shutdown_logged ? 0 : 1;
    }
    result.interval_redraw = tariff.interval_redraw;
    if (history.runs.empty()) {
        result.final_total = options.start_total;
        result.final_summa = summa_text(options.start_total);
        return result;
    }
    driver.summa_at_start()[0] = driver.summa();

    const std::size_t resets = history.resets.size();
    std::vector<Decided> decided(resets, Decided::nothing);
    auto logged_summa = [&]() -> std::optional<double> {
        if (!options.final_summa) {
            return std::nullopt;
        }
        return ParseNumber(*options.final_summa);
    };
    // The runs before a reset's run are replayed once with the answers taken so far, so that
    // each search starts from the "Summa" its run really began with.
    std::size_t known = 0;
    driver.expect_runs(history.runs.size() * (resets > 0 ? 3 : 1));
    for (std::size_t i = 0; i < resets; ++i) {
        std::size_t run = history.resets[i].run;
        if (run > known) {
            driver.replay_from(known, std::nullopt, run);
            known = run;
        }
        bool last = i + 1 == resets;
        std::optional<double> target;
        if (!last) {
            target = read_figure(history.resets[i + 1].figure);
        } else {
            target = logged_summa();
        }
        if (!target) {
            decided[i] = Decided::nothing;
            continue;
        }
        // What each answer leads to at the next logged figure, and how far off it is.
        bool agree[2] = {false, false};
        double off[2] = {0, 0};
        double seen_by[2] = {0, 0};
        std::vector<std::optional<std::string>> starts[2];
        for (int a = 0; a < 2; ++a) {
            driver.answers()[i] = a == 0;
            std::vector<std::optional<std::string>> kept = driver.summa_at_start();
            if (!last) {
                driver.replay_from(run, i + 1);
                double seen = driver.observed()[i + 1].value_or(NAN);
                seen_by[a] = seen;
                agree[a] = same_figure(seen, *target);
                off[a] = std::fabs(seen - *target);
            } else {
                driver.replay_from(run, std::nullopt);
                double seen = ParseNumber(driver.summa().value_or("0"));
                seen_by[a] = seen;
                agree[a] = same_figure(seen, *target);
                off[a] = std::fabs(seen - *target);
            }
            starts[a] = driver.summa_at_start();
            driver.summa_at_start() = kept;
        }
        bool yes;
        if ((agree[0] && agree[1]) || same_figure(seen_by[0], seen_by[1])) {
            decided[i] = Decided::both_agree;
            yes = true;
        } else if (agree[0] || agree[1]) {
            decided[i] = last ? Decided::final_summa : Decided::next_figure;
            yes = agree[0];
        } else {
            decided[i] = Decided::neither;
            yes = !(off[1] < off[0]);
        }
        driver.answers()[i] = yes;
        // The starts up to the next reset's run hold for the answer taken.
        std::size_t upto = last ? history.runs.size() - 1 : history.resets[i + 1].run;
        for (std::size_t r = run; r <= upto; ++r) {
            driver.summa_at_start()[r] = starts[yes ? 0 : 1][r];
        }
        known = upto;
    }

    driver.replay_from(0, std::nullopt);
    result.final_total = driver.final_total();
    result.final_summa = driver.summa().value_or("");
    if (options.final_summa) {
        result.summa_agrees =
            same_figure(ParseNumber(result.final_summa), ParseNumber(*options.final_summa));
    }

    // The tariff's money beside the meter's figure: every online second since the last Yes.
    history::Pricer pricer(tariff);
    history::Amount start;
    start.hundredths = std::llround(options.start_total * 100);
    const history::ChargesSinceResets charges =
        history::charges_since_resets(history, pricer, start, driver.answers());
    std::optional<std::size_t> last_yes;
    for (std::size_t n = 0; n < history.resets.size(); ++n) {
        ResetReplay row;
        row.time = history.resets[n].time;
        row.logged = history.resets[n].figure;
        row.logged_value = read_figure(row.logged);
        row.replayed = driver.observed()[n].value_or(0.0);
        row.agrees = row.logged_value && same_figure(row.replayed, *row.logged_value);
        row.clicked = driver.clicked()[n];
        row.yes = driver.answers()[n];
        row.decided = decided[n];
        row.tariff_cents = pricer.cents(charges.at_reset[n]);
        const Open open = left_open(history, tariff, last_yes, history.resets[n].event, true);
        row.open_below = open.below;
        row.open_above = open.above;
        row.open_moments = open.moments;
        row.open_question_ticks = open.question_ticks;
        row.within = row.logged_value && within(*row.logged_value, row.replayed, open);
        if (row.yes) {
            last_yes = history.resets[n].event;
        }
        result.resets.push_back(row);
    }
    result.tariff_cents = pricer.cents(charges.at_end);
    if (options.final_summa && !history.events.empty()) {
        const Open open = left_open(history, tariff, last_yes, history.events.size() - 1, false);
        result.summa_open_below = open.below;
        result.summa_open_above = open.above;
        result.summa_open_moments = open.moments;
        result.summa_open_question_ticks = open.question_ticks;
        // "Summa" holds thousandths.
        const auto figure = [](const std::string& summa) {
            return static_cast<double>(to_single(ParseNumber(summa)).value_or(NAN)) / 1000;
        };
        result.summa_within =
            within(figure(*options.final_summa), figure(result.final_summa), open);
    }
    search_open_moments(history, tariff, driver, result);
    if (options.progress) {
        options.progress(1.0);
    }
    return result;
}

}  // namespace dialmeter::sim
