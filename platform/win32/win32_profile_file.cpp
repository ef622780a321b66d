// The file steps of our reader and writer where only the standard library is at hand (the
// Windows build, whose meter uses kernel32's own pair): the same steps without the flushes to
// disk that POSIX offers.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "settings/profile.h"
#include "settings/profile_file.h"

namespace dialmeter::profile {

namespace detail {

ReadStatus read_file(const char* path, std::string& content) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return ReadStatus::missing;
    }
    if (error || status.type() != std::filesystem::file_type::regular) {
        return ReadStatus::failed;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return ReadStatus::failed;
    }
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.bad() ? ReadStatus::failed : ReadStatus::ok;
}

}  // namespace detail

bool replace_file(const std::string& path, std::string_view content) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
    if (error) {
        return false;
    }
    const auto status = std::filesystem::status(target, error);
    if (status.type() != std::filesystem::file_type::not_found &&
        status.type() != std::filesystem::file_type::regular) {
        return false;
    }
    std::filesystem::path temp = target;
    temp += ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(temp, error);
            return false;
        }
    }
    std::filesystem::rename(temp, target, error);
    if (error) {
        std::filesystem::remove(temp, error);
        return false;
    }
    return true;
}

}  // namespace dialmeter::profile
