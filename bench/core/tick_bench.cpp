// One online ReDraw tick with the rate cached, on the simulated host, beside a naive reference
// of the same work: the local time through localtime, the key compared, the same arithmetic
// and the figure through snprintf("%.2f").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/form.h"
#include "platform/sim/sim_host.h"

namespace dialmeter {
namespace {

// A program folder in memory where the machine has one, so that the five-minute store measures
// the meter rather than the disk's flush.
std::string make_folder() {
    std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/dialmeter-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    std::ofstream ini(pattern + "/Data.ini", std::ios::binary);
    ini << "[General]\r\nIntervalInet=0\r\nIntervalReDraw=500\r\nLogFile=1\r\n\r\n[Stoimost]\r\n";
    for (const char* day : {"Pn", "Wt", "Sr", "Cht", "Pt", "Cb", "Ws"}) {
        for (int hour = 0; hour < 24; ++hour) {
            ini << day << hour << "=3000\r\n";
        }
    }
    return pattern;
}

void BM_redraw_tick(benchmark::State& state) {
    std::string folder = make_folder();
    {
        sim::SimHost host(folder, sim::virtual_time({2007, 7, 4}, {10, 0, 0, 0}),
                          sim::fixed_forms());
        Form f(host, host.user32(), host.kernel32(), host.rasapi32());
        host.set_connections({sim::Dialup::connected});
        host.start(f);
        f.ReDraw_Timer();  // reads the rate
        for (auto _ : state) {
            f.ReDraw_Timer();
        }
        benchmark::DoNotOptimize(f.Total);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_redraw_tick);

// The reference: the same work as plainly as C allows.
void BM_redraw_tick_reference(benchmark::State& state) {
    const char* day_codes[] = {"Ws", "Pn", "Wt", "Sr", "Cht", "Pt", "Cb"};
    std::string tariff_key = "Sr10";
    float rate = 3000;
    float total = 0;
    std::uint32_t interval = 500;
    char figure[64];
    for (auto _ : state) {
        std::time_t now = std::time(nullptr);
        std::tm* local = std::localtime(&now);
        std::string key = std::string(day_codes[local->tm_wday]) + std::to_string(local->tm_hour);
        if (key != tariff_key) {
            tariff_key = key;
        }
        total = static_cast<float>(static_cast<double>(rate) / 60 / 60 / 1000 / 100 * interval +
                                   static_cast<double>(total));
        std::snprintf(figure, sizeof figure, "%.2f", static_cast<double>(total));
        benchmark::DoNotOptimize(figure);
    }
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_redraw_tick_reference);

}  // namespace
}  // namespace dialmeter

BENCHMARK_MAIN();
