// The Windows meter end to end under Wine: dialmeter.exe in a program folder of its own with its
// Data.ini and the stand-in "RasApi32.dll", whose state file the test changes while it runs.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "host/user_language.h"
#include "tests/win32/wine_util.h"
#include "text/translation.h"

namespace dialmeter::wine_test {
namespace {

std::wstring widen(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

// The user's decimal separator: "," under ru_RU, "." under en_US.
std::wstring decimal() {
    wchar_t text[8] = L".";
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 8);
    return text;
}

std::wstring from_cp1251(const std::string& bytes) {
    int n = MultiByteToWideChar(1251, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(1251, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
    return out;
}

// Every meter started here speaks its texts as written, the question Russian and the messages
// English, whichever Windows it runs in: the tests read them. One test asks for Windows' own
// language instead.
const bool kTextsAsWritten = SetEnvironmentVariableW(L"LANGUAGE", L"C") != FALSE;

bool ends_with(const std::wstring& text, const std::wstring& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Data.ini with short intervals, logging on, a stored total of 12.34 and one rate for every
// hour: 36000 hundredths an hour is 0.01 each 100 ms tick.
std::string data_ini(bool log = true) {
    std::string ini =
        "[General]\r\nIntervalInet=100\r\nIntervalReDraw=100\r\n"
        "LogFile=" +
        std::string(log ? "1" : "0") + "\r\nSumma=12340\r\n\r\n[Stoimost]\r\n";
    for (const char* day : {"Pn", "Wt", "Sr", "Cht", "Pt", "Cb", "Ws"}) {
        for (int hour = 0; hour < 24; ++hour) {
            ini += std::string(day) + std::to_string(hour) + "=36000\r\n";
        }
    }
    return ini;
}

struct FindWindowOf {
    DWORD pid;
    const wchar_t* class_name;
    HWND found = nullptr;
};

BOOL CALLBACK find_window_of(HWND hwnd, LPARAM param) {
    auto* find = reinterpret_cast<FindWindowOf*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t name[64];
    if (pid == find->pid && GetClassNameW(hwnd, name, 64) > 0 &&
        lstrcmpiW(name, find->class_name) == 0) {
        find->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

std::wstring window_text(HWND hwnd) {
    wchar_t text[512];
    int n = GetWindowTextW(hwnd, text, 512);
    return std::wstring(text, static_cast<std::size_t>(n > 0 ? n : 0));
}

struct FindText {
    const wchar_t* text;
    bool found = false;
};

BOOL CALLBACK find_text(HWND hwnd, LPARAM param) {
    auto* find = reinterpret_cast<FindText*>(param);
    find->found = find->found || window_text(hwnd) == find->text;
    return TRUE;
}

bool has_child_text(HWND parent, const wchar_t* text) {
    FindText find{text};
    EnumChildWindows(parent, &find_text, reinterpret_cast<LPARAM>(&find));
    return find.found;
}

// One run of the meter in a program folder of its own: the temporary folder, or the folders
// `below` it (names joined by backslashes); the program file is `exe` there.
class Meter {
  public:
    explicit Meter(const std::string& ini, bool with_ras = true, const std::wstring& below = {},
                   const std::wstring& exe = L"dialmeter.exe")
        : dir_(temp_.path()) {
        for (std::size_t start = 0; start < below.size();) {
            std::size_t end = below.find(L'\\', start);
            end = end == std::wstring::npos ? below.size() : end;
            dir_ += L"\\" + below.substr(start, end - start);
            EXPECT_TRUE(CreateDirectoryW(dir_.c_str(), nullptr)) << narrow(dir_);
            start = end + 1;
        }
        exe_ = file(exe);
        EXPECT_TRUE(CopyFileW(full_path(widen(DIALMETER_METER_EXE)).c_str(), exe_.c_str(), FALSE));
        if (with_ras) {
            EXPECT_TRUE(CopyFileW(full_path(widen(DIALMETER_RAS_STUB)).c_str(),
                                  file(L"RasApi32.dll").c_str(), FALSE));
        }
        if (!ini.empty()) {
            EXPECT_TRUE(write_bytes(file(L"Data.ini"), ini));
        }
        set_state("none");
    }

    ~Meter() {
        if (overridden_) {
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kOverrides, L"shell32");
        }
        if (process_.hProcess != nullptr) {
            if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process_.hProcess, 1);
                WaitForSingleObject(process_.hProcess, 5000);
            }
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
    }

    // The stand-in shell32.dll beside the program, recording the notices in notices.txt. Wine
    // loads it for dialmeter.exe by the program's own override in the registry (native, else
    // builtin), taken away again with the run; explorer.exe keeps Wine's own.
    void with_notice_stub() {
        EXPECT_TRUE(CopyFileW(full_path(widen(DIALMETER_SHELL32_STUB)).c_str(),
                              file(L"shell32.dll").c_str(), FALSE));
        const wchar_t mode[] = L"native,builtin";
        EXPECT_EQ(
            RegSetKeyValueW(HKEY_CURRENT_USER, kOverrides, L"shell32", REG_SZ, mode, sizeof mode),
            ERROR_SUCCESS);
        overridden_ = true;
    }
    // The recorded Shell_NotifyIconW calls, each as its tab-separated fields (UTF-8).
    std::vector<std::vector<std::string>> notices() {
        std::vector<std::vector<std::string>> calls;
        const std::string text = read_bytes(file(L"notices.txt"));
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1) {
            std::vector<std::string> fields;
            const std::string line = text.substr(start, end - start);
            for (std::size_t from = 0;;) {
                const std::size_t tab = line.find('\t', from);
                fields.push_back(line.substr(from, tab - from));
                if (tab == std::string::npos) {
                    break;
                }
                from = tab + 1;
            }
            calls.push_back(std::move(fields));
        }
        return calls;
    }
    int count_logged_prefix(const std::wstring& message) {
        int n = 0;
        for (const std::wstring& line : log()) {
            n += line.find(L": " + message) != std::wstring::npos ? 1 : 0;
        }
        return n;
    }

    void set_state(const std::string& state) {
        ASSERT_TRUE(write_bytes(file(L"ras-state.txt"), state));
    }

    // Starts the meter and waits for its window. Wine takes the DLL beside the program for its
    // own rasapi32 when the test runs with WINEDLLOVERRIDES=rasapi32=n: Wine reads that from
    // the Unix environment it starts in, not from the Windows one a parent hands over.
    // With `errors`, its standard output and error go to that file.
    void start(const std::wstring& errors = {}) {
        launch(errors);
        ASSERT_TRUE(wait_until([&] { return form() != nullptr; })) << "no meter window";
    }

    // Starts the meter and waits for nothing. `errors` as for start(); without it and with
    // `no_handles`, the meter has no standard handles at all, as when Explorer starts it.
    void launch(const std::wstring& errors, bool no_handles = false) {
        if (process_.hProcess != nullptr) {
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
            process_ = {};
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        HANDLE file = INVALID_HANDLE_VALUE;
        if (!errors.empty()) {
            SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
            file = CreateFileW(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdOutput = startup.hStdError = file;
        } else if (no_handles) {
            startup.dwFlags = STARTF_USESTDHANDLES;
        }
        std::wstring command = L"\"" + exe_ + L"\"";
        const BOOL started =
            CreateProcessW(exe_.c_str(), command.data(), nullptr, nullptr, !errors.empty(), 0,
                           nullptr, dir_.c_str(), &startup, &process_);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        }
        ASSERT_TRUE(started);
    }

    HWND window_of_class(const wchar_t* class_name) {
        FindWindowOf find{process_.dwProcessId, class_name};
        EnumWindows(&find_window_of, reinterpret_cast<LPARAM>(&find));
        return find.found;
    }
    HWND form() { return window_of_class(L"DialmeterForm"); }
    HWND question() { return window_of_class(L"#32770"); }
    // A dialog box of the meter's is shown: its window exists a moment before its title and
    // texts are set, and is shown once they are.
    bool box_shown() {
        HWND box = question();
        return box != nullptr && IsWindowVisible(box);
    }
    HWND label() { return FindWindowExW(form(), nullptr, L"Static", nullptr); }
    bool visible() { return IsWindowVisible(form()) != FALSE; }
    std::wstring figure() { return window_text(label()); }

    // The log's lines, decoded from Windows-1251; `raw` gets the bytes themselves.
    std::vector<std::wstring> log(std::string* raw = nullptr) {
        std::string bytes = read_bytes(file(L"LogFile.log"));
        if (raw != nullptr) {
            *raw = bytes;
        }
        std::vector<std::wstring> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            lines.push_back(from_cp1251(bytes.substr(start, end - start)));
        }
        return lines;
    }
    bool logged(const std::wstring& message) {
        for (const std::wstring& line : log()) {
            if (ends_with(line, L": " + message)) {
                return true;
            }
        }
        return false;
    }
    int count_logged(const std::wstring& message) {
        int n = 0;
        for (const std::wstring& line : log()) {
            n += ends_with(line, L": " + message) ? 1 : 0;
        }
        return n;
    }

    // "Summa" as kernel32 reads it.
    std::string summa() {
        char value[256];
        std::string name = ansi(file(L"Data.ini"));
        DWORD n = GetPrivateProfileStringA("General", "Summa", "", value, 255, name.c_str());
        return std::string(value, n);
    }

    // Ends the meter the way Windows' task list does: WM_CLOSE to its windows.
    void taskkill() { run_quietly(L"taskkill.exe /im dialmeter.exe"); }

    static void run_quietly(std::wstring command) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                 0, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = startup.hStdError = nul;
        PROCESS_INFORMATION kill{};
        ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   nullptr, &startup, &kill));
        WaitForSingleObject(kill.hProcess, 20000);
        CloseHandle(kill.hProcess);
        CloseHandle(kill.hThread);
        CloseHandle(nul);
    }

