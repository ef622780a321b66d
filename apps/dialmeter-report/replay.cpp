#include "apps/dialmeter-report/replay.h"

#include <cmath>
#include <utility>

#include "core/form.h"
#include "platform/sim/sim_host.h"
#include "settings/ini_access.h"
#include "settings/numbers.h"
#include "settings/profile.h"
#include "settings/stored_total.h"
#include "text/translation.h"

namespace dialmeter::sim {

namespace {

using history::History;
using history::LogEvent;
using history::Message;
using history::Run;

constexpr Milliseconds kSecond = 1000;

// The most a replay takes on, in replay_work's hours: about a second a pass (a replay whose
// answers are decided makes up to three), 34 years online.
constexpr double kWorkBudget = 300'000;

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
// a second's ticks either way, or with a billing unit one unit, which a second can start or
// not; a Yes answered after the question stood a while lost what was charged until the next
// logged line, which the replay, answering at once, still counts.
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
    const tariff::Billing& billing = tariff.billing;
    auto rate_at = [&](history::Seconds t) {
        return std::fabs(tariff.rates[static_cast<std::size_t>(history::slot_of(t))]);
    };
    // One tick's charge as the core adds it at that hour's rate, or one unit's.
    auto tick = [&](history::Seconds t) { return rate_at(t) / 60 / 60 / 1000 / 100 * interval; };
    auto moment = [&](history::Seconds t) {
        return billing.unit_ms > 0
                   ? std::fabs(tariff::unit_charge(rate_at(t), billing.unit_seconds))
                   : ticks_a_second * tick(t);
    };
    // A moment given only to its second, either way.
    auto count_moment = [&](history::Seconds t) {
        open.below += moment(t);
        open.above += moment(t);
        ++open.moments;
    };
    bool online = false;
    for (std::size_t i = 0; i <= upto && i < history.events.size(); ++i) {
        const LogEvent& e = history.events[i];
        const bool counted = !from || i > *from;
        switch (e.message) {
            case Message::start:
                online = false;
                break;
            case Message::connected:
                if (counted && !online) {
                    count_moment(e.time);
                }
                online = true;
                break;
            case Message::lost:
            case Message::shutdown:
                if (counted && online) {
                    count_moment(e.time);
                }
                online = false;
                break;
            case Message::reset:
                if (from && i == *from && online) {
                    // Answered at most by the next logged line, or a second after the click.
                    const history::Seconds next =
                        i + 1 < history.events.size() ? history.events[i + 1].time : e.time;
                    const double waited =
                        static_cast<double>(std::max<history::Seconds>(next - e.time, 0)) + 1;
                    const double lost = std::ceil(waited * 1000.0 / interval);
                    open.below +=
                        billing.unit_ms > 0
                            ? (std::ceil(waited * 1000.0 / static_cast<double>(billing.unit_ms)) +
                               1) *
                                  moment(e.time)
                            : lost * tick(e.time);
                    open.question_ticks += static_cast<std::int64_t>(lost);
                }
                if (i == upto && upto_is_click && online) {
                    count_moment(e.time);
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

// The replay's Data.ini, kept in memory: nothing of it needs to last or be seen by another
// process, and the meter stores into it at every drop and every five minutes.
class Driver {
  public:
    Driver(const History& history, const ReplayOptions& options, const std::string& content)
        : history_(history),
          options_(options),
          data_ini_(options.folder + "/Data.ini"),
          summa_at_start_(history.runs.size()),
          answers_(history.resets.size(), true),
          observed_(history.resets.size()),
          clicked_(history.resets.size(), true) {
        files_.contents[data_ini_] = content;
    }

    // The meter's reader over the replay's Data.ini.
    std::string read(std::string_view section, std::string_view key) const {
        const profile::detail::ProfileIndex index(files_.contents.at(data_ini_));
        return read_ini(index, code_page_, section, key);
    }

    std::optional<std::string> summa() const {
        std::string text = read("General", "Summa");
        if (text == kNoKey) {
            return std::nullopt;
        }
        return text;
    }

    void set_summa(const std::optional<std::string>& text) {
        // A Data.ini without "Summa" cannot be given one back; an empty text never is stored.
        std::string& content = files_.contents[data_ini_];
        content = profile::with_value(content, "General", "Summa", text.value_or("0"));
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
    // The watch's interval as start-up sets it from Data.ini.
    void set_inet_interval(Milliseconds inet) { inet_ = inet; }

    std::vector<bool>& answers() { return answers_; }
    const std::vector<std::optional<double>>& observed() const { return observed_; }
    const std::vector<bool>& clicked() const { return clicked_; }
    std::vector<std::optional<std::string>>& summa_at_start() { return summa_at_start_; }
    double final_total() const { return final_total_; }

  private:
    // When each event of the run is taken: at its logged second, except that the watch sees
    // each change of the connection at a tick of its own. Changes logged in one second (a
    // session found and lost within it, with ticks of the watch shorter than a second) are
    // spread over the watch's ticks in that second, the first at its first and the last at its
    // last, so that the meter's ticks between them fall between them here too; and what follows
    // them in the log comes no earlier than they do.
    std::vector<VirtualTime> moments(const Run& run, VirtualTime start_ms,
                                     Milliseconds inet) const {
        std::vector<VirtualTime> at(run.end_event - run.first_event);
        auto is_change = [&](std::size_t i) {
            const Message m = history_.events[i].message;
            return m == Message::connected || m == Message::lost;
        };
        VirtualTime last_change = INT64_MIN;
        for (std::size_t i = run.first_event; i < run.end_event;) {
            const history::Seconds second = history_.events[i].time;
            if (!is_change(i)) {
                at[i - run.first_event] = std::max(second * kSecond, last_change);
                ++i;
                continue;
            }
            // The changes of this second, and the watch's ticks in it (start-up's own look at
            // the connection is the first of the run).
            std::vector<std::size_t> group;
            std::size_t next = i;
            for (; next < run.end_event && history_.events[next].time == second; ++next) {
                if (is_change(next)) {
                    group.push_back(next);
                }
            }
            VirtualTime first = std::max(second * kSecond, start_ms);
            VirtualTime last = first;
            if (inet > 0) {
                first = start_ms + (first - start_ms + inet - 1) / inet * inet;
                last = start_ms + ((second + 1) * kSecond - 1 - start_ms) / inet * inet;
            }
            const auto ticks = inet > 0 && last >= first ? (last - first) / inet + 1 : 1;
            for (std::size_t k = 0; k < group.size(); ++k) {
                VirtualTime t = first;
                if (group.size() > 1 && ticks >= static_cast<VirtualTime>(group.size())) {
                    t += static_cast<VirtualTime>(k) * (ticks - 1) /
                         static_cast<VirtualTime>(group.size() - 1) * inet;
                }
                if (t <= last_change) {
                    t = last_change + std::max<Milliseconds>(inet, 1);
                }
                at[group[k] - run.first_event] = t;
                last_change = t;
            }
            // The other events of the second after the changes logged before them.
            VirtualTime before = INT64_MIN;
            for (; i < next; ++i) {
                if (is_change(i)) {
                    before = at[i - run.first_event];
                } else {
                    at[i - run.first_event] = std::max(second * kSecond, before);
                }
            }
        }
        return at;
    }

    // True when it stopped at reset `stop`.
    bool replay_run(std::size_t r, std::optional<std::size_t> stop) {
        const Run& run = history_.runs[r];
        Options options;
        options.record = false;
        options.leap = true;
        options.files = &files_;
        const Milliseconds start_ms = run.start * kSecond;
        SimHost host(options_.folder, start_ms, fixed_forms(), options);
        // The connections as the log has them, before start-up's own look at them.
        const std::vector<VirtualTime> at = moments(run, start_ms, inet_);
        for (std::size_t i = run.first_event; i < run.end_event; ++i) {
            const LogEvent& e = history_.events[i];
            if (e.message == Message::connected) {
                host.schedule_connections(at[i - run.first_event], {Dialup::connected});
            } else if (e.message == Message::lost) {
                host.schedule_connections(at[i - run.first_event], {});
            }
        }
        Form f(host, host.user32(), host.kernel32(), host.rasapi32());
        host.start(f);
        const auto redraw = static_cast<Milliseconds>(host.interval(TimerId::ReDraw));
        auto run_to = [&](VirtualTime t) {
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
            const VirtualTime moment = at[i - run.first_event];
            if (e.message == Message::reset) {
                run_to(moment);
                // The click fell somewhere in its second: after the tick that makes the total
                // print as logged, when one does.
                if (std::optional<double> logged = read_figure(e.figure);
                    logged && redraw > 0 && !same_figure(f.Total, *logged)) {
                    Milliseconds k = (moment - start_ms) / redraw + 1;
                    for (VirtualTime t = start_ms + k * redraw; t < e.time * kSecond + kSecond;
                         t += redraw) {
                        run_to(t);
                        if (same_figure(f.Total, *logged)) {
                            break;
                        }
                    }
                }
                offset = host.now() - e.time * kSecond;
                observed_[reset] = f.Total;
                if (stop && *stop == reset) {
                    return true;
                }
                clicked_[reset] = host.visible();
                host.double_click(answers_[reset] ? vbYes : vbNo);
                ++reset;
            } else if (e.message == Message::shutdown) {
                run_to(std::max(moment, e.time * kSecond + offset));
                host.close();
            } else {
                run_to(moment);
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
    SimFiles files_;
    std::vector<std::optional<std::string>> summa_at_start_;
    std::vector<bool> answers_;
    std::vector<std::optional<double>> observed_;
    std::vector<bool> clicked_;
    Milliseconds inet_ = 0;
    double last_total_ = 0;
    double final_total_ = 0;
    std::size_t runs_done_ = 0;
    std::size_t runs_expected_ = 1;
};

// What one pass of the replay costs, in hours online: a few microseconds each (the leap takes
// an hour's ticks at a time, and the meter reads each hour's rate), and as much as ten of them
// for each run (its start-up reads Data.ini, its ends store into it).
struct Work {
    double hours = 0;
    double cost = 0;
};
Work replay_work(const History& history) {
    Work work;
    for (const history::Session& session : history.sessions) {
        work.hours +=
            static_cast<double>(std::max<history::Seconds>(session.end - session.start, 0)) / 3600;
    }
    work.cost = work.hours + 2 * static_cast<double>(history.sessions.size()) +
                10 * static_cast<double>(history.runs.size());
    return work;
}

// A log of centuries online, which no meter wrote, is not replayed an hour at a time: why not.
std::optional<ReplayResult::Refusal> too_much_work(const History& history) {
    const Work work = replay_work(history);
    if (work.cost <= kWorkBudget) {
        return std::nullopt;
    }
    return ReplayResult::Refusal{history.sessions.size(), history.runs.size(),
                                 std::llround(work.hours), std::llround(work.hours / 8766),
                                 std::llround(kWorkBudget)};
}

// What one answer to a reset leads to: the next logged figure (or, after the last reset, the
// final "Summa") as the replay sees it, and the "Summa" each run then starts from.
struct Outcome {
    double seen = 0;
    bool agrees = false;
    double off = 0;
    std::vector<std::optional<std::string>> starts;
};

Outcome try_answer(Driver& driver, const History& history, std::size_t reset, bool yes,
                   double target) {
    const std::size_t run = history.resets[reset].run;
    const bool last = reset + 1 == history.resets.size();
    driver.answers()[reset] = yes;
    std::vector<std::optional<std::string>> kept = driver.summa_at_start();
    Outcome outcome;
    if (!last) {
        driver.replay_from(run, reset + 1);
        outcome.seen = driver.observed()[reset + 1].value_or(NAN);
    } else {
        driver.replay_from(run, std::nullopt);
        outcome.seen = ParseNumber(driver.summa().value_or("0"));
    }
    outcome.agrees = same_figure(outcome.seen, target);
    outcome.off = std::fabs(outcome.seen - target);
    outcome.starts = driver.summa_at_start();
    driver.summa_at_start() = std::move(kept);
    return outcome;
}

// The answer the figures after a reset tell, and how they tell it.
std::pair<Decided, bool> choose(const Outcome& yes, const Outcome& no, bool last) {
    if ((yes.agrees && no.agrees) || same_figure(yes.seen, no.seen)) {
        return {Decided::both_agree, true};
    }
    if (yes.agrees || no.agrees) {
        return {last ? Decided::final_summa : Decided::next_figure, yes.agrees};
    }
    return {Decided::neither, !(no.off < yes.off)};
}

// Each reset's answer, in order: the runs before a reset's run are replayed once with the
// answers taken so far, so that each answer is tried from the "Summa" its run really began
// with, and both are tried up to the next logged figure.
std::vector<Decided> decide_answers(Driver& driver, const History& history,
                                    const ReplayOptions& options) {
    const std::size_t resets = history.resets.size();
    std::vector<Decided> decided(resets, Decided::nothing);
    std::size_t known = 0;
    driver.expect_runs(history.runs.size() * (resets > 0 ? 3 : 1));
    for (std::size_t i = 0; i < resets; ++i) {
        const std::size_t run = history.resets[i].run;
        if (run > known) {
            driver.replay_from(known, std::nullopt, run);
            known = run;
        }
        const bool last = i + 1 == resets;
        std::optional<double> target;
        if (!last) {
            target = read_figure(history.resets[i + 1].figure);
        } else if (options.final_summa) {
            target = ParseNumber(*options.final_summa);
        }
        if (!target) {
            continue;
        }
        const Outcome yes = try_answer(driver, history, i, true, *target);
        const Outcome no = try_answer(driver, history, i, false, *target);
        const auto [how, answer] = choose(yes, no, last);
        decided[i] = how;
        driver.answers()[i] = answer;
        // The starts up to the next reset's run hold for the answer taken.
        const std::size_t upto = last ? history.runs.size() - 1 : history.resets[i + 1].run;
        for (std::size_t r = run; r <= upto; ++r) {
            driver.summa_at_start()[r] = (answer ? yes : no).starts[r];
        }
        known = upto;
    }
    return decided;
}

// Each reset beside the tariff's money for every online second since the last Yes, and the
// end's "Summa" beside the logged one, each with the tolerance the log leaves open.
void judge(ReplayResult& result, Driver& driver, const History& history,
           const history::Tariff& tariff, const std::vector<Decided>& decided,
           const ReplayOptions& options) {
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

    Driver driver(history, options, content);
    const Cp1251 code_page;
    const history::IniReader read = [&](std::string_view section, std::string_view key) {
        return driver.read(section, key);
    };
    history::Tariff tariff = history::read_tariff(read);
    history::add_holidays(tariff, content, code_page, read);
    result.interval_inet = tariff.interval_inet;
    for (std::size_t r = 0; r < history.runs.size(); ++r) {
        result.unlogged_runs += history.runs[r].shutdown_logged ? 0 : 1;
    }
    result.interval_redraw = tariff.interval_redraw;
    result.unit_ms = tariff.billing.unit_ms;
    driver.set_inet_interval(tariff.interval_inet);
    if (std::optional<ReplayResult::Refusal> refusal = too_much_work(history)) {
        result.refusal = *refusal;
        // As written for the JSON; the renderings for people say it in the user's language.
        const TextsAsWritten as_written;
        result.refused = refusal_text(result.refusal);
        return result;
    }
    if (history.runs.empty()) {
        result.final_total = options.start_total;
        result.final_summa = summa_text(options.start_total);
        return result;
    }
    driver.summa_at_start()[0] = driver.summa();

    const std::vector<Decided> decided = decide_answers(driver, history, options);

    driver.replay_from(0, std::nullopt);
    result.final_total = driver.final_total();
    result.final_summa = driver.summa().value_or("");
    if (options.final_summa) {
        result.summa_agrees =
            same_figure(ParseNumber(result.final_summa), ParseNumber(*options.final_summa));
    }
    judge(result, driver, history, tariff, decided, options);
    if (options.progress) {
        options.progress(1.0);
    }
    return result;
}

}  // namespace dialmeter::sim
