#include "ini_tool.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "profile_cases.h"
#include "settings/profile.h"

namespace dialmeter {
namespace {

namespace fs = std::filesystem;
using test_files::read_file;
using test_files::write_file;

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

class IniTool : public ::testing::Test {
  protected:
    // Runs the built executable, as a script would.
    ToolRun run(const std::vector<std::string>& args) {
        std::string command = quoted(DIALMETER_INI_EXE);
        for (const auto& arg : args) {
            command += " " + quoted(arg);
        }
        const fs::path out = folder_.file("out.txt");
        const fs::path err = folder_.file("err.txt");
        command += " >" + quoted(out.string()) + " 2>" + quoted(err.string()) + " </dev/null";
        const int raw = std::system(command.c_str());
        ToolRun result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
        fs::remove(out);
        fs::remove(err);
        return result;
    }

    test_files::TempFolder folder_;
    std::string file_ = folder_.file("Data.ini");
};

TEST_F(IniTool, get_prints_utf8_of_a_windows_1251_file) {
    write_file(file_, "[General]\r\nSumma=12340\r\nName=\xD1\xF7\xB8\xF2\r\nLogFile=\r\n");
    const ToolRun summa = run({"get", file_, "General", "summa"});
    EXPECT_EQ(summa.status, 0);
    EXPECT_EQ(summa.out, "12340\n");
    EXPECT_EQ(summa.err, "");
    EXPECT_EQ(run({"get", file_, "General", "Name"}).out, "Счёт\n");
    EXPECT_EQ(run({"get", file_, "General", "LogFile"}).out, "\n");
    const ToolRun missing = run({"get", file_, "General", "Other"});
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.out, "Нет ключа\n");
    EXPECT_EQ(run({"get", folder_.file("none.ini"), "General", "Summa"}).out, "Нет ключа\n");
}

TEST_F(IniTool, set_stores_windows_1251_as_WriteIni_does) {
    write_file(file_, "; \xF2\xE0\xF0\xE8\xF4\xFB\n[Stoimost]\nPn0=3000\n");
    const ToolRun set = run({"set", file_, "Stoimost", "Pn0", "1500"});
    EXPECT_EQ(set.status, 0);
    EXPECT_EQ(set.out, "");
    EXPECT_EQ(set.err, "");
    EXPECT_EQ(run({"set", file_, "Заметки", "Итог", "Счёт"}).status, 0);
    EXPECT_EQ(read_file(file_),
              "; \xF2\xE0\xF0\xE8\xF4\xFB\n[Stoimost]\nPn0=1500\n"
              "[\xC7\xE0\xEC\xE5\xF2\xEA\xE8]\n\xC8\xF2\xEE\xE3=\xD1\xF7\xB8\xF2\n");
    EXPECT_EQ(run({"get", file_, "заметки", "ИТОГ"}).out, "Счёт\n");
}

TEST_F(IniTool, empty_value_stores_nothing) {
    const ToolRun run_empty = run({"set", file_, "General", "Summa", ""});
    EXPECT_EQ(run_empty.status, 1);
    EXPECT_NE(run_empty.err.find("empty"), std::string::npos);
    EXPECT_FALSE(fs::exists(file_));
}

TEST_F(IniTool, failed_store_exits_1_with_a_message) {
    write_file(folder_.file("plain"), "x");
    const ToolRun failed = run({"set", folder_.file("plain/Data.ini"), "General", "Summa", "5"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("could not store"), std::string::npos);
    EXPECT_EQ(failed.out, "");
}

TEST_F(IniTool, wrong_usage_exits_2) {
    for (const auto& args :
         std::vector<std::vector<std::string>>{{},
                                               {"get"},
                                               {"get", file_, "General"},
                                               {"set", file_, "General", "Summa"},
                                               {"get", file_, "General", "Summa", "extra"},
                                               {"put", file_, "a", "b", "c"}}) {
        const ToolRun wrong = run(args);
        EXPECT_EQ(wrong.status, 2);
        EXPECT_NE(wrong.err.find("usage: dialmeter-ini get FILE SECTION KEY"), std::string::npos);
        EXPECT_EQ(wrong.out, "");
    }
}

TEST(ini_tool, file_name_hook_can_refuse) {
    std::ostringstream out;
    std::ostringstream err;
    const Cp1251 cp;
    const int status = ini_tool({"get", "Ω.ini", "General", "Summa"}, profile::kernel32(), cp, out,
                                err, [](const std::string&) { return std::nullopt; });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find("Ω.ini"), std::string::npos);
}

}  // namespace
}  // namespace dialmeter