    // The same program file started once more, beside the running meter; its end is awaited.
    // Gives its exit code, or nullopt when it still runs after `milliseconds`.
    std::optional<DWORD> start_another(DWORD milliseconds = 20000) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION other{};
        std::wstring command = L"\"" + exe_ + L"\"";
        if (!CreateProcessW(exe_.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            dir_.c_str(), &startup, &other)) {
            ADD_FAILURE() << "CreateProcessW failed";
            return std::nullopt;
        }
        std::optional<DWORD> code;
        if (WaitForSingleObject(other.hProcess, milliseconds) == WAIT_OBJECT_0) {
            DWORD value = 0;
            GetExitCodeProcess(other.hProcess, &value);
            code = value;
        } else {
            TerminateProcess(other.hProcess, 1);
        }
        CloseHandle(other.hProcess);
        CloseHandle(other.hThread);
        return code;
    }

    // The task list's hard end (taskkill /f /pid): nothing of the meter runs.
    void kill_hard() {
        std::wstring command = L"taskkill.exe /f /pid " + std::to_wstring(process_.dwProcessId);
        run_quietly(command);
    }

    // The close of this meter alone, as a task list sends it.
    void close() { PostMessageW(form(), WM_CLOSE, 0, 0); }

    bool exited(DWORD milliseconds = 60000) {
        return WaitForSingleObject(process_.hProcess, milliseconds) == WAIT_OBJECT_0;
    }
    DWORD exit_code() {
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

    const std::wstring& folder() const { return dir_; }
    std::wstring file(const std::wstring& name) const { return dir_ + L"\\" + name; }

  private:
    static std::string ansi(const std::wstring& text) {
        int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string out(static_cast<std::size_t>(n), '\0');
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
        out.resize(out.size() - 1);
        return out;
    }

    static constexpr const wchar_t* kOverrides =
        L"Software\\Wine\\AppDefaults\\dialmeter.exe\\DllOverrides";

    TempFolder temp_;
    std::wstring dir_;
    std::wstring exe_;
    PROCESS_INFORMATION process_{};
    bool overridden_ = false;
};

void click(int x, int y, int times) {
    int width = GetSystemMetrics(SM_CXSCREEN);
    int height = GetSystemMetrics(SM_CYSCREEN);
    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dx = (x * 65535 + width / 2) / (width - 1);
    move.mi.dy = (y * 65535 + height / 2) / (height - 1);
    move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &move, sizeof move);
    for (int i = 0; i < times; ++i) {
        INPUT press[2]{};
        press[0].type = press[1].type = INPUT_MOUSE;
        press[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        press[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        SendInput(2, press, sizeof press[0]);
    }
}

void press_enter() {
    INPUT key[2]{};
    key[0].type = key[1].type = INPUT_KEYBOARD;
    key[0].ki.wVk = key[1].ki.wVk = VK_RETURN;
    key[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, key, sizeof key[0]);
}

// The notice at the limit: the meter asks the notification area for a balloon at each
// crossing (the stand-in shell32.dll beside it records the calls), and takes its icon away
// when it ends.
TEST(meter, asks_the_notification_area_for_a_notice_at_each_crossing_of_the_limit) {
    // 1.00 a tick from 12.34: the first tick crosses the limit of 12.40, and after a reset the
    // thirteenth.
    std::string ini = data_ini();
    ini.replace(ini.find("Summa=12340\r\n"), 13, "Summa=12340\r\nLimit=1240\r\n");
    for (std::size_t at = 0; (at = ini.find("=36000\r\n", at)) != std::string::npos;) {
        ini.replace(at, 8, "=3600000\r\n");
    }
    Meter meter(ini);
    meter.with_notice_stub();
    meter.start();
    meter.set_state("connected");
    ASSERT_TRUE(wait_until([&] { return meter.notices().size() == 1; }));
    std::vector<std::vector<std::string>> calls = meter.notices();
    ASSERT_EQ(calls[0].size(), 7u);
    EXPECT_EQ(calls[0][0], "add");
    EXPECT_EQ(calls[0][1], "ITN");
    EXPECT_EQ(calls[0][3], std::to_string(NIIF_WARNING));
    EXPECT_EQ(calls[0][4], "dialmeter");
    EXPECT_EQ(calls[0][5], "Превышен лимит");
    EXPECT_EQ(calls[0][6].rfind("Расход с последнего обнуления: 13", 0), 0u) << calls[0][6];
    EXPECT_TRUE(calls[0][6].ends_with(" при лимите 12" + narrow(decimal()) + "40")) << calls[0][6];
    EXPECT_EQ(meter.count_logged_prefix(L"Превышен лимит: "), 1);

    // A reset and the next crossing: the same icon's balloon again.
    click(40, 15, 2);
    ASSERT_TRUE(wait_until([&] { return meter.question() != nullptr; }));
    press_enter();
    ASSERT_TRUE(wait_until([&] { return meter.notices().size() == 2; }));
    calls = meter.notices();
    EXPECT_EQ(calls[1][0], "modify");
    EXPECT_EQ(calls[1][5], "Превышен лимит");
    EXPECT_EQ(meter.count_logged_prefix(L"Превышен лимит: "), 2);

    meter.taskkill();
    ASSERT_TRUE(meter.exited());
    EXPECT_EQ(meter.exit_code(), 0u);
    calls = meter.notices();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2][0], "delete");
}

