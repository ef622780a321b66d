// Notices through the desktop's notification service (org.freedesktop.Notifications) on the
// user's session bus, for the X11 and the Wayland meter alike.
//
//   [X] libdbus-1 loaded by name at the first notice: a meter that never shows one never loads it
//   [X] the session bus of DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus; never a bus
//       started for the notice (no autolaunch)
//   [X] sent from a thread of its own: a bus or a service that is slow or hung never holds up
//       the meter's ticks
//   [X] nothing at all where there is no bus, no service or no libdbus-1
//   [ ] actions, icons of the meter's own, replacing an earlier notice
#pragma once

#include <memory>
#include <string>

namespace dialmeter::linux_host {

class DesktopNotices {
  public:
    DesktopNotices();
    // A notice still being sent is left to finish or to end with the process.
    ~DesktopNotices();
    DesktopNotices(const DesktopNotices&) = delete;
    DesktopNotices& operator=(const DesktopNotices&) = delete;

    // Title and body in UTF-8; returns at once.
    void notify(std::string title, std::string body);

    struct Queue;

  private:
    void start_sending();

    std::shared_ptr<Queue> queue_;
};

// The session bus's address as the meter reaches it, or "" when there is none to reach.
std::string session_bus_address();

}  // namespace dialmeter::linux_host
