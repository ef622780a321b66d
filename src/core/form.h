// The meter form f: the meter's whole state and its twelve operations. The host creates it,
// raises Load, delivers the timers' ticks and the label's double-clicks one at a time, and
// raises Unload at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tariff/billing.h"

#include "host/failure_notice.h"
#include "host/host.h"
#include "host/library.h"
#include "probe/probe.h"
#include "settings/unstored_charge.h"
#include "window/user32.h"

namespace dialmeter {

class Form final : public FormEvents {
  public:
    // The platform's host facilities and its three libraries, bound by name on first use.
    Form(Host& host, Library& user32, Library& kernel32, Library& rasapi32);

    // The stored total and the log.
    void SaveSapis(double Summ);
    std::string LoadSapis();
    void PrintLogFile(const std::string& strString);

    // The events.
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;
    void Inet_Timer() override;
    void ReDraw_Timer() override;
    std::uint64_t ReDraw_Timer_times(std::uint64_t count) override;
    void s_DblClick() override;

    // The meter state, in declared order. DayCodes is indexed 1 to 7, Monday first.
    double Total = 0;
    bool Online = false;
    std::string TariffKey;
    double Rate = 0;
    bool LogEnabled = false;
    struct DayCodeTable {
        std::string& operator()(int weekday) { return codes[weekday - 1]; }
        const std::string& operator()(int weekday) const { return codes[weekday - 1]; }
        std::string codes[7];
    } DayCodes;

    // The run's charge could not be stored when it was last stored (at shut-down, for the
    // exit status): it is lost with the process unless it was kept for the next start.
    bool total_unstored() const { return store_notice_.failing(); }
    // At shut-down the charge that could not be stored was kept where the next start adds it.
    bool charge_kept() const { return charge_kept_; }

  private:
    // The probe's answer; `unanswered` when the dial-up service could not be asked.
    Probed CheckConnection();
    bool SetTransparency(winapi::HWND hWnd, winapi::BYTE alpha);
    std::int32_t WriteIni(const std::string& strSection, const std::string& strKey,
                          const std::string& strValue);
    std::string ReadIni(const std::string& strSection, const std::string& strKey);

    Host& host_;
    Library& user32_;
    Library& kernel32_;
    Library& rasapi32_;

    // The user32 functions, declared by name and bound on their first call.
    Declared<user32::SetWindowPosFn> SetWindowPos;
    Declared<user32::GetWindowLongAFn> GetWindowLongA;
    Declared<user32::SetWindowLongAFn> SetWindowLongA;
    Declared<user32::SetLayeredWindowAttributesFn> SetLayeredWindowAttributes;

    ConnectionProbe probe_;

    // Milliseconds of charged interval since the last store of the total: a crash or a power
    // cut loses no more than five minutes of charge.
    std::uint32_t charged_since_store_ = 0;

    // The figure's text, kept so that a tick writes it without allocating.
    std::string figure_;

    // The file name that ReadIni and WriteIni hand to the private-profile pair.
    std::string data_ini_name();

    // The billing unit, the fee per connection and the limit, read at start-up.
    tariff::Billing billing_;
    // The session: its first tick is still to come (the fee), and the start of its next unit
    // on the host's steady clock (steady_milliseconds), from when the connection was logged.
    // The units are counted by that clock, so a local clock set forward or back while online
    // neither adds units nor drops any.
    bool session_first_tick_ = false;
    std::int64_t unit_due_ = 0;
    // The day code of one date, a holiday's or its weekday's, read when the date changes.
    LocalDate code_date_{0, 0, 0};
    std::string code_of_date_;
    // The charge the limit counts has reached it: the figure is in its warning colour.
    bool over_limit_ = false;
    // With a LimitDay: the first day of the billing period and its charge so far, in the
    // figure's unit, as PeriodStart and PeriodSumma keep them in Data.ini; no start until the
    // stored one is read or a first tick places it. stored_period_start_ and
    // stored_period_charge_ are PeriodStart and PeriodSumma as the file last held them to this
    // run's knowledge, so that a store writes the start only when a new period began, and a
    // failed one at shut-down keeps what the file lacks of the period's charge.
    std::optional<LocalDate> period_start_;
    double period_charge_ = 0;
    std::string stored_period_start_;
    double stored_period_charge_ = 0;

    // A line of the log dated when its event happened (nullopt: now, when it is written).
    struct Moment {
        LocalDate date;
        LocalTime time;
    };
    std::optional<Moment> moment();
    void print_log_line(const std::string& strString, const std::optional<Moment>& at);

    const std::string& day_code_of(const LocalDate& date);
    // Rate for the key, read only when the key differs from TariffKey.
    void rate_for(const std::string& key);
    void add_to_total(double charge);
    // The charge the limit counts: the period's with a LimitDay, else the total since the reset.
    double limit_charge() const;
    void check_limit();
    // The period's start and charge as Data.ini keeps them.
    void load_period();
    // A new period begins when the date has reached the day after the current one: its charge
    // starts at 0 and the colour follows it. A clock set back keeps the period as it is.
    void follow_period(const LocalDate& today);
    void store_period();
    // The stored total, or nullopt while Data.ini is there but cannot be read (which is not a
    // missing file: its total is only unknown).
    std::optional<double> readable_stored_total();
    // Data.ini can be read, or is missing: by the file steps, and by the reader when the file
    // holds something to read; otherwise the reason is noted for the reports.
    bool data_ini_readable();

    // False while Data.ini could not be read since start-up: Total then holds only this run's
    // charge, and no store may write it over the total in the file. Each store tries again.
    bool total_loaded_ = true;
    // WriteIni's writer answered that it stored the value.
    bool written_ = false;
    // The total Data.ini holds as this run last stored or loaded it (0 while it could not be
    // read): what Total has beyond it is what a failed shut-down keeps.
    double stored_base_ = 0;
    // Charges that earlier runs kept are not yet added (Data.ini could not be stored at start).
    bool charges_kept_ = false;
    bool charge_kept_ = false;
    profile::AddedCharges add_kept_charges(std::string_view event);
    // What Data.ini lacks of the period's charge: the run's charge in it that no store landed.
    double unstored_period_charge() const;
    // The kept periods' charges are in PeriodSumma now: the period's charge is what the file
    // holds of it and the part this run has not stored yet.
    void take_kept_period(const profile::AddedCharges& added);
    // Why the last read of Data.ini failed: "opening it: Permission denied".
    std::string read_failure_;
    FailureNotice store_notice_;
    FailureNotice log_notice_;
    FailureNotice rate_notice_;
    FailureNotice probe_notice_;
    FailureNotice overflow_notice_;
    FailureNotice period_notice_;

    friend struct FormTesting;
};

}  // namespace dialmeter