// Wine's own shell32 (and its notification area) takes the same calls: the meter crosses,
// logs and ends as without a notice.
TEST(meter, crosses_the_limit_beside_wines_own_notification_area) {
    std::string ini = data_ini();
    ini.replace(ini.find("Summa=12340\r\n"), 13, "Summa=12340\r\nLimit=1240\r\n");
    Meter meter(ini);
    meter.start();
    meter.set_state("connected");
    ASSERT_TRUE(wait_until([&] { return meter.count_logged_prefix(L"Превышен лимит: ") == 1; }));
    meter.taskkill();
    ASSERT_TRUE(meter.exited());
    EXPECT_EQ(meter.exit_code(), 0u);
}

// Billing units are counted by the system's steady clock: a unit of a second at 1.00 each, and
// as many units charged as seconds began while the connection was up, however the ticks came.
TEST(meter, charges_a_unit_for_each_second_begun_online) {
    std::string ini = data_ini();
    ini.replace(ini.find("Summa=12340\r\n"), 13, "Summa=0\r\nBillingUnit=1\r\n");
    for (std::size_t at = 0; (at = ini.find("=36000\r\n", at)) != std::string::npos;) {
        ini.replace(at, 8, "=360000\r\n");
    }
    Meter meter(ini);
    meter.start();
    ASSERT_TRUE(wait_until([&] { return meter.logged(L"Загрузка завершена"); }));
    const ULONGLONG connected = GetTickCount64();
    meter.set_state("connected");
    // Three units: the second and third came a second apart by the meter's own clock.
    ASSERT_TRUE(wait_until([&] { return meter.figure().rfind(L"3" + decimal(), 0) == 0; }));
    meter.set_state("none");
    ASSERT_TRUE(wait_until([&] { return !meter.visible(); }));
    const ULONGLONG hidden = GetTickCount64();
    meter.taskkill();
    ASSERT_TRUE(meter.exited());
    // Summa in thousandths: 1000 a unit. The session lay within what the test saw of it, and a
    // unit began at its start and at each second after; 50 ms for the two clocks' grain.
    const double units = std::stod(meter.summa()) / 1000;
    EXPECT_GE(units, 3.0);
    EXPECT_LE(units, static_cast<double>((hidden - connected + 50) / 1000 + 1)) << meter.summa();
}

