// The Windows platform layer on Wine: libraries bound by name, the ANSI code page, the user's
// regional settings and the host's window, timers, events and files.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/library.h"
#include "log/event_log.h"
#include "platform/win32/win32_host.h"
#include "platform/win32/win32_library.h"
#include "platform/win32/win32_locale.h"
#include "platform/win32/win32_one_meter.h"
#include "platform/win32/win32_text.h"
#include "settings/profile_api.h"
#include "tests/win32/wine_util.h"
#include "text/codepage.h"

namespace dialmeter::win32 {
namespace {

bool russian_user() {
    return PRIMARYLANGID(LANGIDFROMLCID(GetUserDefaultLCID())) == LANG_RUSSIAN && GetACP() == 1251;
}

TEST(win32_library, binds_kernel32_by_name_and_calls_through_the_table_type) {
    Win32Library kernel32("kernel32");
    ASSERT_TRUE(kernel32.loaded());
    Declared<kernel32::GetPrivateProfileStringAFn> get(kernel32, "GetPrivateProfileStringA");
    char buffer[16] = {};
    EXPECT_EQ(get("General", "Summa", "none", buffer, 15, "Z:\\no\\such\\Data.ini"), 4u);
    EXPECT_STREQ(buffer, "none");
    Declared<void()> missing(kernel32, "NoSuchProcedure");
    EXPECT_THROW(missing(), EntryPointNotFound);
}

TEST(win32_library, missing_library_is_not_loaded_and_raises_at_each_call) {
    Win32Library absent("NoSuchLibrary-dialmeter.dll");
    EXPECT_FALSE(absent.loaded());
    EXPECT_EQ(absent.find("RasEnumConnectionsA"), nullptr);
    Declared<void()> fn(absent, "RasEnumConnectionsA");
    EXPECT_THROW(fn(), LibraryNotFound);
    EXPECT_THROW(fn(), LibraryNotFound);
}

TEST(win32_locale, grouping_texts) {
    struct Row {
        const char* text;
        std::vector<int> sizes;
        bool repeat;
    };
    const Row rows[] = {
        {"3;0", {3}, true},     {"3;2;0", {3, 2}, true}, {"3", {3}, false},
        {"3;2", {3, 2}, false}, {"0", {}, false},        {"", {}, false},
    };
    for (const Row& row : rows) {
        NumberSettings settings;
        apply_grouping(row.text, settings);
        EXPECT_EQ(settings.group_sizes, row.sizes) << row.text;
        EXPECT_EQ(settings.repeat_last, row.repeat) << row.text;
    }
}

TEST(win32_locale, russian_user_settings) {
    if (!russian_user()) {
        GTEST_SKIP() << "needs Wine under LANG=ru_RU.UTF-8 (code page 1251)";
    }
    NumberSettings settings = user_number_settings();
    EXPECT_EQ(settings.decimal_separator, ",");
    EXPECT_EQ(settings.group_separator, "\u00A0");
    EXPECT_EQ(settings.group_sizes, std::vector<int>{3});
    EXPECT_TRUE(settings.repeat_last);
    EXPECT_EQ(settings.negative_form, 1);
    EXPECT_EQ(short_date_text({2007, 7, 3}), "03.07.2007");
    EXPECT_EQ(long_time_text({14, 5, 9, 0}), "14:05:09");
}

TEST(win32_text, ansi_code_page_1251_agrees_with_ours) {
    if (!russian_user()) {
        GTEST_SKIP() << "needs Wine under LANG=ru_RU.UTF-8 (code page 1251)";
    }
    AnsiCodePage ansi;
    Cp1251 ours;
    EXPECT_EQ(ansi.to_ansi("Завершение работы"),
              "\xC7\xE0\xE2\xE5\xF0\xF8\xE5\xED\xE8\xE5\x20\xF0\xE0\xE1\xEE\xF2\xFB");
    EXPECT_EQ(ansi.to_ansi("日本"), "??");
    for (int b = 1; b < 256; ++b) {
        std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(ansi.from_ansi(byte), ours.from_ansi(byte)) << "byte " << b;
        EXPECT_EQ(ansi.to_ansi(ours.from_ansi(byte)), byte) << "byte " << b;
    }
}

// The host's events, counted; each handler may act on the host.
struct Recorder : FormEvents {
    Win32Host* host = nullptr;
    int loads = 0, unloads = 0, inet = 0, redraw = 0, dblclicks = 0;
    std::function<void()> on_redraw;
    void Form_Load() override {
        ++loads;
        host->set_interval(TimerId::Inet, 0);
        host->set_interval(TimerId::ReDraw, 20);
    }
    void Form_Unload(int&) override { ++unloads; }
    void Inet_Timer() override { ++inet; }
    void ReDraw_Timer() override {
        ++redraw;
        if (on_redraw) {
            on_redraw();
        }
    }
    void s_DblClick() override { ++dblclicks; }
};

HWND form_window(Win32Host& host) {
    return reinterpret_cast<HWND>(host.hWnd());
}

// The one-meter name is the folder's, however the path to it is written.
TEST(win32_one_meter, one_name_for_each_folder_however_it_is_written) {
    wine_test::TempFolder folder;
    const std::wstring& path = folder.path();
    const std::wstring name = one_meter_name(path);
    EXPECT_EQ(name.rfind(L"Local\\dialmeter-", 0), 0u);
    EXPECT_EQ(name.size(), std::wstring(L"Local\\dialmeter-").size() + 16);
    std::wstring upper = path;
    std::wstring lower = path;
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
    std::wstring forward = path;
    for (wchar_t& c : forward) {
        c = c == L'\\' ? L'/' : c;
    }
    wchar_t short_path[MAX_PATH] = {};
    GetShortPathNameW(path.c_str(), short_path, MAX_PATH);
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    SetCurrentDirectoryW(path.c_str());
    const std::wstring from_relative = one_meter_name(L".");
    SetCurrentDirectoryW(current);
    const std::wstring same[] = {path + L"\\", upper,      lower,
                                 forward,      short_path, path + L"\\sub\\.."};
    for (const std::wstring& written : same) {
        EXPECT_EQ(one_meter_name(written), name) << narrow(written);
    }
    EXPECT_EQ(from_relative, name);
    CreateDirectoryW(folder.file(L"other").c_str(), nullptr);
    EXPECT_NE(one_meter_name(folder.file(L"other")), name);
    EXPECT_NE(one_meter_name(path + L"x"), name);
}

TEST(win32_host, creates_the_form_as_designed) {
    Win32Host host;
    ASSERT_TRUE(host.ok());
    HWND form = form_window(host);
    EXPECT_FALSE(IsWindowVisible(form));
    EXPECT_EQ(GetWindowLongW(form, GWL_STYLE) & (WS_POPUP | WS_CAPTION | WS_THICKFRAME), WS_POPUP);
    EXPECT_TRUE(GetWindowLongW(form, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(GetClassLongW(form, GCL_STYLE) & CS_DBLCLKS);
    HWND label = FindWindowExW(form, nullptr, L"Static", nullptr);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(GetWindowLongW(label, GWL_STYLE) & SS_NOTIFY);
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    RECT rect;
    GetWindowRect(form, &rect);
    EXPECT_EQ(rect.right - rect.left, MulDiv(1335, dpi, 1440));
    EXPECT_EQ(rect.bottom - rect.top, MulDiv(510, dpi, 1440));
    GetWindowRect(label, &rect);
    EXPECT_EQ(rect.bottom - rect.top, MulDiv(735, dpi, 1440));
    LOGFONTW font{};
    HFONT handle = reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0));
    ASSERT_NE(handle, nullptr);
    GetObjectW(handle, sizeof font, &font);
    EXPECT_STREQ(font.lfFaceName, L"Ravie");
    EXPECT_EQ(font.lfHeight, -MulDiv(1575, dpi, 7200));
    EXPECT_TRUE(font.lfItalic);
    EXPECT_EQ(font.lfWeight, FW_NORMAL);
    EXPECT_EQ(font.lfCharSet, 0);

    host.set_label_text("12,34");
    wchar_t text[32];
    GetWindowTextW(label, text, 32);
    EXPECT_STREQ(text, L"12,34");
    host.set_left(150);  // twips
    host.set_top(300);
    host.set_visible(true);
    GetWindowRect(form, &rect);
    EXPECT_EQ(rect.left, MulDiv(150, dpi, 1440));
    EXPECT_EQ(rect.top, MulDiv(300, dpi, 1440));
    EXPECT_TRUE(IsWindowVisible(form));
    host.set_task_visible(true);
    EXPECT_FALSE(GetWindowLongW(form, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    host.set_task_visible(false);
    EXPECT_TRUE(GetWindowLongW(form, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_EQ(host.interval(TimerId::ReDraw), 500u);
    EXPECT_EQ(host.interval(TimerId::Inet), 1000u);
}

// A monitor of 144 dpi (150 %), as Windows tells a window that moved there or whose monitor's
// scale changed: the window, the label and the font made again at that DPI, the corner kept;
// and back at 96 dpi, the design's pixels.
TEST(win32_host, follows_a_change_of_its_monitors_dpi) {
    Win32Host host;
    ASSERT_TRUE(host.ok());
    HWND form = form_window(host);
    HWND label = FindWindowExW(form, nullptr, L"Static", nullptr);
    ASSERT_NE(label, nullptr);
    struct Case {
        int dpi;
        int width, height, label_height, font_height;
    };
    for (const Case& c : {Case{144, 134, 51, 74, -32}, Case{96, 89, 34, 49, -21}}) {
        RECT suggested{0, 0, c.width, c.height};
        SendMessageW(form, WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        RECT rect;
        GetWindowRect(form, &rect);
        EXPECT_EQ(rect.left, 0) << c.dpi;
        EXPECT_EQ(rect.top, 0) << c.dpi;
        EXPECT_EQ(rect.right - rect.left, c.width) << c.dpi;
        EXPECT_EQ(rect.bottom - rect.top, c.height) << c.dpi;
        GetWindowRect(label, &rect);
        EXPECT_EQ(rect.right - rect.left, c.width) << c.dpi;
        EXPECT_EQ(rect.bottom - rect.top, c.label_height) << c.dpi;
        LOGFONTW font{};
        HFONT handle = reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0));
        ASSERT_NE(handle, nullptr);
        ASSERT_GT(GetObjectW(handle, sizeof font, &font), 0);
        EXPECT_EQ(font.lfHeight, c.font_height) << c.dpi;
        EXPECT_STREQ(font.lfFaceName, L"Ravie");
    }
}

TEST(win32_host, program_folder_and_files_in_the_ansi_code_page) {
    Win32Host host;
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring folder(exe);
    folder.resize(folder.find_last_of(L'\\'));
    EXPECT_EQ(widen(host.program_folder()), folder);
    EXPECT_EQ(host.path_separator(), '\\');

    wine_test::TempFolder temp;
    std::string log = narrow(temp.file(L"LogFile.log"));
    // Windows-1251 whatever the ANSI code page: under 1252 the lines would be "?".
    EXPECT_TRUE(host.append_bytes(log, log_bytes("03.07.2007 14:05:09: Загрузка завершена")));
    EXPECT_TRUE(host.append_bytes(log, log_bytes("второй")));
    EXPECT_EQ(wine_test::read_bytes(temp.file(L"LogFile.log")),
              "03.07.2007 14:05:09: \xC7\xE0\xE3\xF0\xF3\xE7\xEA\xE0 \xE7\xE0\xE2\xE5\xF0\xF8\xE5"
              "\xED\xE0\r\n\xE2\xF2\xEE\xF0\xEE\xE9\r\n");
    if (russian_user()) {
        EXPECT_EQ(host.ansi_file_name("C:\\Счётчик\\Data.ini"),
                  "C:\\\xD1\xF7\xB8\xF2\xF7\xE8\xEA\\Data.ini");
    }
    EXPECT_FALSE(host.append_bytes(narrow(temp.file(L"no-such-folder\\LogFile.log")), "x\r\n"));
}

TEST(win32_host, delivers_load_ticks_and_double_clicks_and_unloads_once_on_close) {
    Win32Host host;
    Recorder form;
    form.host = &host;
    HWND window = form_window(host);
    HWND label = FindWindowExW(window, nullptr, L"Static", nullptr);
    form.on_redraw = [&] {
        if (form.redraw == 3) {
            SendMessageW(window, WM_COMMAND, MAKEWPARAM(1, STN_DBLCLK),
                         reinterpret_cast<LPARAM>(label));
            PostMessageW(window, WM_LBUTTONDBLCLK, 0, 0);
        }
        if (form.redraw == 5) {
            PostMessageW(window, WM_CLOSE, 0, 0);
            PostMessageW(window, WM_CLOSE, 0, 0);
        }
    };
    EXPECT_EQ(host.run(form), 0);
    EXPECT_EQ(form.loads, 1);
    EXPECT_EQ(form.inet, 0);  // its interval set to 0 at Load
    EXPECT_GE(form.redraw, 5);
    EXPECT_EQ(form.dblclicks, 2);
    EXPECT_EQ(form.unloads, 1);
    EXPECT_FALSE(host.ok());
}

TEST(win32_host, session_end_unloads_once) {
    Win32Host host;
    Recorder form;
    form.host = &host;
    HWND window = form_window(host);
    form.on_redraw = [&] {
        if (form.redraw == 1) {
            SendMessageW(window, WM_ENDSESSION, TRUE, 0);
        }
    };
    host.run(form);
    EXPECT_EQ(form.unloads, 1);
}

TEST(win32_host, an_error_in_a_handler_is_reported_and_the_meter_goes_on) {
    Win32Host host;
    Recorder form;
    form.host = &host;
    HWND window = form_window(host);
    form.on_redraw = [&] {
        if (form.redraw == 2) {
            throw std::runtime_error("Overflow");
        }
        if (form.redraw == 4) {
            PostMessageW(window, WM_CLOSE, 0, 0);
        }
    };
    host.run(form);
    EXPECT_GE(form.redraw, 4);
    EXPECT_EQ(form.unloads, 1);
}

TEST(win32_host, close_during_a_handler_waits_for_its_end) {
    Win32Host host;
    Recorder form;
    form.host = &host;
    HWND window = form_window(host);
    int unloads_seen_inside = -1;
    form.on_redraw = [&] {
        if (form.redraw == 1) {
            // As a close from the task list while the question box waits.
            SendMessageW(window, WM_CLOSE, 0, 0);
            unloads_seen_inside = form.unloads;
        }
    };
    host.run(form);
    EXPECT_EQ(unloads_seen_inside, 0);
    EXPECT_EQ(form.unloads, 1);
}

// The question box of a double-click, driven from inside its own message loop: the session
// ends while it waits, and a tick of each timer is posted to the form after that.
struct SessionEndDuringQuestion {
    static inline HWND form = nullptr;
    static inline int step = 0;

    static BOOL CALLBACK close_box(HWND window, LPARAM) {
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (lstrcmpW(name, L"#32770") == 0) {
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
        }
        return TRUE;
    }

    static void CALLBACK drive(HWND, UINT, UINT_PTR id, DWORD) {
        ++step;
        if (step == 1) {
            SendMessageW(form, WM_ENDSESSION, TRUE, 0);
            PostMessageW(form, WM_TIMER, 1, 0);  // Inet
            PostMessageW(form, WM_TIMER, 2, 0);  // ReDraw
        } else {
            // The posted ticks went first: a timer comes only when nothing else is queued.
            KillTimer(nullptr, id);
            EnumThreadWindows(GetCurrentThreadId(), &close_box, 0);
        }
    }
};

TEST(win32_host, no_tick_reaches_the_form_after_the_session_end_unloaded_it_during_the_question) {
    Win32Host host;
    Recorder form;
    form.host = &host;
    SessionEndDuringQuestion::form = form_window(host);
    int answer = 0;
    int ticks_after_unload = 0;
    form.on_redraw = [&] {
        if (form.unloads > 0) {
            ++ticks_after_unload;
        }
        if (form.redraw == 1) {
            SetTimer(nullptr, 0, 50, &SessionEndDuringQuestion::drive);
            answer = host.MsgBox("?", 4, "!");
        }
    };
    host.run(form);
    EXPECT_EQ(SessionEndDuringQuestion::step, 2);
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(form.unloads, 1);
    // Inet's interval is 0 from Load on: its one tick is the one posted after the Unload.
    EXPECT_EQ(form.inet, 0);
    EXPECT_EQ(ticks_after_unload, 0);
}

}  // namespace
}  // namespace dialmeter::win32
