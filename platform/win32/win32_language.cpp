// The user's language on Windows.
//   [X] LANGUAGE when it is set (a list, as gettext reads it: text/language.h)
//   [X] else the user's preferred UI languages, best first (GetUserPreferredUILanguages, bound
//       by name: Vista and later), else the user's UI language (GetUserDefaultUILanguage)
//   [X] the system's messages (FormatMessage) in the same language where Windows has them
#include <windows.h>

#include <string>
#include <vector>

#include "host/user_language.h"
#include "platform/win32/win32_text.h"
#include "text/translation.h"

namespace dialmeter {
namespace {

using GetUserPreferredUILanguagesFn = BOOL(WINAPI*)(DWORD, PULONG, PZZWSTR, PULONG);
constexpr DWORD kMuiLanguageName = 0x8;

std::vector<std::string> preferred_ui_languages() {
    std::vector<std::string> names;
    const auto get = reinterpret_cast<GetUserPreferredUILanguagesFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetUserPreferredUILanguages")));
    ULONG count = 0;
    ULONG size = 0;
    if (get != nullptr && get(kMuiLanguageName, &count, nullptr, &size) && size > 0) {
        std::wstring list(size, L'\0');
        if (get(kMuiLanguageName, &count, list.data(), &size)) {
            // "ru-RU\0en-US\0\0"
            for (std::size_t at = 0; at < list.size() && list[at] != L'\0';) {
                const std::size_t end = list.find(L'\0', at);
                names.push_back(win32::narrow(std::wstring_view(list).substr(at, end - at)));
                at = end + 1;
            }
        }
    }
    if (names.empty()) {
        const LANGID ui = GetUserDefaultUILanguage();
        names.push_back(PRIMARYLANGID(ui) == LANG_RUSSIAN   ? "ru"
                        : PRIMARYLANGID(ui) == LANG_ENGLISH ? "en"
                                                            : "");
    }
    return names;
}

}  // namespace

Language user_language() {
    wchar_t value[256] = {};
    const DWORD n = GetEnvironmentVariableW(L"LANGUAGE", value, 256);
    const std::string language = n > 0 && n < 256 ? win32::narrow(value) : "";
    return windows_language(language, preferred_ui_languages());
}

void use_user_language() {
    const Language language = user_language();
    use_language(language);
    win32::set_system_message_language(
        language == Language::ru   ? MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT)
        : language == Language::en ? MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)
                                   : 0);
}

}  // namespace dialmeter
