// The Windows host: the form f as a Win32 window with the label s, its two timers, and the
// facilities the meter takes from its platform.
//  [X] popup window without frame (WS_POPUP), no taskbar button or task-list entry
//      (WS_EX_TOOLWINDOW), double-clicks (CS_DBLCLKS)
//  [X] label s: a static control over the whole window and cut off below it, "Ravie" 15.75 pt
//      italic (GDI's nearest font where it is absent), button-face background, button-text colour
//  [X] twips to pixels through the DPI of the window's monitor (GetDpiForWindow, Windows 10; the
//      system's DPI before it), each size rounded to the nearest pixel; the manifest declares
//      the program aware of each monitor's DPI, so Windows never stretches its bitmap
//  [X] a change of the monitor's DPI while running (WM_DPICHANGED): window, label and font
//      made again at the new DPI
//  [X] timers by SetTimer on the window's thread; interval 0 stops one
//  [X] the question by MessageBoxW, owned by the form
//  [X] the system part of Windows (win32_system.h), the user's number settings re-read when
//      the regional settings change
//  [X] the form's events through the run time (run_time.h): Unload once, on WM_CLOSE or at once
//      on WM_ENDSESSION (also during the question); the window destroyed when the outermost
//      handler has returned
//  [X] an error a handler raises is reported (OutputDebugString, standard error)
//  [X] showing the window does not take the keyboard focus (SW_SHOWNOACTIVATE)
//  [X] notices as a balloon of an icon in the notification area (Shell_NotifyIconW of
//      "shell32.dll", bound by name at the first notice); the icon goes with the window
//  [ ] the form's icon: the window shows none anywhere, so none is loaded (the program file
//      carries one, for Explorer and the setup's shortcuts)
#pragma once

#include <string>

#include "host/host.h"
#include "host/run_time.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_text.h"

namespace dialmeter::win32 {

class Win32Host final : public Host, public Win32System {
  public:
    // Registers the form's window class and creates the form hidden, with its label and its
    // timers at their design intervals (Inet 1000, ReDraw 500). ok() is false when Windows
    // refused the window.
    Win32Host();
    ~Win32Host() override;
    Win32Host(const Win32Host&) = delete;
    Win32Host& operator=(const Win32Host&) = delete;

    bool ok() const { return hwnd_ != nullptr; }

    // Raises Load, delivers the events until the form is closed, and gives the exit code: 1
    // when Windows refused a timer (the form is then closed at once, its shut-down run).
    int run(FormEvents& form);

    winapi::HWND hWnd() override { return reinterpret_cast<winapi::HWND>(hwnd_); }
    void set_left(int twips) override;
    void set_top(int twips) override;
    void set_visible(bool visible) override;
    void set_task_visible(bool visible) override;
    void set_label_text(std::string_view text) override;
    void set_label_warning(bool warning) override;
    void notify(std::string_view title, std::string_view body) override;

    void set_interval(TimerId timer, std::uint32_t milliseconds) override;
    std::uint32_t interval(TimerId timer) const override;

    int MsgBox(std::string_view prompt, int buttons, std::string_view title) override;

  private:
    friend struct WindowProc;

    int to_pixels(int twips) const;
    // The window's and the label's sizes and the label's font for `dpi`.
    void apply_dpi(int dpi);
    void place();
    void remove_notice_icon();

    // Windows handles, kept opaque so that this header needs no <windows.h>.
    void* instance_ = nullptr;
    void* hwnd_ = nullptr;
    void* label_ = nullptr;
    bool label_warning_ = false;
    // shell32, loaded at the first notice, and the notification area's icon once added.
    void* shell32_ = nullptr;
    bool notice_icon_ = false;
    void* font_ = nullptr;
    void* form_brush_ = nullptr;
    int dpi_ = 96;
    int left_ = 0;  // twips
    int top_ = 0;
    std::uint32_t intervals_[2] = {};
    bool loop_running_ = false;
    bool timer_refused_ = false;
    RunTime run_time_;
};

// Reports why the meter does not start: as report_error does, and in a message box (as a
// sentence) when the meter has no standard error to say it on (started from Explorer, a
// shortcut or at logon), since nothing else of it would be seen.
void report_refusal(std::string_view what);

}  // namespace dialmeter::win32
