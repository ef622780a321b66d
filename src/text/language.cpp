/*
 * Turns the locale and language names a system reports into one of the program's languages.
 * posix_language and windows_language decide which of their inputs counts, then hand names to
 * language_of, which looks at the part before any territory, codeset or modifier. Both share
 * first_of_list for a LANGUAGE list. The values are passed in as arguments; nothing here reads the
 * environment itself.
 */
#include "text/language.h"

namespace dialmeter {
namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_c_locale(std::string_view name) {
    // "C.UTF-8" is cut to "C"; a name with neither mark is kept whole, since find_first_of then
    // gives npos.
    const std::string_view bare = name.substr(0, name.find_first_of(".@"));
    return bare == "C" || bare == "POSIX";
}

// The first entry of a LANGUAGE list that has a catalogue; an entry C or POSIX asks for the
// program's own texts, as gettext reads it.
Language first_of_list(std::string_view list) {
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const std::string_view entry = list.substr(0, colon);
        if (is_c_locale(entry)) {
            return Language::none;
        }
        if (const Language language = language_of(entry); language != Language::none) {
            return language;
        }
        // The last entry has no colon: npos + 1 would wrap to 0 and give the same list again
        // without end.
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
    }
    return Language::none;
}

}  // namespace

std::string_view language_code(Language language) {
    switch (language) {
        case Language::en:
            return "en";
        case Language::ru:
            return "ru";
        case Language::none:
            break;
    }
    return "";
}

Language language_of(std::string_view name) {
    const std::string_view code = name.substr(0, name.find_first_of("_-.@"));
    // An empty name and a three-letter code such as "rus" stop here, so both characters exist
    // below.
    if (code.size() != 2) {
        return Language::none;
    }
    const std::string two{lower(code[0]), lower(code[1])};
    return two == "ru" ? Language::ru : two == "en" ? Language::en : Language::none;
}

Language posix_language(const PosixLanguageEnvironment& environment) {
    std::string_view locale = "C";
    for (const std::string* value :
         {&environment.lc_all, &environment.lc_messages, &environment.lang}) {
        if (!value->empty()) {
            locale = *value;
            break;
        }
    }
    // Asked before LANGUAGE is looked at: LANG=C with LANGUAGE=ru gives none.
    if (is_c_locale(locale)) {
        return Language::none;
    }
    if (!environment.language.empty()) {
        return first_of_list(environment.language);
    }
    return language_of(locale);
}

Language windows_language(std::string_view language_variable,
                          const std::vector<std::string>& ui_languages) {
    // A list that names no known language gives none; the UI languages are not tried after it.
    if (!language_variable.empty()) {
        return first_of_list(language_variable);
    }
    for (const std::string& name : ui_languages) {
        if (const Language language = language_of(name); language != Language::none) {
            return language;
        }
    }
    return Language::none;
}

}  // namespace dialmeter
