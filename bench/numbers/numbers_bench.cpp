// The number text forms side by side with the C library on the same inputs: FormatSingle
// against snprintf("%.7g"), ParseNumber against strtod, the figure against snprintf("%.2f").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "settings/numbers.h"

namespace dialmeter {
namespace {

// Totals, their thousandths as stored, and rates.
const float kSingles[] = {30002.79f, 4.166667f,  12340.0f,    1.234567e7f, 0.004166667f, 3141.593f,
                          12.34f,    500.0f,     30.00279f,   0.5f,        1e7f,         123456.7f,
                          0.0123f,   9999999.0f, 3.14159298f, 12.3441668f};

// Setting texts: intervals, rates and stored totals.
const std::vector<std::string> kTexts = {"500",          "1000",     "3000",     "12.5",
                                         "1 000",        "30002.79", "4.166667", "12340",
                                         "1.234567E+07", "250",      "3141.593", "0"};

void BM_FormatSingle(benchmark::State& state) {
    NumberSettings settings;
    for (auto _ : state) {
        for (float x : kSingles) {
            std::string text = FormatSingle(x, settings);
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * std::size(kSingles));
}
BENCHMARK(BM_FormatSingle);

void BM_snprintf_7g(benchmark::State& state) {
    for (auto _ : state) {
        for (float x : kSingles) {
            char buffer[32];
            int n = std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(x));
            std::string text(buffer, static_cast<std::size_t>(n));
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * std::size(kSingles));
}
BENCHMARK(BM_snprintf_7g);

void BM_ParseNumber(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& text : kTexts) {
            benchmark::DoNotOptimize(ParseNumber(text));
        }
    }
    state.SetItemsProcessed(state.iterations() * kTexts.size());
}
BENCHMARK(BM_ParseNumber);

void BM_strtod(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& text : kTexts) {
            benchmark::DoNotOptimize(std::strtod(text.c_str(), nullptr));
        }
    }
    state.SetItemsProcessed(state.iterations() * kTexts.size());
}
BENCHMARK(BM_strtod);

void BM_figure_text(benchmark::State& state) {
    NumberSettings settings;
    std::string text;
    for (auto _ : state) {
        for (float x : kSingles) {
            figure_text(x, settings, text);
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * std::size(kSingles));
}
BENCHMARK(BM_figure_text);

void BM_snprintf_2f(benchmark::State& state) {
    std::string text;
    for (auto _ : state) {
        for (float x : kSingles) {
            char buffer[64];
            int n = std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(x));
            text.assign(buffer, static_cast<std::size_t>(n));
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * std::size(kSingles));
}
BENCHMARK(BM_snprintf_2f);

}  // namespace
}  // namespace dialmeter

BENCHMARK_MAIN();
