// The user's language on POSIX systems: gettext's variables as the environment holds them.
//   [X] LANGUAGE, LC_ALL, LC_MESSAGES, LANG by gettext's rules (text/language.h)
//   [X] the system's messages (strerror) in the same language, as UTF-8, where its catalogue
//       and the locale are installed; in the C locale's English otherwise
//   [ ] a LANGUAGE list whose first entry is a third language the system has messages in: the
//       system's messages speak that one
#include <libintl.h>
#include <locale.h>

#include <cstdlib>

#include "host/user_language.h"
#include "text/translation.h"

namespace dialmeter {
namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

Language user_language() {
    return posix_language({.language = variable("LANGUAGE"),
                           .lc_all = variable("LC_ALL"),
                           .lc_messages = variable("LC_MESSAGES"),
                           .lang = variable("LANG")});
}

void use_user_language() {
    const Language language = user_language();
    use_language(language);
    if (language != Language::none) {
        // Where the user's language is neither, the C locale keeps the system's messages in
        // English, as the tools speak then.
        if (setlocale(LC_MESSAGES, "") != nullptr) {
            // The C locale's LC_CTYPE would turn Cyrillic into question marks.
            bind_textdomain_codeset("libc", "UTF-8");
        }
    }
}

}  // namespace dialmeter
