// dialmeter.exe asked for its version or given a wrong option from a console, as from cmd.exe:
// a GUI program, it has no standard handles of its own and answers on the console of the
// program that started it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "dialmeter_version.h"
#include "tests/win32/wine_util.h"

namespace dialmeter::wine_test {
namespace {

// Every character of the console's screen buffer, row after row.
std::wstring screen_text(HANDLE screen) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(screen, &info)) {
        return L"";
    }
    std::wstring text(static_cast<std::size_t>(info.dwSize.X) * info.dwSize.Y, L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen, text.data(), static_cast<DWORD>(text.size()), {0, 0},
                                &read);
    text.resize(read);
    return text;
}

struct ConsoleCase {
    const char* name;
    const wchar_t* arguments;
    DWORD exit_code;
    const wchar_t* shown;
    const wchar_t* language = L"C";  // LANGUAGE: C asks for the texts as written
};

void PrintTo(const ConsoleCase& c, std::ostream* out) {
    *out << c.name;
}

class meter_console : public testing::TestWithParam<ConsoleCase> {};

TEST_P(meter_console, answers_on_the_console_it_was_started_from) {
    // A console of the test's own, whose screen it reads back; its own output stays on the
    // pipe CTest gave it.
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    HANDLE screen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(screen, INVALID_HANDLE_VALUE);

    // The meter alone in a folder, so that a meter that started anyway would show in its files.
    TempFolder folder;
    std::wstring exe = folder.file(L"dialmeter.exe");
    ASSERT_TRUE(CopyFileW(full_path(L"" DIALMETER_METER_EXE).c_str(), exe.c_str(), FALSE));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nullptr;
    PROCESS_INFORMATION process{};
    std::wstring command = L"\"" + exe + L"\" " + GetParam().arguments;
    SetEnvironmentVariableW(L"LANGUAGE", GetParam().language);
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               folder.path().c_str(), &startup, &process));
    bool ended = WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(process.hProcess, 99);
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    std::wstring text = screen_text(screen);
    CloseHandle(screen);
    FreeConsole();

    ASSERT_TRUE(ended) << "the meter started";
    EXPECT_EQ(code, GetParam().exit_code);
    EXPECT_NE(text.find(GetParam().shown), std::wstring::npos)
        << "the console shows: " << std::string(text.begin(), text.end());
    EXPECT_FALSE(file_exists(folder.file(L"Data.ini")));
    EXPECT_FALSE(file_exists(folder.file(L"LogFile.log")));
}

INSTANTIATE_TEST_SUITE_P(
    win32, meter_console,
    testing::Values(ConsoleCase{"version", L"--version", 0, L"dialmeter " DIALMETER_VERSION},
                    ConsoleCase{"help", L"--help", 0, L"usage: dialmeter [--help | --version]"},
                    ConsoleCase{"unknown_option", L"--no-such-option", 2,
                                L"dialmeter: unknown option '--no-such-option'"},
                    ConsoleCase{"help_in_russian", L"--help", 0,
                                L"использование: dialmeter [--help | --version]", L"ru"},
                    ConsoleCase{"unknown_option_in_russian", L"--no-such-option", 2,
                                L"dialmeter: неизвестный параметр «--no-such-option»", L"ru"}),
    [](const testing::TestParamInfo<ConsoleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dialmeter::wine_test
