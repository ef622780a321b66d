// The meter's programs in a program folder of their own, started from "/", and what they leave
// there: the log, the stored total, what they said. Both Linux desktops' tests run the meter
// through it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/linux/linux_support.h"

namespace dialmeter::linux_test {

class MeterRun {
  public:
    // The programs copied from the build (the first is the one started) and Data.ini.
    MeterRun(const std::string& data_ini, const std::vector<std::string>& programs);

    // The first program started from "/" with this environment, as `user` (which then owns the
    // folder), so that only the program's own folder can hold its files; its output goes to
    // output.txt.
    void start(std::vector<std::string> env, int netns_fd = -1,
               std::optional<test_users::User> user = std::nullopt);
    // Another start of the same program file, its output in `output_name`.
    std::unique_ptr<Child> start_another(std::vector<std::string> env, int netns_fd,
                                         const std::string& output_name) const;

    const TempFolder& folder() const { return folder_; }
    std::string file(const std::string& name) const { return folder_.file(name); }
    Child& process() { return *meter_; }
    std::string output() const { return read_file(folder_.file("output.txt")); }

    // The log's lines as the meter's texts, each checked to end in CR LF.
    std::vector<std::string> log_lines() const;
    std::string log_bytes() const { return read_file(folder_.file("LogFile.log")); }
    // The messages of the log, without their date and time.
    std::vector<std::string> messages() const;
    bool logged(const std::string& message) const;
    // Data.ini's Summa, as written.
    std::optional<std::string> summa() const;

  private:
    Child::Options options(std::vector<std::string> env, int netns_fd,
                           const std::string& output_name) const;

    TempFolder folder_;
    std::string program_;
    std::optional<test_users::User> user_;
    std::optional<Child> meter_;
};

}  // namespace dialmeter::linux_test
