// The user's language as the system says it (System::language gives it too), defined by each
// platform: platform/posix reads gettext's variables (LANGUAGE, LC_ALL, LC_MESSAGES, LANG),
// platform/win32 LANGUAGE and then the user's preferred UI languages.
#pragma once

#include "text/language.h"

namespace dialmeter {

Language user_language();

// user_language() for every marked text, and for the system's own messages where the program
// shows them (the reasons of a failed file step): once, at start, before any thread.
void use_user_language();

}  // namespace dialmeter
