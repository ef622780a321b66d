// ReadIni of the last of the 168 tariff keys of a full Data.ini, beside inih (Debian's
// libinih) parsing the same file on disk for the same key.
//
// inih as Debian builds it cannot stop at a match (a handler's 0 only counts as an error, and
// INI_STOP_ON_FIRST_ERROR is off), so it is driven through ini_parse_stream with an fgets
// reader that ends the input once the key is found: the most inih can be asked to do. "Ws23" is
// the file's last key, so both read the whole file either way.
#include <benchmark/benchmark.h>
#include <ini.h>

#include <strings.h>
#include <cstdio>
#include <cstring>

#include "settings/ini_access.h"
#include "settings/profile.h"
#include "text/codepage.h"

namespace {

constexpr const char* kFile = DIALMETER_PROFILE_DATA "/full.ini";
// "Нет ключа" in Windows-1251.
constexpr const char* kNoKeyAnsi = "\xCD\xE5\xF2 \xEA\xEB\xFE\xF7\xE0";

void ours_GetPrivateProfileStringA(benchmark::State& state) {
    char buffer[256];
    for (auto _ : state) {
        const auto n = dialmeter::profile::GetPrivateProfileStringA("Stoimost", "Ws23", kNoKeyAnsi,
                                                                    buffer, 255, kFile);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buffer);
    }
    if (std::strcmp(buffer, "1000") != 0) {
        state.SkipWithError("wrong value");
    }
}
BENCHMARK(ours_GetPrivateProfileStringA);

struct Search {
    std::FILE* file;
    bool found;
    char value[256];
};

char* reader(char* line, int size, void* stream) {
    auto* search = static_cast<Search*>(stream);
    return search->found ? nullptr : std::fgets(line, size, search->file);
}

int handler(void* user, const char* section, const char* name, const char* value) {
    auto* search = static_cast<Search*>(user);
    if (!search->found && strcasecmp(section, "Stoimost") == 0 && strcasecmp(name, "Ws23") == 0) {
        std::strncpy(search->value, value, 254);
        search->value[254] = '\0';
        search->found = true;
    }
    return 1;
}

void inih_ini_parse_stream(benchmark::State& state) {
    Search search{};
    for (auto _ : state) {
        search.file = std::fopen(kFile, "r");
        search.found = false;
        ini_parse_stream(reader, &search, handler, &search);
        std::fclose(search.file);
        benchmark::DoNotOptimize(search.value);
    }
    if (!search.found || std::strcmp(search.value, "1000") != 0) {
        state.SkipWithError("wrong value");
    }
}
BENCHMARK(inih_ini_parse_stream);

// The whole of ReadIni: the code page both ways around the call.
void ours_read_ini(benchmark::State& state) {
    const dialmeter::Cp1251 code_page;
    const std::string file = kFile;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dialmeter::read_ini(dialmeter::profile::kernel32(), code_page,
                                                     file, "Stoimost", "Ws23"));
    }
}
BENCHMARK(ours_read_ini);

}  // namespace

BENCHMARK_MAIN();