TEST(meter, shows_counts_resets_hides_and_stores_through_a_whole_connection) {
    Meter meter(data_ini());
    meter.start();
    HWND form = meter.form();

    // Start-up with no connection: the window prepared and hidden.
    ASSERT_TRUE(wait_until([&] { return meter.logged(L"Загрузка завершена"); }));
    EXPECT_FALSE(meter.visible());
    RECT rect;
    GetWindowRect(form, &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right - rect.left, 89);  // 1335 twips at 96 dots per inch
    EXPECT_EQ(rect.bottom - rect.top, 34);  // 510 twips
    LONG ex_style = GetWindowLongW(form, GWL_EXSTYLE);
    EXPECT_TRUE(ex_style & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(ex_style & WS_EX_TOPMOST);
    EXPECT_TRUE(ex_style & WS_EX_LAYERED);
    EXPECT_EQ(GetWindowLongW(form, GWL_STYLE) & (WS_POPUP | WS_CAPTION | WS_THICKFRAME), WS_POPUP);
    COLORREF key = 0;
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(form, &key, &alpha, &flags));
    EXPECT_EQ(key, RGB(1, 0, 0));
    EXPECT_EQ(alpha, 200);
    EXPECT_EQ(flags, static_cast<DWORD>(LWA_COLORKEY | LWA_ALPHA));
    GetWindowRect(meter.label(), &rect);
    EXPECT_EQ(rect.right - rect.left, 89);
    EXPECT_EQ(rect.bottom - rect.top, 49);  // 735 twips: below the window's edge
    EXPECT_EQ(meter.figure(), L"");

    // The first listed connection still dialling: not up, whatever the second's state.
    meter.set_state("dialling connected");
    Sleep(500);
    EXPECT_FALSE(meter.visible());

    // Connected: shown, and the figure grows from the stored 12.34 in the user's form.
    meter.set_state("connected");
    ASSERT_TRUE(wait_until([&] { return meter.visible(); }));
    // The window is shown before the line is logged.
    EXPECT_TRUE(wait_until([&] { return meter.logged(L"Обнаружена связь с сетью"); }));
    ASSERT_TRUE(wait_until([&] { return meter.figure().rfind(L"12" + decimal() + L"4", 0) == 0; }))
        << "figure " << std::string(meter.figure().begin(), meter.figure().end());
    GetWindowRect(form, &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);

    // A double-click on the figure: the store and the log line, then the question; Enter
    // answers Yes.
    click(20, 15, 2);
    ASSERT_TRUE(wait_until([&] { return meter.box_shown(); })) << "no question";
    HWND question = meter.question();
    EXPECT_EQ(window_text(question), L"Очистка памяти");
    EXPECT_TRUE(has_child_text(question, L"Вы действительно желаете очистить данное поле"));
    EXPECT_NE(GetDlgItem(question, IDYES), nullptr);
    EXPECT_NE(GetDlgItem(question, IDNO), nullptr);
    EXPECT_EQ(GetDlgItem(question, IDCANCEL), nullptr);
    std::string stored = meter.summa();
    EXPECT_EQ(stored.rfind("12", 0), 0u) << stored;
    bool reset_logged = false;
    for (const std::wstring& line : meter.log()) {
        if (line.find(L": Обнуление счетчика: 12") != std::wstring::npos &&
            ends_with(line, L" -> 0")) {
            reset_logged = true;
        }
    }
    EXPECT_TRUE(reset_logged);
    press_enter();
    ASSERT_TRUE(wait_until([&] { return meter.question() == nullptr; })) << "question stays";
    ASSERT_TRUE(wait_until([&] { return meter.figure().rfind(L"0" + decimal(), 0) == 0; }))
        << "the total was not reset";

    // The connection drops: hidden, the total stored through kernel32, the loss logged.
    meter.set_state("none");
    ASSERT_TRUE(wait_until([&] { return !meter.visible(); }));
    ASSERT_TRUE(wait_until([&] { return meter.logged(L"Связь с сетью потерена"); }));
    std::string summa = meter.summa();
    EXPECT_FALSE(summa.empty());
    EXPECT_LT(std::stod(summa), 1000.0) << summa;  // below 1.00 after the reset

    // The platform closes the form: shut-down logged, the total stored once more.
    meter.taskkill();
    ASSERT_TRUE(meter.exited());
    EXPECT_EQ(meter.exit_code(), 0u);
    std::vector<std::wstring> lines = meter.log();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(ends_with(lines.back(), L": Завершение работы"));
    EXPECT_EQ(meter.count_logged(L"Завершение работы"), 1);
}

