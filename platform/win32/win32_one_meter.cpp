#include "platform/win32/win32_one_meter.h"

#include <windows.h>

#include <cstdint>

namespace dialmeter::win32 {
namespace {

// A path function's answer: the length it needs (with the final L'\0'), or the length
// written when the buffer was large enough. The path stays as it was when the call fails.
template <typename Call>
void rewrite(std::wstring& path, Call call) {
    DWORD needed = call(path.c_str(), nullptr, 0);
    if (needed == 0) {
        return;
    }
    std::wstring out(needed, L'\0');
    DWORD n = call(path.c_str(), out.data(), needed);
    if (n > 0 && n < needed) {
        out.resize(n);
        path = std::move(out);
    }
}

std::wstring module_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) {
            return L".";
        }
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

}  // namespace

std::wstring one_meter_name(std::wstring_view folder) {
    std::wstring path(folder);
    rewrite(path, [](const wchar_t* in, wchar_t* out, DWORD size) {
        return GetFullPathNameW(in, size, out, nullptr);
    });
    rewrite(path, [](const wchar_t* in, wchar_t* out, DWORD size) {
        return GetLongPathNameW(in, out, size);
    });
    // "C:\" keeps its backslash, as GetFullPathNameW gives it.
    while (path.size() > 3 && path.back() == L'\\') {
        path.pop_back();
    }
    if (!path.empty()) {
        std::wstring upper(path.size(), L'\0');
        int n = LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, path.data(),
                             static_cast<int>(path.size()), upper.data(),
                             static_cast<int>(upper.size()));
        if (n == static_cast<int>(path.size())) {
            path = std::move(upper);
        }
    }
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (wchar_t unit : path) {
        for (int shift : {0, 8}) {
            hash ^= (static_cast<std::uint16_t>(unit) >> shift) & 0xFF;
            hash *= 0x100000001b3ULL;
        }
    }
    std::wstring name = L"Local\\dialmeter-";
    for (int shift = 60; shift >= 0; shift -= 4) {
        name += L"0123456789abcdef"[(hash >> shift) & 0xF];
    }
    return name;
}

OneMeter::OneMeter() {
    take(module_folder());
    if (!ok_) {
        OutputDebugStringW(
            L"dialmeter: another meter already runs for this folder; this one ends\n");
    }
}

OneMeter::OneMeter(std::wstring_view folder) {
    take(folder);
}

void OneMeter::take(std::wstring_view folder) {
    const std::wstring name = one_meter_name(folder);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    DWORD error = GetLastError();
    // Access denied: the name exists, held by a meter of higher rights.
    if (mutex == nullptr ? error == ERROR_ACCESS_DENIED : error == ERROR_ALREADY_EXISTS) {
        if (mutex != nullptr) {
            CloseHandle(mutex);
        }
        ok_ = false;
        return;
    }
    mutex_ = mutex;
}

OneMeter::~OneMeter() {
    if (mutex_ != nullptr) {
        CloseHandle(static_cast<HANDLE>(mutex_));
    }
}

}  // namespace dialmeter::win32
