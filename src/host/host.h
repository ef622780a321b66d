// The host facilities the meter form takes from its platform's forms run time: its one
// window and label, two timers, the program folder, the local clock with the user's date and
// time forms, the question box, file output, the ANSI code page and the user's number
// settings, and where an error is reported. Each platform implements this once; the core sees
// nothing else of it, and the rules of delivering the form's events are the run time's
// (run_time.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/winapi.h"
#include "text/calendar.h"
#include "text/codepage.h"
#include "text/number_settings.h"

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

class Host {
  public:
    virtual ~Host() = default;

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

    // The folder of the program file (UTF-8, no trailing separator except at a root), and the
    // separator that joins a file name to it.
    virtual std::string program_folder() = 0;
    virtual char path_separator() const = 0;

    // The local clock, read one reading at a time: the date, then the time of day.
    virtual LocalDate today() = 0;
    virtual LocalTime time_of_day() = 0;
    // Milliseconds of the system's steady clock, which runs only forward, at the pace of real
    // time, and not while the system sleeps, whatever the local clock is set to; its zero means
    // nothing. What a connection was up for is told by it.
    virtual std::int64_t steady_milliseconds() = 0;
    // The user's short date and long time text forms (UTF-8).
    virtual std::string short_date_text(const LocalDate& date) = 0;
    virtual std::string long_time_text(const LocalTime& time) = 0;

    // The modal question box: prompt, button set code (4: Yes and No, no icon, Yes default) and
    // title; gives the answer code (6: Yes, 7: No).
    virtual int MsgBox(std::string_view prompt, int buttons, std::string_view title) = 0;

    // Appends the bytes, as they are, to the end of the file at `path` (UTF-8): the file is
    // created when missing, written in one go and closed again before this returns. False when
    // it could not be opened, written whole or closed.
    virtual bool append_bytes(const std::string& path, std::string_view bytes) = 0;

    // The ANSI code page that texts cross to and from at Data.ini (the log is Windows-1251
    // everywhere).
    virtual const CodePage& ansi_code_page() = 0;
    // A file name as the ANSI private-profile functions take it: Windows converts it to the
    // ANSI code page; Linux passes its file names through as the bytes they are.
    virtual std::string ansi_file_name(const std::string& path) = 0;

    // The user's regional number settings.
    virtual const NumberSettings& number_settings() = 0;

    // An error escaped the handler of `event` ("Form_Load", "Inet_Timer", ...), or an operation
    // of the form ("SaveSapis", "PrintLogFile") failed to store or to log: reported where an
    // unattended meter may report it, off the user's screen.
    virtual void report_error(std::string_view event, std::string_view what) = 0;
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

// A file beside the program: the program folder, the host's separator and the file name, joined
// as they are (at a root the name then holds two separators in a row, which still names the file).
inline std::string program_file(Host& host, std::string_view name) {
    std::string path = host.program_folder();
    path += host.path_separator();
    path += name;
    return path;
}

}  // namespace dialmeter
