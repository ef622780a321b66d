// The scenario of a dialmeter-sim run: one command a line, "#" starting a comment.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sim_host.h"

namespace dialmeter::sim {

struct Command {
    enum Kind { start, connections, run, dblclick, close };
    Kind kind = start;
    int line = 0;
    VirtualTime start_time = 0;  // start
    std::vector<Dialup> dialup;  // connections
    Milliseconds duration = 0;   // run
    int answer = 0;              // dblclick: vbYes or vbNo
};

// A line that is not a command, or a command out of place.
class ScenarioError : public std::runtime_error {
  public:
    ScenarioError(int line, const std::string& message)
        : std::runtime_error(message), line_(line) {}
    int line() const { return line_; }

  private:
    int line_;
};

// The whole scenario, checked before anything runs: exactly one start, only connections
// before it, nothing after close, no run past the clock's last year.
std::vector<Command> parse_scenario(std::string_view text);

}  // namespace dialmeter::sim
