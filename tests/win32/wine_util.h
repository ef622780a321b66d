// Helpers of the tests that run under Wine: temporary folders, whole files, waiting.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace dialmeter::wine_test {

// A new empty folder in the user's temporary folder, removed with all in it when the test ends.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::wstring& path() const { return path_; }
    std::wstring file(const std::wstring& name) const { return path_ + L"\\" + name; }

  private:
    std::wstring path_;
};

std::string read_bytes(const std::wstring& path);
bool write_bytes(const std::wstring& path, const std::string& bytes);
bool file_exists(const std::wstring& path);

// A Unix or relative path as a full Windows path (Wine maps the Unix root to a drive).
std::wstring full_path(const std::wstring& path);

// Polls `done` every 20 ms until it holds or `timeout` passes; gives its last answer. The
// default is what a step under Wine may take on a loaded two-core machine.
bool wait_until(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(60));

}  // namespace dialmeter::wine_test
