// GoogleTest first: Xlib's macros (None, Bool, Status) would break its names.
#include <gtest/gtest.h>

#include "tests/linux/meter_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "text/codepage.h"

namespace dialmeter::linux_test {

// Runs a meter program from a folder of its own and reads back what it leaves there. The
// constructor copies the programs and writes Data.ini; the first program is the one that start()
// and start_another() launch. Afterwards logged() searches messages(), which trims log_lines(),
// while summa() reads Data.ini afresh on each call.
MeterRun::MeterRun(const std::string& data_ini, const std::vector<std::string>& programs) {
    for (const std::string& program : programs) {
        const std::string copy = folder_.file(std::filesystem::path(program).filename().string());
        // Throws if the copy already exists, so two programs must not share a file name.
        std::filesystem::copy_file(program, copy);
        chmod(copy.c_str(), 0755);
        if (program_.empty()) {
            program_ = copy;
        }
    }
    write_file(folder_.file("Data.ini"), data_ini);
}

Child::Options MeterRun::options(std::vector<std::string> env, int netns_fd,
                                 const std::string& output_name) const {
    return Child::Options{.argv = {program_},
                          .env = std::move(env),
                          .cwd = "/",
                          .output = folder_.file(output_name),
                          .netns_fd = netns_fd,
                          .user = user_};
}

void MeterRun::start(std::vector<std::string> env, int netns_fd,
                     std::optional<test_users::User> user) {
    if (user) {
        test_users::give_to(*user, folder_.path());
    }
    // Set before options() runs, which reads user_; a later start_another() gets the same user.
    user_ = std::move(user);
    meter_.emplace(options(std::move(env), netns_fd, "output.txt"));
}

std::unique_ptr<Child> MeterRun::start_another(std::vector<std::string> env, int netns_fd,
                                               const std::string& output_name) const {
    return std::make_unique<Child>(options(std::move(env), netns_fd, output_name));
}

std::vector<std::string> MeterRun::log_lines() const {
    const std::string bytes = log_bytes();
    std::vector<std::string> lines;
    std::size_t start = 0;
    // For "a\r\nb\r\n" start moves 0, 3, 6 and ends at the size; an unterminated tail is left out
    // of the lines and fails the check below.
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(Cp1251().from_ansi(bytes.substr(start, end - start)));
    }
    EXPECT_EQ(start, bytes.size()) << "a log line without CR LF";
    return lines;
}

std::vector<std::string> MeterRun::messages() const {
    std::vector<std::string> texts;
    for (const std::string& line : log_lines()) {
        // Cuts at the first ": " only, so "x: a: b" gives "a: b".
        std::size_t colon = line.find(": ");
        texts.push_back(colon == std::string::npos ? line : line.substr(colon + 2));
    }
    return texts;
}

bool MeterRun::logged(const std::string& message) const {
    const std::vector<std::string> texts = messages();
    return std::find(texts.begin(), texts.end(), message) != texts.end();
}

std::optional<std::string> MeterRun::summa() const {
    const std::string content = read_file(folder_.file("Data.ini"));
    const std::size_t at = content.find("Summa=");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t end = content.find_first_of("\r\n", at);
    // "Summa=12\r\n" at 0 has end 8, so 8 - 0 - 6 = 2 characters, "12". Without a line end the
    // count is huge and substr stops at the end of the content.
    return content.substr(at + 6, end - at - 6);
}

}  // namespace dialmeter::linux_test
