// The meter's command line. The meter itself reads none: it takes --help and --version only,
// and it starts only when given no argument at all, so that a mistyped option never runs a
// meter that creates Data.ini or writes LogFile.log.
#pragma once

#include <cstdio>
#include <optional>

namespace dialmeter {

// What the help says of one meter program; `about` and `example` are marked with tr_noop
// where they are written, and shown in the user's language.
struct MeterProgram {
    const char* name;     // "dialmeter", printed with the version
    const char* about;    // what the program does, lines ending in '\n'
    const char* example;  // example lines, each ending in '\n'
};

// Answers --help or --version on `out` and anything else with one line and "Try 'NAME
// --help'" on `err`. Gives the program's exit status when it has answered (0, 2 for a wrong command
// line, 1 when `out` could not take the answer), or nothing when the meter should start.
std::optional<int> answer_command_line(int argc, char** argv, const MeterProgram& program,
                                       std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace dialmeter
