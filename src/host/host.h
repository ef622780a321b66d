// The host facilities the meter form takes from its platform's forms run time, over the
// platform's system part (system.h): what is the desktop's, its one window and label, two
// timers as the desktop delivers them, the question box and the desktop's notices. Each
// desktop implements this once; the core sees nothing else of it, and the rules of delivering
// the form's events are the run time's (run_time.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/system.h"
#include "host/winapi.h"

namespace dialmeter {

enum class TimerId { Inet, ReDraw };

// The form's events, as the host delivers them one at a time on its event thread.
class FormEvents {
  public:
    virtual ~FormEvents() = default;
    virtual void Form_Load() = 0;
    // Cancel is left as it is by the meter: closing always proceeds.
    virtual void Form_Unload(int& Cancel) = 0;
    virtual void Inet_Timer() = 0;
    virtual void ReDraw_Timer() = 0;
    virtual void s_DblClick() = 0;
    // `count` ticks of ReDraw, the first due now and each one interval after the one before,
    // with no other event among them: handled as that many ReDraw_Timer calls would handle
    // them, as many as the form takes in one move. Gives how many it took, at least one; the
    // host then moves its clock to the last of them. For a host that runs in virtual time.
    virtual std::uint64_t ReDraw_Timer_times(std::uint64_t count) {
        if (count > 0) {
            ReDraw_Timer();
        }
        return count > 0 ? 1 : 0;
    }
};

// A System too: the platform's system part, which a host takes as a base of its own
// (posix::PosixSystem, win32::Win32System) or, in virtual time, is.
class Host : public virtual System {
  public:
    ~Host() override = default;

    // The form's window. Positions are in twips (15 to the pixel at 96 dots per inch).
    virtual winapi::HWND hWnd() = 0;
    virtual void set_left(int twips) = 0;
    virtual void set_top(int twips) = 0;
    virtual void set_visible(bool visible) = 0;
    // The program's entry in the system's list of running tasks.
    virtual void set_task_visible(bool visible) = 0;
    // The label s, which covers the window and shows the figure. UTF-8.
    virtual void set_label_text(std::string_view text) = 0;
    // The figure's text colour: the warning colour (window::kWarningTextColor) while the total
    // is at or above the limit, else the button-text colour.
    virtual void set_label_warning(bool warning) = 0;
    // A notice on the desktop, as desktops give one for a battery or a download (UTF-8): the
    // notification service of a Linux desktop, the notification area on Windows. Nothing where
    // the desktop offers none; it never waits on the desktop.
    virtual void notify(std::string_view title, std::string_view body) = 0;

    // Whole milliseconds, 0 to 65535; 0 gives no ticks. A new interval restarts the count.
    virtual void set_interval(TimerId timer, std::uint32_t milliseconds) = 0;
    virtual std::uint32_t interval(TimerId timer) const = 0;

    // The modal question box: prompt, button set code (4: Yes and No, no icon, Yes default) and
    // title; gives the answer code (6: Yes, 7: No).
    virtual int MsgBox(std::string_view prompt, int buttons, std::string_view title) = 0;
};

// MsgBox's button sets (the low four bits of its buttons code) and answer codes.
inline constexpr int vbOKOnly = 0;
inline constexpr int vbOKCancel = 1;
inline constexpr int vbAbortRetryIgnore = 2;
inline constexpr int vbYesNoCancel = 3;
inline constexpr int vbYesNo = 4;
inline constexpr int vbRetryCancel = 5;
inline constexpr int vbOK = 1;
inline constexpr int vbCancel = 2;
inline constexpr int vbAbort = 3;
inline constexpr int vbRetry = 4;
inline constexpr int vbIgnore = 5;
inline constexpr int vbYes = 6;
inline constexpr int vbNo = 7;

}  // namespace dialmeter
