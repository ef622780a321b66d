// The system's message for an error code: the one text every Windows program and the store's
// file steps give for a failed call.
#include <windows.h>

#include <string>

#include "platform/win32/win32_text.h"

namespace dialmeter::win32 {

namespace {

unsigned short g_language = 0;

}  // namespace

void set_system_message_language(unsigned short language) {
    g_language = language;
}

// The system's message for an error code, in UTF-8, without its final full stop and line end.
std::string system_message(unsigned long error) {
    wchar_t* text = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD n = 0;
    if (g_language != 0) {
        n = FormatMessageW(flags, nullptr, error, g_language, reinterpret_cast<wchar_t*>(&text), 0,
                           nullptr);
    }
    if (n == 0) {
        n = FormatMessageW(flags, nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    }
    std::wstring message = n != 0 ? std::wstring(text, n) : L"";
    if (text != nullptr) {
        LocalFree(text);
    }
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.')) {
        message.pop_back();
    }
    if (message.empty()) {
        return "error " + std::to_string(error);
    }
    const int size = WideCharToMultiByte(
        CP_UTF8, 0, message.data(), static_cast<int>(message.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, message.data(), static_cast<int>(message.size()), out.data(),
                        size, nullptr, nullptr);
    return out;
}

}  // namespace dialmeter::win32
