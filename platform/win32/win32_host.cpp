#include "platform/win32/win32_host.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>

#include "platform/win32/win32_locale.h"
#include "settings/profile_file.h"
#include "window/design.h"

namespace dialmeter::win32 {
namespace {

constexpr wchar_t kFormClass[] = L"DialmeterForm";
constexpr UINT_PTR kLabelId = 1;

// The label's font size in hundredths of a point, for MulDiv's whole numbers.
constexpr int kFontCentipoints = static_cast<int>(window::kLabelFont.points * 100 + 0.5);
static_assert(kFontCentipoints == 1575);

UINT_PTR timer_id(TimerId timer) {
    return timer == TimerId::Inet ? 1 : 2;
}

std::size_t timer_index(TimerId timer) {
    return timer == TimerId::Inet ? 0 : 1;
}

HWND as_window(void* handle) {
    return static_cast<HWND>(handle);
}

// The DPI of the window's monitor: GetDpiForWindow from Windows 10 (1607) on, bound by name;
// before it the system's DPI, which a program that declares itself DPI-aware reads as it is
// (one that does not always reads 96, and Windows stretches its window).
int window_dpi(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto get_dpi_for_window = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32"), "GetDpiForWindow")));
    if (get_dpi_for_window != nullptr) {
        if (const UINT dpi = get_dpi_for_window(hwnd); dpi != 0) {
            return static_cast<int>(dpi);
        }
    }
    int dpi = USER_DEFAULT_SCREEN_DPI;
    if (HDC screen = GetDC(nullptr); screen != nullptr) {
        dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
    }
    return dpi;
}

}  // namespace

// The window procedure, with access to the host that created the window.
struct WindowProc {
    static LRESULT CALLBACK call(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    static LRESULT handle(Win32Host& host, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
};

void report_refusal(std::string_view what) {
    report_error(what);
    HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
    if (errors == nullptr || errors == INVALID_HANDLE_VALUE) {
        // The line as a sentence of its own.
        std::wstring text = widen(what) + L".";
        text[0] = static_cast<wchar_t>(std::towupper(text[0]));
        MessageBoxW(nullptr, text.c_str(), L"dialmeter", MB_OK | MB_ICONERROR);
    }
}

Win32Host::Win32Host()
    : instance_(GetModuleHandleW(nullptr)), run_time_(*this, [this] {
          if (hwnd_ != nullptr) {
              DestroyWindow(as_window(hwnd_));
          }
      }) {
    form_brush_ = CreateSolidBrush(RGB(255, 255, 0));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &WindowProc::call;
    wc.hInstance = static_cast<HINSTANCE>(instance_);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(form_brush_);
    wc.lpszClassName = kFormClass;
    RegisterClassExW(&wc);

    // Made at no size: its monitor, and so its DPI, is known once it exists.
    hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, kFormClass, L"dialmeter", WS_POPUP, 0, 0, 0, 0,
                            nullptr, nullptr, static_cast<HINSTANCE>(instance_), this);
    if (hwnd_ == nullptr) {
        return;
    }
    // SS_NOTIFY makes the static control report its double-clicks (STN_DBLCLK); SS_LEFT wraps a
    // text wider than the box onto further lines, which the box then cuts off.
    label_ = CreateWindowExW(0, L"STATIC", L"",
                             WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOTIFY | SS_NOPREFIX, 0, 0, 0, 0,
                             as_window(hwnd_), reinterpret_cast<HMENU>(kLabelId),
                             static_cast<HINSTANCE>(instance_), nullptr);
    apply_dpi(window_dpi(as_window(hwnd_)));
    run_time_.create_timers();
}

Win32Host::~Win32Host() {
    if (hwnd_ != nullptr) {
        DestroyWindow(as_window(hwnd_));
    }
    if (font_ != nullptr) {
        DeleteObject(static_cast<HGDIOBJ>(font_));
    }
    UnregisterClassW(kFormClass, static_cast<HINSTANCE>(instance_));
    if (form_brush_ != nullptr) {
        DeleteObject(static_cast<HGDIOBJ>(form_brush_));
    }
}

int Win32Host::run(FormEvents& form) {
    loop_running_ = true;
    run_time_.load(form);
    MSG msg;
    // The window's end posts WM_QUIT, which ends the loop.
    bool running = hwnd_ != nullptr;
    while (running && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    loop_running_ = false;
    // However the loop ended, the form is unloaded: the total is stored.
    run_time_.request_close();
    return timer_refused_ ? 1 : 0;
}

LRESULT CALLBACK WindowProc::call(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    Win32Host* self;
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        self = static_cast<Win32Host*>(create->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<Win32Host*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (self == nullptr) {
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    return handle(*self, hwnd, message, wparam, lparam);
}

LRESULT WindowProc::handle(Win32Host& host, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_TIMER:
            if (wparam == timer_id(TimerId::Inet)) {
                host.run_time_.tick(TimerId::Inet);
            } else if (wparam == timer_id(TimerId::ReDraw)) {
                host.run_time_.tick(TimerId::ReDraw);
            }
            return 0;
        case WM_COMMAND:
            if (reinterpret_cast<HWND>(lparam) == host.label_ && HIWORD(wparam) == STN_DBLCLK) {
                host.run_time_.double_click();
            }
            return 0;
        case WM_LBUTTONDBLCLK:
            // The label covers the window; a click on the form itself counts as on the label.
            host.run_time_.double_click();
            return 0;
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wparam);
            SetTextColor(
                dc, host.label_warning_ ? window::kWarningTextColor : GetSysColor(COLOR_BTNTEXT));
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            SetBkMode(dc, OPAQUE);
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_DPICHANGED:
            // The monitor's DPI changed, or the window is on another monitor now: its sizes in
            // twips stay, its pixels follow. The corner it is pinned to stays its place.
            host.apply_dpi(HIWORD(wparam));
            return 0;
        case WM_SETTINGCHANGE:
            if (lparam != 0 && lstrcmpiW(reinterpret_cast<LPCWSTR>(lparam), L"intl") == 0) {
                host.reread_number_settings();
            }
            break;
        case WM_CLOSE:
            host.run_time_.request_close();
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            // The process may end as soon as this returns: the total is stored now, even in the
            // middle of the question.
            if (wparam != 0) {
                host.run_time_.unload_now();
            }
            return 0;
        case WM_DESTROY:
            host.remove_notice_icon();
            KillTimer(hwnd, timer_id(TimerId::Inet));
            KillTimer(hwnd, timer_id(TimerId::ReDraw));
            // Only a running loop is ended (a window destroyed from a message sent by another
            // thread leaves GetMessage waiting otherwise); a quit left in the queue would end
            // the next loop of this thread at once.
            if (host.loop_running_) {
                PostQuitMessage(0);
            }
            return 0;
        case WM_NCDESTROY:
            host.hwnd_ = nullptr;
            host.label_ = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

int Win32Host::to_pixels(int twips) const {
    return MulDiv(twips, dpi_, window::kTwipsPerInch);
}

void Win32Host::apply_dpi(int dpi) {
    dpi_ = dpi;
    const window::FontDesign& design = window::kLabelFont;
    HFONT font =
        CreateFontW(-MulDiv(kFontCentipoints, dpi_, 7200), 0, 0, 0, design.weight, design.italic,
                    design.underline, design.strikethrough, design.charset, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Ravie");
    if (label_ != nullptr) {
        SetWindowPos(as_window(label_), nullptr, 0, 0, to_pixels(window::kLabelWidth),
                     to_pixels(window::kLabelHeight), SWP_NOZORDER | SWP_NOACTIVATE);
        if (font != nullptr) {
            SendMessageW(as_window(label_), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        }
    }
    // The old font goes only once the label draws with the new one.
    if (font != nullptr) {
        if (font_ != nullptr) {
            DeleteObject(static_cast<HGDIOBJ>(font_));
        }
        font_ = font;
    }
    if (hwnd_ != nullptr) {
        SetWindowPos(as_window(hwnd_), nullptr, to_pixels(left_), to_pixels(top_),
                     to_pixels(window::kFormWidth), to_pixels(window::kFormHeight),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void Win32Host::place() {
    if (hwnd_ != nullptr) {
        SetWindowPos(as_window(hwnd_), nullptr, to_pixels(left_), to_pixels(top_), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void Win32Host::set_left(int twips) {
    left_ = twips;
    place();
}

void Win32Host::set_top(int twips) {
    top_ = twips;
    place();
}

void Win32Host::set_visible(bool visible) {
    if (hwnd_ != nullptr) {
        ShowWindow(as_window(hwnd_), visible ? SW_SHOWNOACTIVATE : SW_HIDE);
    }
}

void Win32Host::set_task_visible(bool visible) {
    if (hwnd_ == nullptr) {
        return;
    }
    LONG_PTR style = GetWindowLongPtrW(as_window(hwnd_), GWL_EXSTYLE);
    if (visible) {
        style = (style & ~static_cast<LONG_PTR>(WS_EX_TOOLWINDOW)) | WS_EX_APPWINDOW;
    } else {
        style = (style & ~static_cast<LONG_PTR>(WS_EX_APPWINDOW)) | WS_EX_TOOLWINDOW;
    }
    SetWindowLongPtrW(as_window(hwnd_), GWL_EXSTYLE, style);
}

void Win32Host::set_label_text(std::string_view text) {
    if (label_ != nullptr) {
        SetWindowTextW(as_window(label_), widen(text).c_str());
    }
}

void Win32Host::set_label_warning(bool warning) {
    if (warning != label_warning_) {
        label_warning_ = warning;
        if (label_ != nullptr) {
            InvalidateRect(as_window(label_), nullptr, TRUE);
        }
    }
}

namespace {

using ShellNotifyIconWFn = BOOL(WINAPI*)(DWORD, NOTIFYICONDATAW*);
constexpr UINT kNoticeIcon = 1;

// As much of the text as the field holds, ended within it.
template <std::size_t N>
void copy_text(wchar_t (&field)[N], std::string_view text) {
    const std::wstring wide = widen(text);
    const std::size_t n = std::min(wide.size(), N - 1);
    wide.copy(field, n);
    field[n] = L'\0';
}

ShellNotifyIconWFn shell_notify_icon(void* shell32) {
    return shell32 == nullptr
               ? nullptr
               : reinterpret_cast<ShellNotifyIconWFn>(reinterpret_cast<void*>(
                     GetProcAddress(static_cast<HMODULE>(shell32), "Shell_NotifyIconW")));
}

}  // namespace

// The notice is the balloon of the meter's icon in the notification area: added at the first
// notice, changed at the next ones, removed with the window.
void Win32Host::notify(std::string_view title, std::string_view body) {
    if (hwnd_ == nullptr) {
        return;
    }
    if (shell32_ == nullptr) {
        shell32_ = LoadLibraryW(L"shell32.dll");
    }
    const ShellNotifyIconWFn notify_icon = shell_notify_icon(shell32_);
    if (notify_icon == nullptr) {
        return;
    }
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = as_window(hwnd_);
    data.uID = kNoticeIcon;
    data.uFlags = NIF_ICON | NIF_TIP | NIF_INFO;
    data.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_WARNING));
    copy_text(data.szTip, "dialmeter");
    copy_text(data.szInfoTitle, title);
    copy_text(data.szInfo, body);
    data.dwInfoFlags = NIIF_WARNING;
    if (notice_icon_) {
        notify_icon(NIM_MODIFY, &data);
    } else {
        notice_icon_ = notify_icon(NIM_ADD, &data) != FALSE;
    }
}

void Win32Host::remove_notice_icon() {
    const ShellNotifyIconWFn notify_icon = shell_notify_icon(shell32_);
    if (!notice_icon_ || notify_icon == nullptr || hwnd_ == nullptr) {
        return;
    }
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = as_window(hwnd_);
    data.uID = kNoticeIcon;
    notify_icon(NIM_DELETE, &data);
    notice_icon_ = false;
}

void Win32Host::set_interval(TimerId timer, std::uint32_t milliseconds) {
    intervals_[timer_index(timer)] = milliseconds;
    if (hwnd_ == nullptr) {
        return;
    }
    // SetTimer on a running timer's id restarts its count with the new interval.
    if (milliseconds == 0) {
        KillTimer(as_window(hwnd_), timer_id(timer));
    } else if (SetTimer(as_window(hwnd_), timer_id(timer), milliseconds, nullptr) == 0) {
        // A meter whose timer never ticks would run on charging nothing: it says why and
        // closes, storing its total, once the handler in progress is done.
        const DWORD error = GetLastError();
        report_error("SetTimer", "Windows refused a timer (error " + std::to_string(error) +
                                     "); the meter ends rather than run without it");
        timer_refused_ = true;
        run_time_.request_close();
    }
}

std::uint32_t Win32Host::interval(TimerId timer) const {
    return intervals_[timer_index(timer)];
}

// The interrupt time without the time asleep, in 100 ns: as CLOCK_MONOTONIC on Linux, it
// stands still while the system sleeps or hibernates, so a session that a sleep cut is not
// charged units for it.
int Win32Host::MsgBox(std::string_view prompt, int buttons, std::string_view title) {
    return MessageBoxW(as_window(hwnd_), widen(prompt).c_str(), widen(title).c_str(),
                       static_cast<UINT>(buttons));
}

}  // namespace dialmeter::win32
