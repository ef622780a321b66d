// The meter's store on Windows: kernel32 reads, our writer replaces the file atomically.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/library.h"
#include "platform/win32/win32_library.h"
#include "platform/win32/win32_text.h"
#include "settings/ini_access.h"
#include "settings/profile.h"
#include "settings/profile_file.h"
#include "tests/win32/wine_util.h"
#include "text/codepage.h"

namespace dialmeter {
namespace {

using kernel32::GetPrivateProfileStringAFn;
using kernel32::WritePrivateProfileStringAFn;

std::string ansi(const std::wstring& path) {
    return win32::to_code_page(path, CP_ACP);
}

// Every name in the folder but "." and "..", sorted.
std::vector<std::wstring> names_in(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(name);
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

// What a folder holds after stores into its Data.ini: the file and the store's lock file.
const std::vector<std::wstring> kStored = {L".Data.ini.lock", L"Data.ini"};

TEST(meter_kernel32, reads_with_kernel32_and_stores_with_ours) {
    win32::MeterKernel32 meter;
    win32::Win32Library real("kernel32");
    EXPECT_EQ(meter.find("GetPrivateProfileStringA"), real.find("GetPrivateProfileStringA"));
    EXPECT_NE(meter.find("WritePrivateProfileStringA"), real.find("WritePrivateProfileStringA"));
}

// kernel32 reads a UTF-16 file (with its byte-order mark); our writer would refuse it, so
// kernel32's stores into it, and the meter's total is kept as before.
TEST(meter_kernel32, utf16_file_is_stored_by_kernel32) {
    wine_test::TempFolder folder;
    const std::wstring path = folder.file(L"Data.ini");
    const std::wstring text = L"\xFEFF[General]\r\nSumma=5\r\n";
    ASSERT_TRUE(wine_test::write_bytes(
        path, std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2)));
    win32::MeterKernel32 meter;
    const Cp1251 cp;
    EXPECT_EQ(read_ini(meter, cp, ansi(path), "General", "Summa"), "5");
    EXPECT_EQ(write_ini(meter, cp, ansi(path), "General", "Summa", "6"), 1);
    EXPECT_EQ(read_ini(meter, cp, ansi(path), "General", "Summa"), "6");
    EXPECT_EQ(wine_test::read_bytes(path).substr(0, 2), "\xFF\xFE");
}

// Our store followed by kernel32's read, again and again, as the meter's run does: kernel32
// never answers from a stale copy.
TEST(meter_kernel32, kernel32_reads_each_store) {
    wine_test::TempFolder folder;
    const std::string file = ansi(folder.file(L"Data.ini"));
    ASSERT_TRUE(wine_test::write_bytes(folder.file(L"Data.ini"),
                                       "; totals\r\n[General]\r\nLogFile=1\r\nSumma=0\r\n"));
    win32::MeterKernel32 meter;
    const Cp1251 cp;
    for (int i = 1; i <= 20; ++i) {
        const std::string value = std::to_string(i * 1000);
        EXPECT_EQ(write_ini(meter, cp, file, "General", "Summa", value), 1);
        EXPECT_EQ(read_ini(meter, cp, file, "General", "Summa"), value);
    }
    EXPECT_EQ(wine_test::read_bytes(folder.file(L"Data.ini")),
              "; totals\r\n[General]\r\nLogFile=1\r\nSumma=20000\r\n");
    EXPECT_EQ(names_in(folder.path()), kStored);
}

TEST(atomic_store, keeps_attributes_and_refuses_read_only_files) {
    wine_test::TempFolder folder;
    const std::wstring path = folder.file(L"Data.ini");
    ASSERT_TRUE(wine_test::write_bytes(path, "[General]\r\nSumma=5\r\n"));
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_TRUE(profile::WritePrivateProfileStringA("General", "Summa", "6", ansi(path).c_str()));
    EXPECT_EQ(wine_test::read_bytes(path), "[General]\r\nSumma=6\r\n");
    EXPECT_EQ(GetFileAttributesW(path.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));

    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    SetLastError(0);
    EXPECT_FALSE(profile::WritePrivateProfileStringA("General", "Summa", "7", ansi(path).c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(wine_test::read_bytes(path), "[General]\r\nSumma=6\r\n");
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);

    const std::wstring nowhere = folder.file(L"nodir\\Data.ini");
    SetLastError(0);
    EXPECT_FALSE(
        profile::WritePrivateProfileStringA("General", "Summa", "7", ansi(nowhere).c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(names_in(folder.path()), kStored);

    const std::wstring fresh = folder.file(L"New.ini");
    EXPECT_TRUE(profile::WritePrivateProfileStringA("General", "Summa", "0", ansi(fresh).c_str()));
    EXPECT_EQ(wine_test::read_bytes(fresh), "[General]\r\nSumma=0\r\n");
}

// A store killed after the new content is written and flushed, before it replaces the old
// file: the old file is there, whole, and the next store works.
TEST(atomic_store, killed_half_way_leaves_the_old_file_whole) {
    wine_test::TempFolder folder;
    const std::wstring path = folder.file(L"Data.ini");
    std::string old = "[General]\r\nIntervalInet=1000\r\nSumma=12340\r\n\r\n[Stoimost]\r\n";
    for (int hour = 0; hour < 24; ++hour) {
        old += "Pn" + std::to_string(hour) + "=3000\r\n";
    }
    ASSERT_TRUE(wine_test::write_bytes(path, old));

    const std::wstring killer = wine_test::full_path(win32::widen(DIALMETER_STORE_KILLER));
    std::wstring command = L"\"" + killer + L"\" \"" + path + L"\" General Summa 99999";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(killer.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               folder.path().c_str(), &startup, &process));
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    EXPECT_EQ(code, 9u) << "the store was not stopped at the seam";
    EXPECT_EQ(wine_test::read_bytes(path), old);
    win32::Win32Library real("kernel32");
    EXPECT_EQ(read_ini(real, Cp1251(), ansi(path), "General", "Summa"), "12340");
    // The killed store's temporary file stays beside it until the next store; it is never
    // read as Data.ini.
    EXPECT_EQ(names_in(folder.path()).size(), 3u);

    EXPECT_TRUE(profile::WritePrivateProfileStringA("General", "Summa", "5", ansi(path).c_str()));
    EXPECT_EQ(read_ini(real, Cp1251(), ansi(path), "General", "Summa"), "5");
    EXPECT_EQ(names_in(folder.path()), kStored);
}

DWORD WINAPI close_later(void* handle) {
    Sleep(300);
    CloseHandle(static_cast<HANDLE>(handle));
    return 0;
}

// A reader that has Data.ini open without sharing its deletion (kernel32's own reader, an
// editor) makes the replace wait for it, not fail.
TEST(atomic_store, waits_for_a_reader_that_holds_the_file) {
    wine_test::TempFolder folder;
    const std::wstring path = folder.file(L"Data.ini");
    ASSERT_TRUE(wine_test::write_bytes(path, "[General]\r\nSumma=5\r\n"));
    HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    HANDLE closer = CreateThread(nullptr, 0, &close_later, reader, 0, nullptr);
    ASSERT_NE(closer, nullptr);
    EXPECT_TRUE(profile::WritePrivateProfileStringA("General", "Summa", "6", ansi(path).c_str()))
        << profile::detail::last_failure().step << ": " << profile::detail::last_failure().reason;
    WaitForSingleObject(closer, INFINITE);
    CloseHandle(closer);
    EXPECT_EQ(wine_test::read_bytes(path), "[General]\r\nSumma=6\r\n");
    EXPECT_EQ(names_in(folder.path()), kStored);
}

// Another store holding the lock: this one waits a bounded time, then fails with its reason.
TEST(atomic_store, a_held_lock_fails_the_store_after_a_while) {
    wine_test::TempFolder folder;
    const std::wstring path = folder.file(L"Data.ini");
    ASSERT_TRUE(wine_test::write_bytes(path, "[General]\r\nSumma=4\r\n"));
    // The lock file a store made, held as another store would hold it.
    ASSERT_TRUE(profile::WritePrivateProfileStringA("General", "Summa", "5", ansi(path).c_str()));
    HANDLE lock = CreateFileW(folder.file(L".Data.ini.lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_HIDDEN, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    OVERLAPPED at{};
    ASSERT_TRUE(LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at));
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(profile::WritePrivateProfileStringA("General", "Summa", "6", ansi(path).c_str()));
    EXPECT_GE(GetTickCount64() - start, 1900u);
    EXPECT_EQ(profile::detail::last_failure().step.rfind("taking its lock", 0), 0u)
        << profile::detail::last_failure().step;
    EXPECT_EQ(wine_test::read_bytes(path), "[General]\r\nSumma=5\r\n");
    CloseHandle(lock);
    EXPECT_TRUE(profile::WritePrivateProfileStringA("General", "Summa", "6", ansi(path).c_str()));
}

}  // namespace
}  // namespace dialmeter
