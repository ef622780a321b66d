// tick_driver N: N online ReDraw ticks with the rate cached on the simulated host, for counting
// the tick's instructions under callgrind (bench/tick-instructions.sh).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/form.h"
#include "platform/sim/sim_host.h"

int main(int argc, char** argv) {
    using namespace dialmeter;
    if (argc != 3) {
        std::fprintf(stderr, "usage: tick_driver TICKS INTERVAL\n");
        return 2;
    }
    long ticks = std::atol(argv[1]);
    std::string pattern =
        (std::filesystem::temp_directory_path() / "dialmeter-ticks-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return 1;
    }
    {
        std::ofstream ini(pattern + "/Data.ini", std::ios::binary);
        ini << "[General]\r\nIntervalInet=0\r\nIntervalReDraw=" << argv[2]
            << "\r\nLogFile=1\r\n\r\n[Stoimost]\r\nSr10=3000\r\n";
    }
    {
        sim::SimHost host(pattern, sim::virtual_time({2007, 7, 4}, {10, 0, 0, 0}),
                          sim::fixed_forms());
        Form f(host, host.user32(), host.kernel32(), host.rasapi32());
        host.set_connections({sim::Dialup::connected});
        host.start(f);
        f.ReDraw_Timer();  // reads the rate
        for (long i = 0; i < ticks; ++i) {
            f.ReDraw_Timer();
        }
        std::printf("%ld ticks, Total %.9g, figure %s\n", ticks, static_cast<double>(f.Total),
                    host.label_text().c_str());
    }
    std::filesystem::remove_all(pattern);
    return 0;
}