// The question in the user's language as Windows says it (LANGUAGE, else the preferred UI
// languages), its buttons the system's own: run in a Russian Windows with the other tests, and
// in an English one (tests/win32/CMakeLists.txt).
TEST(meter, asks_in_the_users_language_with_the_systems_buttons) {
    // Windows' own language, which Wine takes from the locale it runs in: the Russian one of
    // tests/win32/with-wine, or the English one of the ".en_US" runs.
    ASSERT_TRUE(kTextsAsWritten);
    SetEnvironmentVariableW(L"LANGUAGE", nullptr);
    use_language(user_language());
    const Language language = used_language();
    const std::wstring title = widen(tr("Очистка памяти"));
    const std::wstring prompt = widen(tr("Вы действительно желаете очистить данное поле"));
    use_language(Language::none);
    auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr ? value : "");
    };
    ASSERT_EQ(language, posix_language({.lc_all = variable("LC_ALL"),
                                        .lc_messages = variable("LC_MESSAGES"),
                                        .lang = variable("LANG")}));
    ASSERT_NE(language, Language::none);
    EXPECT_EQ(title, language == Language::en ? L"Clear memory" : L"Очистка памяти");

    Meter meter(data_ini());
    meter.start();
    meter.set_state("connected");
    ASSERT_TRUE(wait_until([&] { return meter.visible(); }));
    click(20, 15, 2);
    ASSERT_TRUE(wait_until([&] {
        HWND box = meter.question();
        return box != nullptr && IsWindowVisible(box);
    })) << "no question";
    HWND question = meter.question();
    EXPECT_EQ(window_text(question), title);
    EXPECT_TRUE(has_child_text(question, prompt.c_str()));
    const std::wstring yes = window_text(GetDlgItem(question, IDYES));
    EXPECT_NE(yes.find(language == Language::en ? L"Yes" : L"Да"), std::wstring::npos)
        << std::string(yes.begin(), yes.end());
    press_enter();
    ASSERT_TRUE(wait_until([&] { return meter.question() == nullptr; })) << "question stays";
    meter.taskkill();
    EXPECT_TRUE(meter.exited());
    // The log speaks as it always has.
    EXPECT_TRUE(meter.logged(L"Завершение работы"));
}

// Windows-1251 whatever the ANSI code page (under 1252 each line was "?"), dated in the user's
// own forms (dd.MM.yyyy H:mm:ss under ru_RU, M/d/yyyy h:mm:ss tt under en_US).
TEST(meter, writes_its_log_in_windows_1251_with_the_users_date_and_time) {
    Meter meter(data_ini());
    meter.set_state("connected");
    SYSTEMTIME started;
    GetLocalTime(&started);
    meter.start();
    ASSERT_TRUE(wait_until([&] { return meter.logged(L"Загрузка завершена"); }));
    EXPECT_TRUE(meter.visible());
    meter.taskkill();
    ASSERT_TRUE(meter.exited());
    SYSTEMTIME ended;
    GetLocalTime(&ended);

    std::string raw;
    std::vector<std::wstring> lines = meter.log(&raw);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(ends_with(lines[0], L": Запуск приложения"));
    EXPECT_TRUE(ends_with(lines[1], L": Обнаружена связь с сетью"));
    EXPECT_TRUE(ends_with(lines[2], L": Загрузка завершена"));
    EXPECT_TRUE(ends_with(lines[3], L": Завершение работы"));
    EXPECT_NE(raw.find("\xC7\xE0\xE2\xE5\xF0\xF8\xE5\xED\xE8\xE5\x20\xF0\xE0\xE1\xEE\xF2\xFB\r\n"),
              std::string::npos);
    // The first line's date and time: those of one second of the run, in the user's forms.
    FILETIME from, to;
    SystemTimeToFileTime(&started, &from);
    SystemTimeToFileTime(&ended, &to);
    ULARGE_INTEGER at{{from.dwLowDateTime, from.dwHighDateTime}};
    const ULARGE_INTEGER end{{to.dwLowDateTime, to.dwHighDateTime}};
    at.QuadPart -= at.QuadPart % 10'000'000;
    bool found = false;
    for (; !found && at.QuadPart <= end.QuadPart; at.QuadPart += 10'000'000) {
        FILETIME moment{at.LowPart, at.HighPart};
        SYSTEMTIME st;
        FileTimeToSystemTime(&moment, &st);
        wchar_t date[80] = {}, time[80] = {};
        GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 80);
        GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, 80);
        found = lines[0].rfind(std::wstring(date) + L" " + time + L": ", 0) == 0;
    }
    EXPECT_TRUE(found) << narrow(lines[0]);
    // Closing while connected logs no loss.
    EXPECT_FALSE(meter.logged(L"Связь с сетью потерена"));
}

