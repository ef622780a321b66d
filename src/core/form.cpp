#include "core/form.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/repeated_sum.h"

#include "log/event_log.h"
#include "settings/ini_access.h"
#include "settings/numbers.h"
#include "settings/profile_file.h"
#include "settings/stored_total.h"
#include "settings/timer_interval.h"
#include "settings/unstored_charge.h"
#include "text/translation.h"
#include "window/design.h"

namespace dialmeter {

using namespace user32;

namespace {

// A periodic store of the total while online, counted in charged milliseconds.
constexpr std::uint32_t kStoreEvery = 5 * 60 * 1000;

// Local milliseconds since 1970-01-01 00:00 of the local clock.
std::int64_t local_milliseconds(const LocalDate& date, const LocalTime& time) {
    return days_from_civil(date) * 86'400'000 + time.hour * 3'600'000LL + time.minute * 60'000LL +
           time.second * 1000LL + time.millisecond;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    return a / b - (a % b < 0 ? 1 : 0);
}

}  // namespace

Form::Form(Host& host, Library& user32, Library& kernel32, Library& rasapi32)
    : host_(host),
      user32_(user32),
      kernel32_(kernel32),
      rasapi32_(rasapi32),
      SetWindowPos(user32, "SetWindowPos"),
      GetWindowLongA(user32, "GetWindowLongA"),
      SetWindowLongA(user32, "SetWindowLongA"),
      SetLayeredWindowAttributes(user32, "SetLayeredWindowAttributes"),
      probe_(rasapi32) {}

namespace {

// The failed step and the system's reason, as the file steps left them.
std::string failure_text() {
    const profile::detail::FileFailure& failure = profile::detail::last_failure();
    if (failure.step.empty()) {
        return tr("the system gave no reason");
    }
    return failure.step + ": " + failure.reason;
}

}  // namespace

// The stored total: "Summa" holds it in thousandths, the shortest text of the double, always
// with "." as decimal separator.
void Form::SaveSapis(double Summ) {
    charged_since_store_ = 0;
    const std::string file = program_file(host_, "Data.ini");
    if (charges_kept_) {
        // Kept by an earlier run that could not store them, not yet added at start-up. Data.ini
        // holds them now, so what it lacks of Total stays as it was.
        const profile::AddedCharges added = add_kept_charges("SaveSapis");
        if (total_loaded_ && added.count > 0) {
            Total += added.added;
            Summ += added.added;
            stored_base_ += added.added;
            take_kept_period(added);
        }
    }
    if (!total_loaded_) {
        // Total holds this run's charge; the stored one is added once the file can be read.
        const std::optional<double> stored = readable_stored_total();
        if (!stored) {
            store_notice_.failed(
                host_, "SaveSapis", "read " + read_failure_,
                trf("cannot read %s: %s; nothing is stored over the total "
                    "there, and this run's charge of %s stays in memory until "
                    "it can be read",
                    file, read_failure_, seven_digits(Summ, host_.number_settings())));
            return;
        }
        Total = *stored + Total;
        Summ = *stored + Summ;
        stored_base_ = *stored;
        total_loaded_ = true;
        if (billing_.limit_day != 0) {
            // The stored period's charge counts when it is the period this run charged.
            stored_period_start_ = ReadIni("General", "PeriodStart");
            stored_period_charge_ = stored_total(ReadIni("General", "PeriodSumma"));
            const std::optional<LocalDate> start = tariff::holiday_date(stored_period_start_);
            if (!start || (period_start_ && *start == *period_start_)) {
                period_charge_ += stored_period_charge_;
            }
        }
        host_.report_error("SaveSapis",
                           trf("%s can be read again: its total of %s and this run's charge are "
                               "stored together",
                               file, seven_digits(*stored, host_.number_settings())));
    }
    profile::detail::set_failure("", "");
    WriteIni("General", "Summa", summa_text(Summ));
    if (written_) {
        stored_base_ = Summ;
        store_notice_.cleared(host_, "SaveSapis", trf("the total is stored in %s again", file));
        store_period();
        return;
    }
    const std::string why = failure_text();
    store_notice_.failed(host_, "SaveSapis", "store " + why,
                         trf("cannot store the total of %s in %s: %s; it stays in memory and "
                             "each store tries again",
                             seven_digits(Summ, host_.number_settings()), file, why));
}

// Judged by the reader the load reads through, not by the file steps alone: kernel32's reader
// reads nothing of a file whose full name has 260 characters or more, which the file steps open.
bool Form::data_ini_readable() {
    const std::string name = data_ini_name();
    std::string content;
    profile::detail::set_failure("", "");
    const profile::detail::ReadStatus status = profile::detail::read_file(name.c_str(), content);
    if (status == profile::detail::ReadStatus::failed) {
        read_failure_ = failure_text();
        return false;
    }
    if (status == profile::detail::ReadStatus::ok && !reader_reads(kernel32_, name, content)) {
        read_failure_ =
            trf("reading it with %s's GetPrivateProfileStringA: it reads nothing of "
                "the file, which is there and not empty",
                kernel32_.name());
        return false;
    }
    return true;
}

// The charges that earlier runs of this meter kept because they could not store them, added to
// Data.ini's Summa (and their periods' to PeriodSumma) once; nothing is added while Data.ini
// cannot be stored (they stay kept, and the next store tries again).
profile::AddedCharges Form::add_kept_charges(std::string_view event) {
    const std::string file = data_ini_name();
    profile::detail::set_failure("", "");
    const profile::AddedCharges added = profile::add_unstored_charges(file);
    charges_kept_ = !added.stored;
    if (added.stored && added.count > 0) {
        const NumberSettings& numbers = host_.number_settings();
        const std::string charge = seven_digits(added.added, numbers);
        const std::string file_shown = program_file(host_, "Data.ini");
        host_.report_error(
            event, added.period_added == 0
                       ? trnf("added the charge of %s that %s earlier run could not "
                              "store to the total in %s",
                              "added the charge of %s that %s earlier runs could not "
                              "store to the total in %s",
                              added.count, charge, added.count, file_shown)
                       : trnf("added the charge of %s that %s earlier run could not store to the "
                              "total in %s, and %s to the billing period from %s",
                              "added the charge of %s that %s earlier runs could not store to the "
                              "total in %s, and %s to the billing period from %s",
                              added.count, charge, added.count, file_shown,
                              seven_digits(added.period_added, numbers), added.period_start));
    }
    return added.stored ? added : profile::AddedCharges{};
}

double Form::unstored_period_charge() const {
    if (billing_.limit_day == 0 || !period_start_) {
        return 0;
    }
    // Data.ini holds nothing of this period under another start, or none.
    const bool same = stored_period_start_ == tariff::holiday_key(*period_start_);
    return period_charge_ - (same ? stored_period_charge_ : 0);
}

void Form::take_kept_period(const profile::AddedCharges& added) {
    if (billing_.limit_day == 0) {
        return;
    }
    const double unstored = unstored_period_charge();
    const bool same = period_start_ && added.period_start == tariff::holiday_key(*period_start_);
    period_charge_ = (same ? added.period_summa : 0) + unstored;
    stored_period_start_ = added.period_start;
    stored_period_charge_ = added.period_summa;
}

// Readable before and after the load, so that a read failing in between is not taken as a
// missing total.
std::optional<double> Form::readable_stored_total() {
    const bool before = data_ini_readable();
    const double stored = ParseNumber(LoadSapis());
    if (!before || !data_ini_readable()) {
        return std::nullopt;
    }
    return stored;
}

// PeriodSumma in the form of Summa (thousandths), then PeriodStart when a new period began: a
// store cut between the two leaves the old start, whose period then ends again at the next
// start, and never an old period's charge under a new start.
void Form::store_period() {
    if (billing_.limit_day == 0 || !period_start_) {
        return;
    }
    const std::string file = program_file(host_, "Data.ini");
    profile::detail::set_failure("", "");
    WriteIni("General", "PeriodSumma", summa_text(period_charge_));
    if (written_) {
        stored_period_charge_ = period_charge_;
    }
    const std::string start = tariff::holiday_key(*period_start_);
    if (written_ && start != stored_period_start_) {
        WriteIni("General", "PeriodStart", start);
        if (written_) {
            stored_period_start_ = start;
        }
    }
    if (written_) {
        period_notice_.cleared(host_, "SaveSapis",
                               trf("the billing period is stored in %s again", file));
        return;
    }
    const std::string why = failure_text();
    period_notice_.failed(host_, "SaveSapis", why,
                          trf("cannot store the billing period in %s: %s; it stays in memory "
                              "and each store tries again",
                              file, why));
}

void Form::load_period() {
    stored_period_start_ = ReadIni("General", "PeriodStart");
    const std::optional<LocalDate> start = tariff::holiday_date(stored_period_start_);
    if (start && tariff::date_exists(*start)) {
        period_start_ = start;
    }
    // A PeriodSumma without a start counts for the period running at start-up.
    stored_period_charge_ = total_loaded_ ? stored_total(ReadIni("General", "PeriodSumma")) : 0.0;
    period_charge_ = stored_period_charge_;
}

std::string Form::LoadSapis() {
    return loaded_total_text(ReadIni("General", "Summa"));
}

void Form::PrintLogFile(const std::string& strString) {
    print_log_line(strString, std::nullopt);
}

std::optional<Form::Moment> Form::moment() {
    if (!LogEnabled) {
        return std::nullopt;
    }
    const LocalDate date = host_.today();
    return Moment{date, host_.time_of_day()};
}

void Form::print_log_line(const std::string& strString, const std::optional<Moment>& at) {
    if (!LogEnabled) {
        return;
    }
    // A line that cannot be written is lost and said; the meter goes on as before.
    const std::string file = program_file(host_, "LogFile.log");
    profile::detail::set_failure("", "");
    if (at ? append_log_line(host_, strString, at->date, at->time)
           : append_log_line(host_, strString)) {
        log_notice_.cleared(host_, "PrintLogFile", trf("lines reach %s again", file));
        return;
    }
    const std::string why = failure_text();
    log_notice_.failed(host_, "PrintLogFile", why,
                       trf("cannot append to %s: %s; the line \"%s\" is lost, and so is every "
                           "line until it can be written",
                           file, why, strString));
}

Probed Form::CheckConnection() {
    return probe_.first_connected();
}

bool Form::SetTransparency(winapi::HWND hWnd, winapi::BYTE alpha) {
    // The one error trap of the meter: a user32 function the platform lacks ends the operation
    // with false, and what the steps before it did stays done.
    try {
        LONG style = GetWindowLongA(hWnd, GWL_EXSTYLE);
        SetWindowLongA(hWnd, GWL_EXSTYLE, style | WS_EX_LAYERED);
        SetLayeredWindowAttributes(hWnd, window::kColorKey, alpha, LWA_COLORKEY | LWA_ALPHA);
        return true;
    } catch (const LibraryNotFound&) {
        return false;
    } catch (const EntryPointNotFound&) {
        return false;
    }
}

std::int32_t Form::WriteIni(const std::string& strSection, const std::string& strKey,
                            const std::string& strValue) {
    const WriteIniResult result = write_ini_result(kernel32_, host_.ansi_code_page(),
                                                   data_ini_name(), strSection, strKey, strValue);
    written_ = result.written;
    return result.result;
}

std::string Form::ReadIni(const std::string& strSection, const std::string& strKey) {
    return read_ini(kernel32_, host_.ansi_code_page(), data_ini_name(), strSection, strKey);
}

// Built anew at every call: nothing of the file is held between calls.
std::string Form::data_ini_name() {
    return host_.ansi_file_name(program_file(host_, "Data.ini"));
}

void Form::Form_Load() {
    LogEnabled = ReadIni("General", "LogFile") == "1";
    PrintLogFile("Запуск приложения");
    SetWindowPos(host_.hWnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetTransparency(host_.hWnd(), window::kAlpha);
    host_.set_left(0);
    host_.set_top(0);
    // What earlier runs could not store goes into the file first, so that the load has it.
    add_kept_charges("Form_Load");
    // LoadSapis gives the shortest text of the loaded double, which reads back exactly.
    // A Data.ini that cannot be read holds a total all the same: it is not taken as 0.
    const std::optional<double> stored = readable_stored_total();
    total_loaded_ = stored.has_value();
    Total = stored.value_or(0.0);
    stored_base_ = Total;
    if (!total_loaded_) {
        store_notice_.failed(host_, "Form_Load", "read " + read_failure_,
                             trf("cannot read %s: %s; its total is not known, nothing is stored "
                                 "over it until it can be read, and this run's charge is kept in "
                                 "memory",
                                 program_file(host_, "Data.ini"), read_failure_));
    }
    host_.set_visible(false);
    host_.set_task_visible(false);
    host_.set_interval(TimerId::Inet,
                       timer_interval(ParseNumber(ReadIni("General", "IntervalInet"))));
    host_.set_interval(TimerId::ReDraw,
                       timer_interval(ParseNumber(ReadIni("General", "IntervalReDraw"))));
    DayCodes(1) = "Pn";
    DayCodes(2) = "Wt";
    DayCodes(3) = "Sr";
    DayCodes(4) = "Cht";
    DayCodes(5) = "Pt";
    DayCodes(6) = "Cb";
    DayCodes(7) = "Ws";
    billing_ = tariff::read_billing([this](std::string_view section, std::string_view key) {
        return ReadIni(std::string(section), std::string(key));
    });
    // Today's holiday, if it is one, is read with the rest of the settings.
    const LocalDate today = host_.today();
    day_code_of(today);
    if (billing_.limit_day != 0) {
        load_period();
        follow_period(today);
    }
    if (billing_.limit && limit_charge() >= *billing_.limit / 100) {
        // Reached in an earlier run: the colour says so, the log said it then.
        over_limit_ = true;
        host_.set_label_warning(true);
    }
    Inet_Timer();
    PrintLogFile("Загрузка завершена");
}

// Cancel stays as it is: closing always proceeds.
void Form::Form_Unload([[maybe_unused]] int& Cancel) {
    PrintLogFile("Завершение работы");
    SaveSapis(Total);
    if (!total_unstored() && !period_notice_.failing()) {
        return;
    }
    // The last store failed (or could not be made, Data.ini unreadable): what Data.ini lacks of
    // Total, and of the billing period's charge, is kept where the next start finds it.
    const double unstored = total_unstored() ? Total - stored_base_ : 0.0;
    const profile::UnstoredPeriod period{
        period_start_ ? tariff::holiday_key(*period_start_) : std::string(),
        unstored_period_charge()};
    if (unstored == 0 && period.charge == 0) {
        return;  // Data.ini holds them already
    }
    const NumberSettings& numbers = host_.number_settings();
    const std::string file = program_file(host_, "Data.ini");
    const std::string charge = seven_digits(unstored, numbers);
    const std::string in_period = seven_digits(period.charge, numbers);
    profile::detail::set_failure("", "");
    const std::string kept = profile::keep_unstored_file(
        data_ini_name(), profile::unstored_content(unstored, host_.program_folder(),
                                                   period.charge != 0 ? &period : nullptr));
    if (!kept.empty()) {
        charge_kept_ = true;
        host_.report_error("Form_Unload",
                           unstored == 0
                               ? trf("the charge of %s in the billing period from %s that could "
                                     "not be stored in %s is kept in %s; the next start of the "
                                     "meter adds it to the billing period there",
                                     in_period, period.start, file, kept)
                           : period.charge == 0
                               ? trf("the charge of %s that could not be stored in %s is kept in "
                                     "%s; the next start of the meter adds it to the total there",
                                     charge, file, kept)
                               : trf("the charge of %s (%s in the billing period from %s) that "
                                     "could not be stored in %s is kept in %s; the next start of "
                                     "the meter adds it to the total and the billing period there",
                                     charge, in_period, period.start, file, kept));
    } else {
        host_.report_error(
            "Form_Unload",
            unstored == 0
                ? trf("the charge of %s in the billing period from %s that could not be stored "
                      "in %s cannot be kept either: %s; it is lost",
                      in_period, period.start, file, failure_text())
            : period.charge == 0
                ? trf("the charge of %s that could not be stored in %s cannot be kept "
                      "either: %s; it is lost",
                      charge, file, failure_text())
                : trf("the charge of %s (%s in the billing period from %s) that could not be "
                      "stored in %s cannot be kept either: %s; it is lost",
                      charge, in_period, period.start, file, failure_text()));
    }
}

// The connection watch: the flag first, then the window, then the store, then the log line.
void Form::Inet_Timer() {
    const Probed probed = CheckConnection();
    if (probed == Probed::unanswered) {
        // A service that could not be asked has not said that the connection is gone (nor that
        // it came): the watch keeps what it knew for this tick.
        probe_notice_.failed(host_, "Inet_Timer", probe_.unanswered_why(),
                             Online ? trf("cannot ask the dial-up service (%s); the connection "
                                          "is taken as up until it answers",
                                          probe_.unanswered_why())
                                    : trf("cannot ask the dial-up service (%s); the connection "
                                          "is taken as down until it answers",
                                          probe_.unanswered_why()));
        return;
    }
    probe_notice_.cleared(host_, "Inet_Timer", tr("the dial-up service answers again"));
    if (probed == Probed::connected) {
        if (Online) {
            return;
        }
        Online = true;
        host_.set_visible(true);
        PrintLogFile("Обнаружена связь с сетью");
        // The session's clock starts with the logged connection.
        session_first_tick_ = true;
        unit_due_ = host_.steady_milliseconds();
    } else {
        if (!Online) {
            return;
        }
        Online = false;
        host_.set_visible(false);
        // The line says when the connection was lost, not when a store waiting on the lock let
        // the meter write it.
        const std::optional<Moment> lost = moment();
        SaveSapis(Total);
        print_log_line("Связь с сетью потерена", lost);
    }
}

// The day code of a date: a holiday's code from [Holidays], else its weekday's. Data.ini is
// read once a date.
const std::string& Form::day_code_of(const LocalDate& date) {
    if (!(date == code_date_)) {
        code_date_ = date;
        code_of_date_ = DayCodes(weekday(date));
        std::string holiday = ReadIni("Holidays", tariff::holiday_key(date));
        if (tariff::day_of_code(holiday)) {
            code_of_date_ = holiday;
        } else if (holiday == kNoKey && !data_ini_readable()) {
            // Not known to be no holiday: the next tick asks again.
            code_date_ = LocalDate{0, 0, 0};
        }
    }
    return code_of_date_;
}

void Form::rate_for(const std::string& key) {
    // Data.ini is read only when the key changes: about once an hour while online.
    if (key != TariffKey) {
        const auto previous = Rate;
        TariffKey = key;
        // A rate beyond the double range charges nothing.
        Rate = ParseNumber(ReadIni("Stoimost", TariffKey));
        if (!std::isfinite(Rate)) {
            Rate = 0;
        }
        // A Data.ini that is there but cannot be read has not said that the rate is 0: the last
        // rate charges on, and the next tick reads again.
        if (Rate == 0 && !data_ini_readable()) {
            Rate = previous;
            rate_notice_.failed(host_, "ReDraw_Timer", read_failure_,
                                trf("cannot read the rate %s in %s: %s; the last rate charges "
                                    "on until it can be read",
                                    key, program_file(host_, "Data.ini"), read_failure_));
            TariffKey.clear();
        } else {
            rate_notice_.cleared(
                host_, "ReDraw_Timer",
                trf("the rates in %s can be read again", program_file(host_, "Data.ini")));
        }
    }
}

// A sum the total cannot hold (not finite, or not stored as a finite Summa in thousandths)
// leaves Total as it was, and is said once a run: a wild rate or fee must not turn the total
// into a "Summa=0" at the next store.
void Form::add_to_total(double charge) {
    if (const std::optional<double> sum = finite_sum(Total, charge)) {
        Total = *sum;
        if (billing_.limit_day != 0) {
            period_charge_ += charge;
        }
        return;
    }
    overflow_notice_.failed(
        host_, "ReDraw_Timer", "overflow",
        trf("a charge of %s would take the total of %s beyond what it can hold; the total stays "
            "as it is, and no such charge is added (see the rates, ConnectFee and BillingUnit in "
            "%s)",
            seven_digits(charge, host_.number_settings()),
            seven_digits(Total, host_.number_settings()), program_file(host_, "Data.ini")));
}

double Form::limit_charge() const {
    return billing_.limit_day != 0 ? period_charge_ : Total;
}

void Form::follow_period(const LocalDate& today) {
    const LocalDate current = tariff::period_start(today, billing_.limit_day);
    if (!period_start_) {
        period_start_ = current;
        return;
    }
    if (days_from_civil(today) <
        days_from_civil(tariff::next_period_start(*period_start_, billing_.limit_day))) {
        return;
    }
    period_start_ = current;
    period_charge_ = 0;
    if (over_limit_) {
        over_limit_ = false;
        host_.set_label_warning(false);
    }
}

// The log line and the notice once per crossing: the charge the limit counts, the limit, and
// with a billing period the day it began.
void Form::check_limit() {
    if (!billing_.limit || over_limit_ || limit_charge() < *billing_.limit / 100) {
        return;
    }
    over_limit_ = true;
    host_.set_label_warning(true);
    const NumberSettings& numbers = host_.number_settings();
    PrintLogFile("Превышен лимит: " + seven_digits(limit_charge(), numbers));
    if (billing_.notify) {
        const std::string spent = figure_text(limit_charge(), numbers);
        const std::string limit = figure_text(*billing_.limit / 100, numbers);
        host_.notify(tr("Превышен лимит"),
                     billing_.limit_day != 0
                         ? trf("Расход за период с %s: %s при лимите %s",
                               host_.short_date_text(*period_start_), spent, limit)
                         : trf("Расход с последнего обнуления: %s при лимите %s", spent, limit));
    }
}

// The cost accumulation: one interval's charge at the rate of the current weekday and hour, or,
// with a billing unit, each unit started since the last tick at the rate of the hour it
// started in; the fee at a session's first tick.
void Form::ReDraw_Timer() {
    if (!Online) {
        return;
    }
    LocalDate date = host_.today();
    LocalTime time = host_.time_of_day();
    // The interval actually set, in milliseconds; the charge follows it, not measured time.
    std::uint32_t i = host_.interval(TimerId::ReDraw);
    if (billing_.limit_day != 0) {
        follow_period(date);
    }
    if (session_first_tick_) {
        session_first_tick_ = false;
        if (billing_.connect_fee != 0) {
            add_to_total(billing_.connect_fee / 100);
        }
    }
    if (billing_.unit_ms == 0) {
        rate_for(day_code_of(date) + std::to_string(time.hour));
        // Rate is in hundredths per hour. Double precision, the four divisions in this order.
        add_to_total(Rate / 60 / 60 / 1000 / 100 * i);
    } else {
        // Each unit begun since the last tick by the steady clock, at the rate of the local hour
        // it began in: the local clock as it is now, less how long ago the unit began.
        const std::int64_t steady = host_.steady_milliseconds();
        const std::int64_t local = local_milliseconds(date, time);
        while (unit_due_ <= steady) {
            const std::int64_t began = local - (steady - unit_due_);
            const std::int64_t day = floor_div(began, 86'400'000);
            const auto hour = static_cast<int>((began - day * 86'400'000) / 3'600'000);
            rate_for(day_code_of(civil_from_days(day)) + std::to_string(hour));
            add_to_total(tariff::unit_charge(Rate, billing_.unit_seconds));
            unit_due_ += billing_.unit_ms;
        }
    }
    check_limit();
    figure_text(Total, host_.number_settings(), figure_);
    host_.set_label_text(figure_);
    charged_since_store_ += i;
    if (charged_since_store_ >= kStoreEvery) {
        SaveSapis(Total);
    }
}

// The ticks of a stretch within one hour of the local clock, taken in one move where one tick
// after another would only add the same charge: the rate and the day are the first tick's, no
// fee is due, and the total is known. The limit's crossing and everything else is left to a
// tick of its own. Of the five-minute stores only the last is made, with the total it would
// have stored: the ones before leave nothing that the last does not overwrite.
std::uint64_t Form::ReDraw_Timer_times(std::uint64_t count) {
    if (!Online) {
        return count;
    }
    auto one_tick = [this] {
        ReDraw_Timer();
        return std::uint64_t{1};
    };
    if (count < 2 || session_first_tick_ || !total_loaded_) {
        return one_tick();
    }
    const LocalDate date = host_.today();
    const LocalTime time = host_.time_of_day();
    const std::int64_t i = host_.interval(TimerId::ReDraw);
    const std::int64_t now = local_milliseconds(date, time);
    const std::int64_t hour_start =
        now - (time.minute * 60'000LL + time.second * 1000LL + time.millisecond);
    // The ticks at now, now + i, ... before the next hour.
    std::uint64_t ticks = std::min<std::uint64_t>(
        count, static_cast<std::uint64_t>((hour_start + 3'600'000 - 1 - now) / i + 1));
    if (ticks < 2 || i <= 0) {
        return one_tick();
    }
    if (billing_.limit_day != 0) {
        follow_period(date);
    }
    const bool same_rate = day_code_of(date) + std::to_string(time.hour) == TariffKey;
    // The charge of each addition, and how many additions the first k ticks make.
    double charge = 0;
    std::function<std::uint64_t(std::uint64_t)> additions;
    if (billing_.unit_ms == 0) {
        if (!same_rate) {
            return one_tick();
        }
        charge = Rate / 60 / 60 / 1000 / 100 * static_cast<double>(i);
        additions = [](std::uint64_t k) { return k; };
    } else {
        // Each unit that starts by a tick is charged at that tick, at the rate of its hour: this
        // hour's, which the stretch may use only when it is the rate kept. Within the stretch
        // the steady clock and the local one run together: the next unit begins on the local
        // clock as far from now as it is due on the steady one.
        const std::int64_t first_unit = now + (unit_due_ - host_.steady_milliseconds());
        if (first_unit - now > billing_.unit_ms || first_unit < hour_start) {
            return one_tick();
        }
        charge = tariff::unit_charge(Rate, billing_.unit_seconds);
        const std::int64_t unit = billing_.unit_ms;
        additions = [=](std::uint64_t k) -> std::uint64_t {
            const std::int64_t last_tick = now + (static_cast<std::int64_t>(k) - 1) * i;
            return k == 0 || last_tick < first_unit
                       ? 0
                       : static_cast<std::uint64_t>((last_tick - first_unit) / unit) + 1;
        };
        if (additions(ticks) > 0 && !same_rate) {
            // The ticks before the next unit starts charge nothing; the one at which it starts
            // reads its hour's rate.
            const auto before = static_cast<std::uint64_t>((first_unit - now + i - 1) / i);
            if (before < 1) {
                return one_tick();
            }
            ticks = before;
        }
    }
    // Far from the largest numbers every sum is finite, and the period's charge takes each one.
    const double reach = std::fabs(charge) * static_cast<double>(additions(ticks));
    if (!(std::fabs(Total) + reach < 1e300 && std::fabs(period_charge_) + reach < 1e300)) {
        return one_tick();
    }
    const bool period = billing_.limit_day != 0;
    const double total_before = Total;
    const double period_before = period_charge_;
    auto charged = [&](std::uint64_t k) {
        const std::uint64_t n = additions(k);
        Total = repeated_sum(total_before, charge, n);
        period_charge_ = period ? repeated_sum(period_before, charge, n) : period_before;
    };
    if (billing_.limit && !over_limit_) {
        // The first tick at which the charge the limit counts reaches it; it moves one way.
        auto reached = [&](std::uint64_t k) {
            charged(k);
            return limit_charge() >= *billing_.limit / 100;
        };
        if (reached(ticks)) {
            std::uint64_t below = 0;
            std::uint64_t at = ticks;
            while (at - below > 1) {
                const std::uint64_t mid = below + (at - below) / 2;
                (reached(mid) ? at : below) = mid;
            }
            ticks = at - 1;
        }
        charged(0);
        if (ticks == 0) {
            return one_tick();
        }
    }
    // The ticks after which a five-minute store falls: the first when the charged interval
    // reaches five minutes, then every period after.
    const std::int64_t since = charged_since_store_;
    const auto first_store =
        static_cast<std::uint64_t>(std::max<std::int64_t>(1, (kStoreEvery - since + i - 1) / i));
    const auto every = static_cast<std::uint64_t>((kStoreEvery + i - 1) / i);
    std::uint64_t after_store = 0;  // ticks since the last store, at the end
    if (since + static_cast<std::int64_t>(ticks) * i >= kStoreEvery) {
        const std::uint64_t last_store = first_store + (ticks - first_store) / every * every;
        charged(last_store);
        SaveSapis(Total);
        after_store = ticks - last_store;
        charged_since_store_ =
            static_cast<std::uint32_t>(after_store * static_cast<std::uint64_t>(i));
    } else {
        charged_since_store_ =
            static_cast<std::uint32_t>(since + static_cast<std::int64_t>(ticks) * i);
    }
    charged(ticks);
    if (billing_.unit_ms != 0) {
        unit_due_ += static_cast<std::int64_t>(additions(ticks)) * billing_.unit_ms;
    }
    figure_text(Total, host_.number_settings(), figure_);
    host_.set_label_text(figure_);
    return ticks;
}

// The reset: the store and the log line carry the total from before the question.
void Form::s_DblClick() {
    const std::optional<Moment> clicked = moment();
    SaveSapis(Total);
    print_log_line(reset_message(seven_digits(Total, host_.number_settings())), clicked);
    if (host_.MsgBox(tr("Вы действительно желаете очистить данное поле"), vbYesNo,
                     tr("Очистка памяти")) == vbYes) {
        Total = 0;
        // A reset below the limit clears the warning; a billing period's charge stays.
        if (over_limit_ && !(billing_.limit && limit_charge() >= *billing_.limit / 100)) {
            over_limit_ = false;
            host_.set_label_warning(false);
        }
        // The user's 0 is the total now, whatever the file held.
        total_loaded_ = true;
    }
}

}  // namespace dialmeter
