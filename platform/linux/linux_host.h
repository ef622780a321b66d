// What the X11 and Wayland hosts share: the facilities the meter takes from a POSIX system,
// errors on standard error, and the event loop around each host's own wait.
//   [X] program folder from /proc/self/exe; clock, date and time forms and number settings of
//       the user's locale; Windows-1251 as ANSI code page; files appended per call
//   [X] errors reported on standard error, one line each
//   [X] the ways out (signals, a lost display, the close) only set a flag; the run time hears
//       of them before the next event
//   [X] a double-click raised from the loop once its event is handled, so that the question
//       never runs inside the toolkit's handling of the click
//   [X] notices through the desktop's notification service on the session bus
#pragma once

#include <string>
#include <string_view>

#include "host/host.h"
#include "host/run_time.h"
#include "platform/linux/desktop_notices.h"
#include "platform/posix/posix_locale.h"
#include "text/codepage.h"

namespace dialmeter::linux_host {

class LinuxHost : public Host {
  public:
    ~LinuxHost() override = default;
    LinuxHost(const LinuxHost&) = delete;
    LinuxHost& operator=(const LinuxHost&) = delete;

    std::string program_folder() override;
    char path_separator() const override { return '/'; }

    LocalDate today() override;
    LocalTime time_of_day() override;
    std::int64_t steady_milliseconds() override;
    std::string short_date_text(const LocalDate& date) override;
    std::string long_time_text(const LocalTime& time) override;

    bool append_bytes(const std::string& path, std::string_view bytes) override;

    const CodePage& ansi_code_page() override { return code_page_; }
    std::string ansi_file_name(const std::string& path) override { return path; }

    const NumberSettings& number_settings() override { return number_settings_; }
    void report_error(std::string_view event, std::string_view what) override;
    void notify(std::string_view title, std::string_view body) override {
        notices_.notify(std::string(title), std::string(body));
    }

  protected:
    LinuxHost();

    // Raises Load, then waits for events and handles them (wait_for_events) until a way out is
    // taken; the run time raises Unload once on the way.
    void run_loop(FormEvents& form);
    // One wait of the host's event loop, handling what came.
    virtual void wait_for_events() = 0;
    void take_way_out();
    // From an event's handler: the double-click, raised once the event is done.
    void defer_double_click() { dblclick_pending_ = true; }

    RunTime run_time_{*this};

  private:
    bool dblclick_pending_ = false;
    PosixLocale locale_;
    NumberSettings number_settings_;
    Cp1251 code_page_;
    DesktopNotices notices_;
};

}  // namespace dialmeter::linux_host
