// Which language a person is spoken to in, chosen from what the system says of the user by
// gettext's rules. Every program speaks Russian or English; where the user's language is
// neither, a program speaks as it was written (the meter Russian, the tools English).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dialmeter {

// none: neither Russian nor English, the program's own texts.
enum class Language { none, en, ru };

// "en", "ru", or "" for none.
std::string_view language_code(Language language);

// The language a locale or language name names: "ru_RU.UTF-8", "ru", "ru-RU", "en@quot" and
// "EN_gb" alike (the language before any territory, codeset or modifier); none for any other.
Language language_of(std::string_view name);

// What the environment says on POSIX systems, each variable's value or "" where it is unset.
struct PosixLanguageEnvironment {
    std::string language = "";     // LANGUAGE
    std::string lc_all = "";       // LC_ALL
    std::string lc_messages = "";  // LC_MESSAGES
    std::string lang = "";         // LANG
};

// gettext's rule: the messages locale is the first of LC_ALL, LC_MESSAGES and LANG that is set
// and not empty ("C" when none is); where it is the C locale (C, POSIX, C.UTF-8) the texts are
// the program's own and LANGUAGE is ignored. Otherwise a LANGUAGE that is set is a list
// ("uk:ru") whose first entry with a catalogue wins (an entry C stops the search, a list
// without one gives none), and without it the messages locale's language counts.
Language posix_language(const PosixLanguageEnvironment& environment);

// On Windows: a LANGUAGE that is set, as above, else the first of the user's preferred UI
// languages ("ru-RU", "en-US", best first) that is Russian or English.
Language windows_language(std::string_view language_variable,
                          const std::vector<std::string>& ui_languages);

}  // namespace dialmeter