TEST(meter, stores_the_total_once_when_the_session_ends) {
    Meter meter(data_ini());
    meter.set_state("connected");
    meter.start();
    ASSERT_TRUE(wait_until([&] { return meter.figure().rfind(L"12" + decimal(), 0) == 0; }));
    HWND form = meter.form();
    EXPECT_TRUE(SendMessageW(form, WM_QUERYENDSESSION, 0, 0));
    SendMessageW(form, WM_ENDSESSION, TRUE, 0);
    // A close after the session's end finds the form already unloaded.
    PostMessageW(form, WM_CLOSE, 0, 0);
    ASSERT_TRUE(meter.exited());
    EXPECT_EQ(meter.count_logged(L"Завершение работы"), 1);
    EXPECT_EQ(meter.summa().rfind("12", 0), 0u) << meter.summa();
    EXPECT_GT(std::stod(meter.summa()), 12340.0);
}

// A store that Windows refuses (a read-only Data.ini) is said on the standard error the meter
// was started with, naming the file, the step and the reason, and the exit code tells of the
// lost total.
TEST(meter, says_a_failed_store_on_its_standard_error) {
    Meter meter(data_ini());
    const std::wstring data = meter.file(L"Data.ini");
    ASSERT_TRUE(SetFileAttributesW(data.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::wstring errors = meter.file(L"errors.txt");
    meter.start(errors);
    ASSERT_TRUE(wait_until([&] { return meter.logged(L"Загрузка завершена"); }));
    meter.close();
    ASSERT_TRUE(meter.exited());
    EXPECT_EQ(meter.exit_code(), 1u);
    SetFileAttributesW(data.c_str(), FILE_ATTRIBUTE_NORMAL);
    const std::string said = read_bytes(errors);
    EXPECT_NE(said.find("dialmeter: SaveSapis: cannot store the total of 12" + narrow(decimal()) +
                        "34 in "),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("Data.ini: looking at it: it is read-only; it stays in memory"),
              std::string::npos)
        << said;
    EXPECT_EQ(meter.summa(), "12340");
}

// A charge that the store at shut-down cannot put into Data.ini (read-only here) is kept beside
// it, and the next start, with Data.ini writable again, adds it to the total once.
TEST(meter, keeps_a_charge_it_cannot_store_and_adds_it_at_the_next_start) {
    Meter meter(data_ini());
    const std::wstring data = meter.file(L"Data.ini");
    ASSERT_TRUE(SetFileAttributesW(data.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::wstring errors = meter.file(L"errors.txt");
    meter.set_state("connected");
    meter.start(errors);
    ASSERT_TRUE(wait_until([&] { return meter.figure().rfind(L"12" + decimal(), 0) == 0; }));
    ASSERT_TRUE(wait_until([&] { return meter.figure() != L"12" + decimal() + L"34"; }));
    meter.close();
    ASSERT_TRUE(meter.exited());
    EXPECT_EQ(meter.exit_code(), 1u);
    const std::string said = read_bytes(errors);
    EXPECT_NE(said.find("that could not be stored in "), std::string::npos) << said;
    EXPECT_NE(said.find("Data.ini.unstored-"), std::string::npos) << said;
    EXPECT_NE(said.find("the next start of the meter adds it to the total there"),
              std::string::npos)
        << said;
    EXPECT_EQ(meter.summa(), "12340");

    SetFileAttributesW(data.c_str(), FILE_ATTRIBUTE_NORMAL);
    meter.set_state("none");
    meter.start();
    ASSERT_TRUE(wait_until([&] { return meter.count_logged(L"Загрузка завершена") == 2; }));
    meter.close();
    ASSERT_TRUE(meter.exited());
    EXPECT_EQ(meter.exit_code(), 0u);
    EXPECT_GT(std::stod(meter.summa()), 12340.0);
    const std::string ini = read_bytes(data);
    EXPECT_EQ(ini.find("Unstored="), std::string::npos) << ini;
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW(meter.file(L".Data.ini.unstored-*").c_str(), &found);
    EXPECT_EQ(find, INVALID_HANDLE_VALUE);
    if (find != INVALID_HANDLE_VALUE) {
        FindClose(find);
    }
}

TEST(meter, runs_without_data_ini_or_ras_library_and_creates_the_total_at_close) {
    Meter meter("", false);
    meter.start();
    Sleep(1000);
    EXPECT_FALSE(meter.visible());
    meter.taskkill();
    ASSERT_TRUE(meter.exited());
    EXPECT_EQ(meter.exit_code(), 0u);
    EXPECT_FALSE(file_exists(meter.file(L"LogFile.log")));
    EXPECT_EQ(meter.summa(), "0");
    std::string ini = read_bytes(meter.file(L"Data.ini"));
    EXPECT_NE(ini.find("[General]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Summa=0"), std::string::npos) << ini;
}

// kernel32's reader reads nothing of a Data.ini whose full name has 260 characters or more,
// though the file steps open it: the total it did not load is not stored over, and the exit
// status tells of the run's charge that could not be stored. One character less, the settings
// are read (the log is on) and the total is stored back. (No RasApi32.dll loads from so long a
// folder: the meter sees no connection either way.)
TEST(meter, keeps_the_total_of_a_data_ini_whose_name_kernel32_cannot_read) {
    for (const std::size_t length : {259u, 260u}) {
        SCOPED_TRACE(length);
        // Folders below the temporary one, 60 characters each, to make Data.ini's full name
        // `length` characters long.
        const std::size_t base = TempFolder().path().size() + std::wcslen(L"\\Data.ini");
        std::wstring below(length - base - 1, L'm');
        for (std::size_t at = 60; at + 1 < below.size(); at += 61) {
            below[at] = L'\\';
        }
        // Windows starts no program whose name has 260 characters or more: a short one.
        Meter meter(data_ini(), true, below, L"m.exe");
        const std::wstring data = meter.file(L"Data.ini");
        ASSERT_EQ(data.size(), length);
        const std::string before = read_bytes(data);
        const std::wstring errors = meter.file(L"errors.txt");
        meter.start(errors);
        ASSERT_TRUE(wait_until([&] {
            return length < 260 ? meter.logged(L"Загрузка завершена")
                                : read_bytes(errors).find("Form_Load") != std::string::npos;
        }));
        meter.close();
        ASSERT_TRUE(meter.exited());
        const std::string said = read_bytes(errors);
        if (length < 260) {
            EXPECT_EQ(meter.exit_code(), 0u) << said;
            EXPECT_EQ(meter.count_logged(L"Завершение работы"), 1);
            EXPECT_NE(read_bytes(data).find("\r\nSumma=12340\r\n"), std::string::npos);
            EXPECT_EQ(said, "");
        } else {
            EXPECT_EQ(meter.exit_code(), 1u);
            EXPECT_EQ(read_bytes(data), before);
            EXPECT_FALSE(file_exists(meter.file(L"LogFile.log")));
            EXPECT_NE(said.find("Form_Load: cannot read " + narrow(data) +
                                ": reading it with kernel32's GetPrivateProfileStringA: it reads "
                                "nothing of the file, which is there and not empty; its total is "
                                "not known, nothing is stored over it"),
                      std::string::npos)
                << said;
        }
    }
}

// A program folder whose name the ANSI code page cannot write (Cyrillic under 1252, Greek under
// 1251): the meter would read no settings and store nowhere there. It ends at once with exit
// 1, having read and written nothing, and says why on its standard error; started with none (by
// Explorer, a shortcut, at logon) it says so in a message box, since nothing else would be seen.
TEST(meter, refuses_a_folder_whose_name_the_code_page_cannot_write) {
    const UINT acp = GetACP();
    Meter meter(data_ini(), true, acp == 1251 ? L"Μετρητής" : L"Счётчик");
    const std::string before = read_bytes(meter.file(L"Data.ini"));
    const std::string why = "the program's folder " + narrow(meter.folder()) +
                            ": its name cannot be written in Windows-" + std::to_string(acp) +
                            ", the system's code page, in which the meter and its tools name "
                            "their files: move it to a folder named in that code page (Latin "
                            "letters), or set Windows' language for non-Unicode programs to one "
                            "that writes the name (Russian for Cyrillic); the meter does not start";

    TempFolder elsewhere;
    const std::wstring errors = elsewhere.file(L"errors.txt");
    meter.launch(errors);
    ASSERT_TRUE(meter.exited());
    EXPECT_EQ(meter.exit_code(), 1u);
    EXPECT_EQ(read_bytes(errors), "dialmeter: " + why + "\r\n");

    meter.launch({}, true);
    ASSERT_TRUE(wait_until([&] { return meter.box_shown(); })) << "no message box";
    HWND box = meter.question();
    EXPECT_EQ(window_text(box), L"dialmeter");
    std::wstring sentence = widen(why) + L".";
    sentence[0] = L'T';
    EXPECT_TRUE(has_child_text(box, sentence.c_str())) << why;
    EXPECT_EQ(meter.form(), nullptr);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(meter.exited());
    EXPECT_EQ(meter.exit_code(), 1u);

    EXPECT_EQ(read_bytes(meter.file(L"Data.ini")), before);
    EXPECT_FALSE(file_exists(meter.file(L"LogFile.log")));
}

// A second meter for a folder would store its own total over the first one's: it must end
// before it reads or writes anything there, and show nothing.
TEST(one_meter, a_second_start_for_the_folder_ends_at_once_and_the_first_charges_on) {
    Meter meter(data_ini());
    meter.set_state("connected");
    meter.start();
    ASSERT_TRUE(wait_until([&] { return meter.logged(L"Загрузка завершена"); }));
    ASSERT_TRUE(wait_until([&] { return meter.figure().rfind(L"12" + decimal(), 0) == 0; }));
    const std::string log_before = read_bytes(meter.file(L"LogFile.log"));
    const std::string ini_before = read_bytes(meter.file(L"Data.ini"));

    EXPECT_EQ(meter.start_another(), std::optional<DWORD>(1));
    EXPECT_EQ(read_bytes(meter.file(L"LogFile.log")), log_before);
    EXPECT_EQ(read_bytes(meter.file(L"Data.ini")), ini_before);
    EXPECT_FALSE(meter.exited(0));

    // The first one goes on charging and storing as if the second had never started.
    Sleep(500);
    meter.set_state("none");
    ASSERT_TRUE(wait_until([&] { return meter.logged(L"Связь с сетью потерена"); }));
    const std::string stored_at_loss = meter.summa();
    EXPECT_GT(std::stod(stored_at_loss), 12340.0) << stored_at_loss;
    meter.close();
    ASSERT_TRUE(meter.exited());
    std::vector<std::wstring> lines = meter.log();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(ends_with(lines[0], L": Запуск приложения"));
    EXPECT_TRUE(ends_with(lines[1], L": Обнаружена связь с сетью"));
    EXPECT_TRUE(ends_with(lines[2], L": Загрузка завершена"));
    EXPECT_TRUE(ends_with(lines[3], L": Связь с сетью потерена"));
    EXPECT_TRUE(ends_with(lines[4], L": Завершение работы"));
    EXPECT_EQ(meter.summa(), stored_at_loss);
}

// dialmeter-ini.exe reset asks for the meter's own named mutex: refused while the meter runs,
// made once it has ended, and logged in Windows-1251 as the meter logs a reset.
TEST(one_meter, dialmeter_ini_reset_waits_for_the_meter_to_end) {
    Meter meter(data_ini());
    meter.start();
    ASSERT_TRUE(wait_until([&] { return meter.logged(L"Загрузка завершена"); }));
    const std::wstring out = meter.file(L"reset.txt");
    const auto reset = [&]() -> std::optional<DWORD> {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE file = CreateFileW(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = startup.hStdError = file;
        PROCESS_INFORMATION tool{};
        std::wstring command = L"\"" + full_path(widen(DIALMETER_INI_EXE)) + L"\" reset \"" +
                               meter.file(L"Data.ini") + L"\"";
        const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                                            nullptr, nullptr, &startup, &tool);
        CloseHandle(file);
        if (!started) {
            return std::nullopt;
        }
        DWORD code = 0;
        const bool ended = WaitForSingleObject(tool.hProcess, 60000) == WAIT_OBJECT_0;
        GetExitCodeProcess(tool.hProcess, &code);
        CloseHandle(tool.hProcess);
        CloseHandle(tool.hThread);
        return ended ? std::optional<DWORD>(code) : std::nullopt;
    };
    EXPECT_EQ(reset(), 1u);
    EXPECT_NE(read_bytes(out).find("dialmeter-ini: nothing reset: a meter runs for "),
              std::string::npos)
        << read_bytes(out);
    EXPECT_EQ(meter.summa(), "12340");
    EXPECT_EQ(meter.count_logged_prefix(L"Обнуление счетчика: "), 0);

    meter.taskkill();
    ASSERT_TRUE(meter.exited());
    EXPECT_EQ(reset(), 0u) << read_bytes(out);
    EXPECT_EQ(meter.summa(), "0");
    EXPECT_EQ(meter.count_logged(L"Обнуление счетчика: 12" + decimal() + L"34 -> 0"), 1);
}

TEST(one_meter, a_meter_ended_by_taskkill_f_leaves_nothing_that_blocks_the_next_start) {
    Meter meter(data_ini());
    meter.start();
    ASSERT_TRUE(wait_until([&] { return meter.logged(L"Загрузка завершена"); }));
    meter.kill_hard();
    ASSERT_TRUE(meter.exited());
    EXPECT_EQ(meter.count_logged(L"Завершение работы"), 0);

    meter.start();
    ASSERT_TRUE(wait_until([&] { return meter.count_logged(L"Загрузка завершена") == 2; }));
    meter.close();
    ASSERT_TRUE(meter.exited());
    EXPECT_EQ(meter.exit_code(), 0u);
    EXPECT_EQ(meter.count_logged(L"Завершение работы"), 1);
    EXPECT_EQ(meter.summa(), "12340");
}

TEST(one_meter, meters_in_two_folders_run_side_by_side) {
    Meter first(data_ini());
    Meter second(data_ini());
    first.start();
    second.start();
    for (Meter* meter : {&first, &second}) {
        EXPECT_TRUE(wait_until([&] { return meter->logged(L"Загрузка завершена"); }));
    }
    for (Meter* meter : {&first, &second}) {
        meter->close();
        ASSERT_TRUE(meter->exited());
        EXPECT_EQ(meter->exit_code(), 0u);
        EXPECT_EQ(meter->count_logged(L"Запуск приложения"), 1);
        EXPECT_EQ(meter->count_logged(L"Завершение работы"), 1);
    }
}

}  // namespace
}  // namespace dialmeter::wine_test
