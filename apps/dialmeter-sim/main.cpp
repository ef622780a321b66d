// dialmeter-sim FOLDER SCENARIO: the meter in virtual time, FOLDER its program folder, each
// observable event printed as it happens.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "apps/dialmeter-sim/scenario.h"
#include "apps/dialmeter-sim/user_forms.h"
#include "core/form.h"
#include "dialmeter_version.h"
#include "host/user_language.h"
#include "platform/sim/sim_host.h"
#include "text/translation.h"

namespace dialmeter::sim {
namespace {

constexpr const char* kUsage = tr_noop(
    "usage: dialmeter-sim FOLDER SCENARIO\n"
    "       dialmeter-sim --help | --version\n"
    "Runs the meter in virtual time with FOLDER as its program folder (its Data.ini and\n"
    "LogFile.log) and prints each event. SCENARIO is a file, or - for standard input:\n"
    "  start YYYY-MM-DD HH:MM:SS      the program starts (only connections before it)\n"
    "  connections [STATE ...]        the dial-up connections listed from now on, in order,\n"
    "                                 each connected or dialling\n"
    "  run SECONDS                    let virtual time pass, such as 0.5 or 7200\n"
    "  clock YYYY-MM-DD HH:MM:SS      the local clock is set to this time (forward or back);\n"
    "                                 the timers, and the steady clock that counts\n"
    "                                 billing units, run on as before\n"
    "  dblclick yes|no                a double-click on the figure, and the answer\n"
    "  close                          the platform closes the meter; the scenario ends\n"
    "\n"
    "Exit status: 0 done; 1 when the run's last store of the total failed (as the meter\n"
    "ends), or the events could not be written; 2 for a bad scenario or wrong usage.\n"
    "\n"
    "Example: an hour online from Saturday 22:55, in the folder meter with its Data.ini:\n"
    "  printf 'start 2007-07-07 22:55:00\\nconnections connected\\nrun 3600\\nclose\\n' |\n"
    "      dialmeter-sim meter -\n");

// One event a line on standard output, gathered in a large buffer: a long run prints many
// millions.
class Printer final : public Observer {
  public:
    Printer() { buffer_.reserve(kFlushAt + 4096); }

    void on_event(const Event& event) override {
        append_event_line(buffer_, event);
        buffer_ += '\n';
        if (buffer_.size() >= kFlushAt) {
            flush();
        }
    }

    // False when standard output could not take the events.
    bool flush() {
        bool ok = std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) == buffer_.size();
        buffer_.clear();
        return ok && std::fflush(stdout) == 0;
    }

  private:
    static constexpr std::size_t kFlushAt = 1 << 16;
    std::string buffer_;
};

bool is_folder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int run(const std::vector<std::string>& args) {
    if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
        std::cout << tr(kUsage) << std::flush;
        return std::cout ? 0 : 1;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "dialmeter-sim " DIALMETER_VERSION "\n" << std::flush;
        return std::cout ? 0 : 1;
    }
    // "-" alone is standard input; a folder whose name begins with - is given as ./-name.
    for (const std::string& arg : args) {
        if (arg.size() > 1 && arg[0] == '-') {
            std::cerr << trf("dialmeter-sim: unknown option '%s'\n", arg)
                      << tr("Try 'dialmeter-sim --help'\n");
            return 2;
        }
    }
    if (args.size() != 2) {
        std::cerr << tr("dialmeter-sim: needs FOLDER and SCENARIO\n")
                  << tr("Try 'dialmeter-sim --help'\n");
        return 2;
    }
    std::string why;
    std::optional<std::string> folder = file_argument(args[0], why);
    if (!folder) {
        std::cerr << "dialmeter-sim: " << args[0] << ": " << why << '\n';
        return 2;
    }
    while (folder->size() > 1 && folder->back() == '/') {
        folder->pop_back();
    }
    if (!is_folder(*folder)) {
        std::cerr << trf("dialmeter-sim: %s: not a folder\n", args[0]);
        return 2;
    }
    std::string scenario_name = args[1];
    std::optional<std::string> scenario_file = scenario_name;
    if (scenario_name != "-") {
        scenario_file = file_argument(scenario_name, why);
        if (!scenario_file) {
            std::cerr << "dialmeter-sim: " << scenario_name << ": " << why << '\n';
            return 2;
        }
    }
    std::string text;
    if (scenario_name == "-") {
        scenario_name = tr("standard input");
        text.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
        std::ifstream file(*scenario_file, std::ios::binary);
        if (!file || is_folder(*scenario_file)) {
            std::cerr << trf("dialmeter-sim: %s: cannot read the scenario\n", scenario_name);
            return 2;
        }
        text.assign(std::istreambuf_iterator<char>(file), {});
    }

    std::vector<Command> commands;
    try {
        commands = parse_scenario(text);
    } catch (const ScenarioError& error) {
        for (const ScenarioError::Line& line : error.lines()) {
            std::cerr << "dialmeter-sim: " << scenario_name << ":" << line.line << ": "
                      << line.message << '\n';
        }
        return 2;
    }

    UserForms forms = user_forms();
    VirtualTime start = 0;
    for (const Command& command : commands) {
        if (command.kind == Command::start) {
            start = command.start_time;
        }
    }
    Options options;
    options.record = false;
    SimHost host(*folder, start, std::move(forms), options);
    Printer printer;
    host.set_observer(&printer);
    Form f(host, host.user32(), host.kernel32(), host.rasapi32());

    for (const Command& command : commands) {
        switch (command.kind) {
            case Command::connections:
                host.set_connections(command.dialup);
                break;
            case Command::start:
                host.start(f);
                break;
            case Command::run:
                host.run(command.duration);
                break;
            case Command::dblclick:
                host.double_click(command.answer);
                break;
            case Command::close:
                host.close();
                break;
            case Command::clock:
                host.set_clock(command.start_time);
                break;
        }
    }
    if (!printer.flush() || std::ferror(stdout)) {
        std::cerr << trf("dialmeter-sim: cannot write the events: %s\n", std::strerror(errno));
        return 1;
    }
    // As the meter ends: a run whose last store failed has not kept its charge in Data.ini.
    return f.total_unstored() ? 1 : 0;
}

}  // namespace
}  // namespace dialmeter::sim

int main(int argc, char** argv) {
    dialmeter::use_user_language();
    dialmeter::sim::use_byte_output();
    return dialmeter::sim::run(dialmeter::sim::arguments(argc, argv));
}
