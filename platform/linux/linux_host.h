// What the X11 and Wayland hosts share: the system part of POSIX systems (posix_system.h:
// the clock, the user's forms, Windows-1251, files appended per call, errors on standard
// error), and the event loop around each host's own wait.
//   [X] the meter's files in its program folder, or for a meter installed for the system in
//       its user's data folder (meter_files.h)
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
#include "platform/posix/posix_system.h"

namespace dialmeter::linux_host {

class LinuxHost : public Host, public posix::PosixSystem {
  public:
    ~LinuxHost() override = default;
    LinuxHost(const LinuxHost&) = delete;
    LinuxHost& operator=(const LinuxHost&) = delete;

    // The folder of the meter's files: the program's own, or a system install's user's data
    // folder.
    std::string program_folder() override;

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
    DesktopNotices notices_;
};

}  // namespace dialmeter::linux_host
