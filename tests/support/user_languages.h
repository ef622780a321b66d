// The environments a user may start a program in, each with the language gettext's rules choose
// from it and its locale's decimal separator: every program's test of its language runs a case
// in each, so that all of them are shown under the same rules.
#pragma once

namespace dialmeter::test_languages {

struct UserEnvironment {
    const char* assignments;  // for env: "LANG=ru_RU.UTF-8"
    bool russian;             // else the texts as written, English for the tools
    char separator;           // the locale's decimal separator
};

inline constexpr UserEnvironment kUserEnvironments[] = {
    {"LANG=ru_RU.UTF-8", true, ','},
    // LANGUAGE first, a list giving its first language with a catalogue...
    {"LANGUAGE=ru LC_ALL=en_US.UTF-8", true, '.'},
    {"LANGUAGE=uk:ru LANG=de_DE.UTF-8", true, ','},
    // ...then the messages' locale over LANG...
    {"LANG=C.UTF-8 LC_MESSAGES=ru_RU.UTF-8", true, '.'},
    {"LANG=C.UTF-8", false, '.'},
    {"LANG=en_US.UTF-8", false, '.'},
    // ...a language that is neither...
    {"LANG=de_DE.UTF-8", false, ','},
    // ...and LANGUAGE ignored in the C locale.
    {"LANGUAGE=ru LC_ALL=C", false, '.'},
};

}  // namespace dialmeter::test_languages
