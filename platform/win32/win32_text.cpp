#include "platform/win32/win32_text.h"

#include <windows.h>

namespace dialmeter::win32 {

std::wstring from_code_page(std::string_view bytes, unsigned code_page) {
    if (bytes.empty()) {
        return {};
    }
    int n =
        MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
    return out;
}

std::string to_code_page(std::wstring_view utf16, unsigned code_page) {
    if (utf16.empty()) {
        return {};
    }
    int n = WideCharToMultiByte(code_page, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr,
                                0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(code_page, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

std::optional<std::string> to_code_page_exact(std::wstring_view utf16, unsigned code_page) {
    if (utf16.empty()) {
        return std::string();
    }
    // No best-fit letters either: a file name must come out as the very same name.
    BOOL used_default = FALSE;
    int n = WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, utf16.data(),
                                static_cast<int>(utf16.size()), nullptr, 0, nullptr, &used_default);
    if (n <= 0 || used_default) {
        return std::nullopt;
    }
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, utf16.data(),
                        static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
    return out;
}

bool fits_ansi_code_page(std::string_view utf8) {
    return to_code_page_exact(widen(utf8), CP_ACP).has_value();
}

std::string ansi_code_page_name() {
    const UINT acp = GetACP();
    return (acp >= 1250 && acp <= 1258 ? "Windows-" : "code page ") + std::to_string(acp);
}

std::optional<std::string> full_file_name(std::string_view utf8_file) {
    const std::optional<std::string> ansi = to_code_page_exact(widen(utf8_file), CP_ACP);
    if (!ansi || ansi->empty()) {
        return ansi;
    }
    std::string full(MAX_PATH, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD n =
            GetFullPathNameA(ansi->c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) {
            return ansi;
        }
        if (n < full.size()) {
            full.resize(n);
            return full;
        }
        full.resize(n + 1);
    }
    return ansi;
}

std::wstring widen(std::string_view utf8) {
    return from_code_page(utf8, CP_UTF8);
}

std::string narrow(std::wstring_view utf16) {
    return to_code_page(utf16, CP_UTF8);
}

std::string AnsiCodePage::to_ansi(std::string_view utf8) const {
    return to_code_page(widen(utf8), CP_ACP);
}

std::string AnsiCodePage::from_ansi(std::string_view ansi) const {
    return narrow(from_code_page(ansi, CP_ACP));
}

}  // namespace dialmeter::win32
