#include "tests/support/test_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace dialmeter::test_files {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    fs::path base = fs::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path path = base / ("dialmeter-test-" + std::to_string(random()));
        if (fs::create_directory(path)) {
            path_ = path.string();
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::string TempFolder::file(std::string_view name) const {
    return path_ + "/" + std::string(name);
}

void TempFolder::write(std::string_view name, std::string_view bytes) const {
    write_file(file(name), bytes);
}

std::optional<std::string> TempFolder::read(std::string_view name) const {
    if (!std::ifstream(file(name), std::ios::binary)) {
        return std::nullopt;
    }
    return read_file(file(name));
}

std::vector<std::string> TempFolder::names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(path_)) {
        out.push_back(entry.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string read_file(const fs::path& path) {
    // Read through istream::read, which turns a failed read into the stream's state: a /proc file
    // of a process that ends meanwhile fails with ESRCH, and reads as what came before it.
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    return bytes;
}

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace dialmeter::test_files
