// The scenario of a dialmeter-sim run: one command a line, "#" starting a comment.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/sim_host.h"

namespace dialmeter::sim {

struct Command {
    enum Kind { start, connections, run, dblclick, close, clock };
    Kind kind = start;
    int line = 0;
    VirtualTime start_time = 0;  // start; clock: the time the clock is set to
    std::vector<Dialup> dialup;  // connections
    Milliseconds duration = 0;   // run
    int answer = 0;              // dblclick: vbYes or vbNo
};

// The lines that are not commands, or commands out of place, each with its message.
class ScenarioError : public std::runtime_error {
  public:
    struct Line {
        int line;
        std::string message;
    };
    explicit ScenarioError(std::vector<Line> lines)
        : std::runtime_error(lines.front().message), lines_(std::move(lines)) {}
    const std::vector<Line>& lines() const { return lines_; }

  private:
    std::vector<Line> lines_;
};

// The whole scenario, checked before anything runs: exactly one start, only connections
// before it, nothing after close, no run past the clock's last year. Every bad line is
// reported, in order.
std::vector<Command> parse_scenario(std::string_view text);

}  // namespace dialmeter::sim
