// One store of "Summa" into a full Data.ini, as the meter makes it: with the store lock (take
// the lock file's flock, clear killed stores' temporary files, read, edit, replace, let go), and
// beside it the same store without the lock, as it was made before (read, edit, replace). Each
// on the build's disk (where fsync reaches the device) and on a tmpfs (/dev/shm, where it costs
// nothing), so that the lock's own share shows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "settings/profile.h"
#include "settings/profile_file.h"

namespace {

namespace fs = std::filesystem;

// A folder of the benchmark's own holding the full Data.ini, removed at the end.
class Folder {
  public:
    explicit Folder(const char* parent) {
        std::string pattern = std::string(parent) + "/dialmeter-bench-XXXXXX";
        path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : "";
        if (!path_.empty()) {
            fs::copy_file(DIALMETER_PROFILE_DATA "/full.ini", file());
        }
    }
    ~Folder() {
        if (!path_.empty()) {
            fs::remove_all(path_);
        }
    }
    bool ok() const { return !path_.empty(); }
    std::string file() const { return path_ + "/Data.ini"; }

  private:
    std::string path_;
};

const char* parent_of(const benchmark::State& state) {
    return state.range(0) == 0 ? DIALMETER_BUILD_FOLDER : "/dev/shm";
}

void store_with_lock(benchmark::State& state) {
    Folder folder(parent_of(state));
    if (!folder.ok()) {
        state.SkipWithError("no folder");
        return;
    }
    const std::string file = folder.file();
    int n = 0;
    for (auto _ : state) {
        const std::string value = std::to_string(++n);
        if (!dialmeter::profile::WritePrivateProfileStringA("General", "Summa", value.c_str(),
                                                            file.c_str())) {
            state.SkipWithError("store failed");
            break;
        }
    }
}
BENCHMARK(store_with_lock)->ArgName("tmpfs")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The store before the lock: the same read, edit and replace, nothing held between them.
void store_without_lock(benchmark::State& state) {
    Folder folder(parent_of(state));
    if (!folder.ok()) {
        state.SkipWithError("no folder");
        return;
    }
    const std::string file = folder.file();
    int n = 0;
    for (auto _ : state) {
        std::string content;
        dialmeter::profile::detail::read_file(file.c_str(), content);
        const std::string next =
            dialmeter::profile::with_value(content, "General", "Summa", std::to_string(++n));
        if (!dialmeter::profile::replace_file(file, next)) {
            state.SkipWithError("store failed");
            break;
        }
    }
}
BENCHMARK(store_without_lock)->ArgName("tmpfs")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
