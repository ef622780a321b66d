// Real files for tests: a temporary folder of the test's own, and whole-file reads and writes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dialmeter::test_files {

// A new empty folder in the system's temporary folder, removed with everything in it at the
// end (its write permission given back first, for tests that take it away).
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // A name in the folder; it may hold "/" for a name in a subfolder.
    std::string file(std::string_view name) const;
    void write(std::string_view name, std::string_view bytes) const;
    // The file's bytes, or nullopt when there is no such file.
    std::optional<std::string> read(std::string_view name) const;
    // Every name in the folder, sorted: to see that no temporary file is left behind.
    std::vector<std::string> names() const;

  private:
    std::string path_;
};

// The file's bytes; empty when it cannot be opened, those read so far when a read fails.
std::string read_file(const std::filesystem::path& path);
// Replaces the file's bytes; throws when it cannot be written.
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace dialmeter::test_files
