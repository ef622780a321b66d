#include "apps/dialmeter-ini/ini_tool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dialmeter_version.h"
#include "history/date_form.h"
#include "history/log.h"
#include "platform/posix/state_folder.h"
#include "settings/profile.h"
#include "tests/settings/profile_cases.h"
#include "tests/support/test_users.h"
#include "tests/support/user_languages.h"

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

// Runs a built dialmeter-ini, as a script would, its output kept in `folder` meanwhile.
// `prefix` goes before the program: a change of folder, a limit, an environment.
ToolRun run_program(const std::string& program, const test_files::TempFolder& folder,
                    const std::vector<std::string>& args, const std::string& prefix = "") {
    std::string command = prefix + quoted(program);
    for (const auto& arg : args) {
        command += " " + quoted(arg);
    }
    const fs::path out = folder.file("out.txt");
    const fs::path err = folder.file("err.txt");
    command += " >" + quoted(out.string()) + " 2>" + quoted(err.string()) + " </dev/null";
    const int raw = std::system(command.c_str());
    ToolRun result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
    fs::remove(out);
    fs::remove(err);
    return result;
}

class IniTool : public ::testing::Test {
  protected:
    // The texts as written, English, whatever the language of the one who runs the tests; a
    // run that names a locale in its prefix speaks that locale's language.
    void SetUp() override {
        unsetenv("LANGUAGE");
        unsetenv("LC_ALL");
        setenv("LC_MESSAGES", "C", 1);
    }

    ToolRun run(const std::vector<std::string>& args, const std::string& prefix = "") {
        return run_program(DIALMETER_INI_EXE, folder_, args, prefix);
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
        EXPECT_EQ(wrong.err.substr(wrong.err.find('\n') + 1), "Try 'dialmeter-ini --help'\n")
            << wrong.err;
        EXPECT_EQ(wrong.out, "");
    }
}

// A command with its FILE left out takes the meter's own Data.ini, beside the program in a
// folder its user may write (a per-user or portable install); where the first word could be a
// FILE with an argument missing after it, it is still the mistake it was.
TEST_F(IniTool, a_file_left_out_is_the_meters_own_data_ini) {
    const std::string program = folder_.file("dialmeter-ini");
    fs::copy_file(DIALMETER_INI_EXE, program);
    std::string tariff =
        "[General]\r\nIntervalInet=1000\r\nIntervalReDraw=500\r\nSumma=12340\r\n"
        "[Stoimost]\r\n";
    for (const char* day : {"Pn", "Wt", "Sr", "Cht", "Pt", "Cb", "Ws"}) {
        for (int hour = 0; hour < 24; ++hour) {
            tariff += std::string(day) + std::to_string(hour) + "=1200\r\n";
        }
    }
    write_file(file_, tariff);
    auto run_here = [&](const std::vector<std::string>& args) {
        return run_program(program, folder_, args, "cd / && LC_ALL=C ");
    };
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out;  // the start of what it prints
    };
    for (const Case& c : {Case{{"get", "General", "Summa"}, 0, "12340\n"},
                          Case{{"get", "general", "IntervalInet"}, 0, "1000\n"},
                          Case{{"set", "General", "LogFile", "1"}, 0, ""},
                          Case{{"check"}, 0, "0 errors, 0 warnings\n"},
                          Case{{"tariff", "set", "Pn", "0", "9.00"}, 0, "Pn 00:00"},
                          Case{{"tariff", "fee", "1.00"}, 0, "Fee per connection: 1.00"},
                          Case{{"tariff"}, 0, "Hourly rates"}}) {
        const ToolRun run = run_here(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[0] << ": " << run.err;
        EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << c.args[0] << ": " << run.out;
    }
    const std::string stored = read_file(file_);
    EXPECT_NE(stored.find("LogFile=1\r\n"), std::string::npos);
    EXPECT_NE(stored.find("Pn0=900\r\n"), std::string::npos);
    EXPECT_NE(stored.find("ConnectFee=100\r\n"), std::string::npos);

    // A FILE and an argument missing after it: wrong usage, nothing stored anywhere.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"get", "Data.ini", "General"}, {"set", "Data.ini", "General", "LogFile"}}) {
        const ToolRun wrong = run_here(args);
        EXPECT_EQ(wrong.status, 2) << args[0];
        EXPECT_NE(wrong.err.find("wrong arguments for " + args[0]), std::string::npos);
    }
    EXPECT_EQ(read_file(file_), stored);

    const ToolRun help = run_here({"--help"});
    EXPECT_NE(help.out.find("FILE left out is the meter's own: " + file_ + "\n"), std::string::npos)
        << help.out;
}

TEST_F(IniTool, help_version_and_unknown_options) {
    const ToolRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char* example :
         {"dialmeter-ini get Data.ini General Summa",
          "dialmeter-ini set Data.ini General LogFile 1", "dialmeter-ini check Data.ini",
          "dialmeter-ini reset Data.ini", "dialmeter-ini tariff Data.ini",
          "dialmeter-ini tariff Data.ini set Mon-Fri 19-22 24.00",
          "dialmeter-ini tariff Data.ini set --raw Pn-Pt 19-22 2400",
          "the file's\n       hundredths"}) {
        EXPECT_NE(help.out.find(example), std::string::npos) << example;
    }
    const ToolRun version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "dialmeter-ini " DIALMETER_VERSION "\n");

    write_file(file_, "[General]\r\nSumma=5\r\n");
    struct Row {
        std::vector<std::string> args;
        const char* first_line;
    };
    const Row wrong[] = {
        {{"--frobnicate"}, "dialmeter-ini: unknown option '--frobnicate'"},
        {{"-x", file_}, "dialmeter-ini: unknown option '-x'"},
        {{"tariff", "--wide", file_}, "dialmeter-ini: unknown option '--wide'"},
        {{"check", file_, "extra"}, "dialmeter-ini: wrong arguments for check"},
        {{"reset", file_, "now"}, "dialmeter-ini: wrong arguments for reset"},
        {{"check", "--raw", file_}, "dialmeter-ini: --raw is for the tariff command"},
        {{"put", file_, "a", "b", "c"}, "dialmeter-ini: unknown command put"},
    };
    for (const Row& row : wrong) {
        const ToolRun bad = run(row.args);
        EXPECT_EQ(bad.status, 2) << row.first_line;
        EXPECT_EQ(bad.out, "");
        EXPECT_EQ(bad.err, std::string(row.first_line) + "\nTry 'dialmeter-ini --help'\n");
    }
    EXPECT_EQ(read_file(file_), "[General]\r\nSumma=5\r\n");

    // Every command has its own help, wherever --help stands; options stand anywhere.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"get", "--help"},
                                               {"set", "-h"},
                                               {"check", file_, "--help"},
                                               {"reset", "--help"},
                                               {"tariff", "--help"},
                                               {"tariff", file_, "set", "--help"}}) {
        const ToolRun sub = run(args);
        EXPECT_EQ(sub.status, 0) << args[0];
        EXPECT_EQ(sub.err, "");
        EXPECT_TRUE(sub.out.starts_with("usage: dialmeter-ini " + args[0] + " ")) << sub.out;
        EXPECT_NE(sub.out.find("            dialmeter-ini " + args[0] + " Data.ini"),
                  std::string::npos)
            << sub.out;
        EXPECT_LT(sub.out.size(), help.out.size()) << args[0];
    }
    write_file(file_, read_file(fs::path(DIALMETER_TARIFF_DATA) / "letter_o.ini"));
    EXPECT_EQ(run({"tariff", file_, "--raw"}).out, run({"--raw", "tariff", file_}).out);
    EXPECT_NE(run({"tariff", file_, "--raw"}).out.find("\"3OOO\""), std::string::npos);
}

// Help, usage, findings, the grid and what a command says, in the user's language; the
// findings' "FILE:LINE: error:" and the stored file the same in every language.
TEST_F(IniTool, speaks_the_users_language) {
    const std::string letter_o = read_file(fs::path(DIALMETER_TARIFF_DATA) / "letter_o.ini");
    std::string stored;
    for (const auto& row : test_languages::kUserEnvironments) {
        SCOPED_TRACE(row.assignments);
        const std::string env = std::string("env -u LC_MESSAGES ") + row.assignments + " ";
        const ToolRun help = run({"--help"}, env);
        EXPECT_TRUE(help.out.starts_with(row.russian ? "использование: dialmeter-ini get ФАЙЛ"
                                                     : "usage: dialmeter-ini get FILE"))
            << help.out;
        EXPECT_NE(help.out.find(row.russian ? "\nПример: " : "\nExample: "), std::string::npos);
        const ToolRun usage = run({"put"}, env);
        EXPECT_EQ(usage.status, 2);
        EXPECT_EQ(usage.err, row.russian ? "dialmeter-ini: неизвестная команда put\n"
                                           "Справка: «dialmeter-ini --help»\n"
                                         : "dialmeter-ini: unknown command put\n"
                                           "Try 'dialmeter-ini --help'\n");

        write_file(file_, letter_o);
        const ToolRun check = run({"check", file_}, env);
        EXPECT_EQ(check.status, 1);
        EXPECT_EQ(check.out, file_ + (row.russian ? ":17: error: Pn9 \"3OOO\" читается как 3\n"
                                                    "1 ошибка, 0 предупреждений\n"
                                                  : ":17: error: Pn9 \"3OOO\" is read as 3\n"
                                                    "1 error, 0 warnings\n"));
        const ToolRun grid = run({"tariff", file_}, env);
        EXPECT_NE(grid.out.find(row.russian ? "\n             Пн        Вт        Ср        Чт"
                                            : "\n            Mon       Tue       Wed       Thu"),
                  std::string::npos)
            << grid.out;
        const ToolRun set = run({"tariff", file_, "set", "Пятница", "3", "12"}, env);
        EXPECT_EQ(set.status, 0) << set.err;
        EXPECT_NE(set.out.find(row.russian ? " в час (Pt3=1200)\n1 тариф сохранён в "
                                           : " an hour (Pt3=1200)\n1 rate set in "),
                  std::string::npos)
            << set.out;
        // The rate in the locale's number form, whatever the language.
        EXPECT_NE(set.out.find(std::string(": 12") + row.separator + "00 "), std::string::npos)
            << set.out;
        if (stored.empty()) {
            stored = read_file(file_);
        }
        EXPECT_EQ(read_file(file_), stored);
    }
}

// get prints what the meter reads in every case, and says by its status whether that was there.
TEST_F(IniTool, get_exit_codes) {
    write_file(file_, "[General]\r\nSumma=12340\r\nNote=\xCD\xE5\xF2 \xEA\xEB\xFE\xF7\xE0\r\n");
    fs::create_directory(folder_.file("folder"));
    struct Row {
        std::string file;
        const char* section;
        const char* key;
        int status;
        const char* out;
        std::string err;
    };
    const Row rows[] = {
        {file_, "General", "Summa", 0, "12340\n", ""},
        {file_, "General", "Note", 0, "Нет ключа\n", ""},
        {file_, "General", "Other", 1, "Нет ключа\n",
         "dialmeter-ini: " + file_ + " has no Other in [General]\n"},
        {file_, "Stoimost", "Pn0", 1, "Нет ключа\n",
         "dialmeter-ini: " + file_ + " has no Pn0 in [Stoimost]\n"},
        {folder_.file("none.ini"), "General", "Summa", 2, "Нет ключа\n",
         "dialmeter-ini: " + folder_.file("none.ini") + ": no such file\n"},
        {folder_.file("folder"), "General", "Summa", 2, "Нет ключа\n",
         "dialmeter-ini: " + folder_.file("folder") + ": is a folder, not a settings file\n"},
    };
    for (const Row& row : rows) {
        const ToolRun get = run({"get", row.file, row.section, row.key});
        EXPECT_EQ(get.status, row.status) << row.key << " in " << row.file;
        EXPECT_EQ(get.out, row.out);
        EXPECT_EQ(get.err, row.err);
    }
}

// Root reads and writes whatever the modes say: as root, the suite's unprivileged user runs the
// tool, from a stage of its own, on files it makes in a folder of its own.
void as_unprivileged(const std::function<void(const std::string& program,
                                              const test_files::TempFolder& folder)>& body) {
    const test_users::User user = test_users::unprivileged();
    test_users::Stage stage(user);
    const std::string program = stage.program(DIALMETER_INI_EXE);
    test_users::run_as(user, [&] {
        test_files::TempFolder folder;
        body(program, folder);
    });
}

TEST_F(IniTool, get_of_an_unreadable_file_says_why) {
    as_unprivileged([](const std::string& program, const test_files::TempFolder& folder) {
        const std::string secret = folder.file("secret.ini");
        write_file(secret, "[General]\r\nSumma=1\r\n");
        fs::permissions(secret, fs::perms::none);
        const ToolRun get = run_program(program, folder, {"get", secret, "General", "Summa"});
        EXPECT_EQ(get.status, 2);
        EXPECT_EQ(get.err, "dialmeter-ini: " + secret + ": cannot be read: Permission denied\n");
    });
}

TEST_F(IniTool, set_refuses_what_the_code_page_cannot_hold) {
    const std::string before = "[General]\r\nSumma=5\r\n";
    write_file(file_, before);
    const ToolRun japanese = run({"set", file_, "General", "Note", "日本"});
    EXPECT_EQ(japanese.status, 1);
    EXPECT_EQ(japanese.err,
              "dialmeter-ini: nothing stored: \"日\" (U+65E5) cannot be written in Windows-1251, "
              "the file's code page\n");
    EXPECT_EQ(read_file(file_), before);
    const ToolRun euro_key = run({"set", file_, "General", "Счёт€", "1"});
    EXPECT_EQ(euro_key.status, 0);  // "€" is 0x88 in Windows-1251
    const ToolRun emoji = run({"set", folder_.file("new.ini"), "General", "Note", "ok 🙂"});
    EXPECT_EQ(emoji.status, 1);
    EXPECT_NE(emoji.err.find("\"🙂\" (U+1F642)"), std::string::npos) << emoji.err;
    EXPECT_FALSE(fs::exists(folder_.file("new.ini")));
}

// A failed store gives the system's reason and says what became of the file.
TEST_F(IniTool, failed_store_into_a_missing_folder_says_why) {
    const std::string nodir = folder_.file("nodir/x.ini");
    const ToolRun no_folder = run({"set", nodir, "General", "Summa", "5"});
    EXPECT_EQ(no_folder.status, 1);
    EXPECT_EQ(no_folder.err, "dialmeter-ini: could not store General/Summa in " + nodir +
                                 ": looking for its folder: No such file or directory; there "
                                 "was no file, and none was made\n");
    EXPECT_FALSE(fs::exists(folder_.file("nodir")));
}

TEST_F(IniTool, failed_store_into_a_read_only_file_says_why) {
    as_unprivileged([](const std::string& program, const test_files::TempFolder& folder) {
        const std::string file = folder.file("Data.ini");
        write_file(file, "[General]\r\nSumma=5\r\n");
        fs::permissions(file, fs::perms::owner_read);
        const ToolRun set = run_program(program, folder, {"set", file, "General", "Summa", "6"});
        EXPECT_EQ(set.status, 1);
        // What the message must hold, not its every word: one line naming the file, the step,
        // the system's reason and what became of the file.
        EXPECT_TRUE(set.err.starts_with("dialmeter-ini: ")) << set.err;
        EXPECT_EQ(set.err.find('\n'), set.err.size() - 1) << set.err;
        for (const std::string& part :
             {file, std::string(": opening it for writing: "), std::string("Permission denied"),
              std::string("the file is as it was")}) {
            EXPECT_NE(set.err.find(part), std::string::npos) << part << " in " << set.err;
        }
        EXPECT_EQ(read_file(file), "[General]\r\nSumma=5\r\n");
    });
}

// Every fixture of tests/tariff: the exact report, and the status its errors give.
TEST_F(IniTool, check_reports_each_fixture) {
    const std::string in_data = "cd " + quoted(DIALMETER_TARIFF_DATA) + " && ";
    for (const auto& entry : fs::directory_iterator(DIALMETER_TARIFF_DATA)) {
        if (entry.path().extension() != ".ini") {
            continue;
        }
        const std::string name = entry.path().filename().string();
        const std::string expected = read_file(fs::path(entry.path()).replace_extension(".check"));
        const ToolRun check = run({"check", name}, in_data);
        EXPECT_EQ(check.out, expected) << name;
        EXPECT_EQ(check.status, expected.find("\n0 errors,") != std::string::npos ||
                                        expected.rfind("0 errors,", 0) == 0
                                    ? 0
                                    : 1)
            << name;
        EXPECT_EQ(check.err, "");
    }
    const ToolRun none = run({"check", folder_.file("none.ini")});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "dialmeter-ini: " + folder_.file("none.ini") + ": no such file\n");
    EXPECT_EQ(run({"check", folder_.path()}).status, 2);
    EXPECT_EQ(run({"tariff", folder_.path()}).status, 2);
}

TEST_F(IniTool, sample_data_ini_checks_clean_in_crlf) {
    const std::string sample = read_file(DIALMETER_SAMPLE_INI);
    ASSERT_FALSE(sample.empty());
    std::size_t lines = 0;
    for (std::size_t i = 0; i < sample.size(); ++i) {
        const bool crlf = sample[i] == '\r' && i + 1 < sample.size() && sample[i + 1] == '\n';
        const bool lf_after_cr = sample[i] == '\n' && i > 0 && sample[i - 1] == '\r';
        EXPECT_TRUE((sample[i] != '\r' || crlf) && (sample[i] != '\n' || lf_after_cr))
            << "a line end other than CR LF at byte " << i;
        lines += crlf;
    }
    EXPECT_EQ(sample.substr(sample.size() - 2), "\r\n");
    EXPECT_GT(lines, 168u);
    const ToolRun check = run({"check", DIALMETER_SAMPLE_INI});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.out, "0 errors, 0 warnings\n");
}

// A FIFO would block the reading and /dev/zero never end: both are refused before anything is
// read (the timeout only keeps a fault from hanging the suite).
TEST_F(IniTool, what_is_no_regular_file_is_refused_at_once) {
    const std::string fifo = folder_.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& file : {fifo, std::string("/dev/zero")}) {
        for (const std::vector<std::string>& args : {std::vector<std::string>{"check", file},
                                                     {"tariff", file},
                                                     {"get", file, "General", "Summa"},
                                                     {"tariff", file, "set", "Pn", "9", "3000"}}) {
            const ToolRun r = run(args, "timeout 20 ");
            EXPECT_EQ(r.status, 2) << args[0] << " " << file << ": " << r.err;
            EXPECT_EQ(r.err, "dialmeter-ini: " + file + ": cannot be read: not a regular file\n");
        }
    }
}

// A line of many megabytes is one line like any other: check and tariff read the file once
// and answer every key from that text (the speed is bench/ini-check.sh's).
TEST_F(IniTool, a_huge_line_reads_as_one_line) {
    const std::string sample = read_file(DIALMETER_SAMPLE_INI);
    const std::size_t general = sample.find("[General]\r\n");
    ASSERT_NE(general, std::string::npos);
    std::string huge = sample;
    huge.insert(general + 11, ";" + std::string(20 << 20, 'x') + "\r\n");
    write_file(file_, huge);
    const ToolRun check = run({"check", file_});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, "0 errors, 0 warnings\n");
    const ToolRun tariff = run({"tariff", file_});
    write_file(file_, sample);
    EXPECT_EQ(tariff.out, run({"tariff", file_}).out);
}

TEST_F(IniTool, tariff_shows_the_grid_in_the_users_forms) {
    write_file(file_, read_file(fs::path(DIALMETER_TARIFF_DATA) / "letter_o.ini"));
    const ToolRun c = run({"tariff", file_}, "LC_ALL=C ");
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.out.substr(0, c.out.find('\n', c.out.find("Mon"))),
              "Hourly rates as the meter charges them, in the figure's unit:\n"
              "             Pn        Wt        Sr       Cht        Pt        Cb        Ws\n"
              "            Mon       Tue       Wed       Thu       Fri       Sat       Sun");
    EXPECT_NE(c.out.find("\n    9     0.03*     30.00"), std::string::npos);
    const ToolRun ru = run({"tariff", file_}, "LC_ALL=ru_RU.UTF-8 ");
    if (ru.out.find("Пн") == std::string::npos) {
        GTEST_SKIP() << "the ru_RU.UTF-8 locale is not generated here";
    }
    EXPECT_NE(ru.out.find("            Пн        Вт        Ср"), std::string::npos);
    EXPECT_NE(ru.out.find("\n    9     0,03*     30,00"), std::string::npos);
    const ToolRun raw = run({"tariff", "--raw", file_});
    EXPECT_NE(raw.out.find("\n    9    \"3OOO\"    \"3000\""), std::string::npos);
}

std::string with_line(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find("\r\n" + from + "\r\n");
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at + 2, from.size(), to);
}

TEST_F(IniTool, tariff_set_changes_the_block_and_keeps_every_other_byte) {
    const std::string clean = read_file(fs::path(DIALMETER_TARIFF_DATA) / "clean.ini");
    write_file(file_, clean);
    const ToolRun set = run({"tariff", file_, "set", "Pn-Pt", "22-1", "15.00"});
    EXPECT_EQ(set.status, 0);
    EXPECT_EQ(set.err, "");
    EXPECT_EQ(set.out,
              "Pn 22:00–01:59: 15.00 an hour (Pn22–Pn1=1500)\n"
              "Wt 22:00–01:59: 15.00 an hour (Wt22–Wt1=1500)\n"
              "Sr 22:00–01:59: 15.00 an hour (Sr22–Sr1=1500)\n"
              "Cht 22:00–01:59: 15.00 an hour (Cht22–Cht1=1500)\n"
              "Pt 22:00–01:59: 15.00 an hour (Pt22–Pt1=1500)\n"
              "20 rates set in " +
                  file_ + "\n");
    std::string expected = clean;
    for (const char* day : {"Pn", "Wt", "Sr", "Cht", "Pt"}) {
        for (int hour : {0, 1, 22, 23}) {
            const std::string key = day + std::to_string(hour);
            expected = with_line(expected, key + "=3000", key + "=1500");
        }
    }
    EXPECT_EQ(read_file(file_), expected);
    EXPECT_EQ(folder_.names(), (std::vector<std::string>{".Data.ini.lock", "Data.ini"}));
    EXPECT_EQ(run({"check", file_}).status, 0);

    // Missing slots join the end of [Stoimost].
    write_file(file_,
               "[General]\r\nIntervalInet=1000\r\n\r\n[Stoimost]\r\nPn0=1\r\n\r\n[Notes]\r\n");
    EXPECT_EQ(run({"tariff", file_, "set", "--raw", "Ws", "23", "2"}).out,
              "Ws 23:00–23:59: 0.02 an hour (Ws23=2)\n1 rate set in " + file_ + "\n");
    EXPECT_EQ(
        read_file(file_),
        "[General]\r\nIntervalInet=1000\r\n\r\n[Stoimost]\r\nPn0=1\r\nWs23=2\r\n\r\n[Notes]\r\n");
}

TEST_F(IniTool, tariff_set_refuses_bad_blocks_and_leaves_the_file) {
    const std::string clean = read_file(fs::path(DIALMETER_TARIFF_DATA) / "clean.ini");
    write_file(file_, clean);
    struct Row {
        std::vector<std::string> block;
        const char* says;
    };
    const Row rows[] = {
        {{"Mo-Fr", "8-18", "30"}, "\"Mo\" is not one of the days (Pn Wt Sr Cht Pt Cb Ws"},
        {{"Pn", "8-24", "30"}, "\"24\" is not one of the hours (0 to 23)"},
        {{"Pn", "8", "3OOO"}, "the rate \"3OOO\" is not an hourly rate in the figure's unit"},
        {{"Pn", "8", "12,5"}, "the rate \"12,5\" is not an hourly rate"},
        {{"Pn", "8", "1.5.0"}, "the rate \"1.5.0\" is not an hourly rate"},
        {{"Pn", "8", "1E37"}, "the rate \"1E37\" is not an hourly rate"},
        {{"--raw", "Pn", "8", "1E400"}, "the rate \"1E400\" is beyond the range of numbers"},
        {{"--raw", "Pn", "8", "12,5"}, "the meter would read it as 12"},
        {{"Pn", "8", ""}, "the rate \"\" has no digits"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = {"tariff", file_, "set"};
        args.insert(args.end(), row.block.begin(), row.block.end());
        const ToolRun bad = run(args);
        EXPECT_EQ(bad.status, 2) << row.says;
        EXPECT_EQ(bad.out, "");
        EXPECT_EQ(bad.err.rfind("dialmeter-ini: nothing stored: ", 0), 0u) << bad.err;
        EXPECT_NE(bad.err.find(row.says), std::string::npos) << bad.err;
        EXPECT_TRUE(bad.err.ends_with("\nTry 'dialmeter-ini --help'\n")) << bad.err;
    }
    EXPECT_EQ(run({"tariff", file_, "set", "Pn", "8"}).status, 2);
    const ToolRun none = run({"tariff", folder_.file("none.ini"), "set", "Pn", "8", "1"});
    EXPECT_EQ(none.status, 2);
    EXPECT_FALSE(fs::exists(folder_.file("none.ini")));
    EXPECT_EQ(read_file(file_), clean);
    EXPECT_EQ(folder_.names(), std::vector<std::string>{"Data.ini"});
}

// RATE as the grid shows it: the user's decimal separator or ".", the days by the grid's names;
// what is stored reads back in the grid as the figure given (the 100-fold slip cannot happen).
TEST_F(IniTool, tariff_set_takes_the_rate_as_the_grid_shows_it) {
    write_file(file_, read_file(fs::path(DIALMETER_TARIFF_DATA) / "clean.ini"));
    struct Row {
        const char* locale;
        std::vector<std::string> block;
        const char* says;
        const char* key;
        const char* stored;
    };
    const Row rows[] = {
        {"C", {"Pn", "19", "15.00"}, "Pn 19:00–19:59: 15.00 an hour (Pn19=1500)\n", "Pn19", "1500"},
        {"C",
         {"mon-tue", "7", "0.125"},
         "Wt 07:00–07:59: 0.13 an hour (Wt7=12.5)\n",
         "Wt7",
         "12.5"},
        {"C",
         {"Saturday,Sun", "0-1", "9"},
         "Ws 00:00–01:59: 9.00 an hour (Ws0–Ws1=900)\n",
         "Ws1",
         "900"},
        {"ru_RU.UTF-8",
         {"Пн-ср", "8", "24,5"},
         "Sr 08:00–08:59: 24,50 в час (Sr8=2450)\n",
         "Sr8",
         "2450"},
        {"ru_RU.UTF-8", {"Вс", "9", "0.5"}, "Ws 09:00–09:59: 0,50 в час (Ws9=50)\n", "Ws9", "50"},
        // Full names, the locale's and Russian ones.
        {"de_DE.UTF-8",
         {"Donnerstag-Freitag", "11", "2,5"},
         "Pt 11:00–11:59: 2,50 an hour (Pt11=250)\n",
         "Pt11",
         "250"},
        {"ru_RU.UTF-8",
         {"Суббота", "12", "3"},
         "Cb 12:00–12:59: 3,00 в час (Cb12=300)\n",
         "Cb12",
         "300"},
        {"de_DE.UTF-8",
         {"Mo.-Di.", "10", "1,05"},
         "Wt 10:00–10:59: 1,05 an hour (Wt10=105)\n",
         "Wt10",
         "105"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = {"tariff", file_, "set"};
        args.insert(args.end(), row.block.begin(), row.block.end());
        const ToolRun set = run(args, std::string("LC_ALL=") + row.locale + " ");
        EXPECT_EQ(set.status, 0) << row.block[0] << ": " << set.err;
        EXPECT_NE(set.out.find(row.says), std::string::npos) << set.out;
        EXPECT_EQ(profile::find_value(read_file(file_), "Stoimost", row.key), row.stored);
    }
    // The grid shows back the figure given.
    const ToolRun grid = run({"tariff", file_}, "LC_ALL=C ");
    EXPECT_NE(grid.out.find("\n   19     15.00     30.00"), std::string::npos) << grid.out;
}

// The money keys in the figure's unit, the unit and the period, each said in both forms and
// stored in [General] as the meter reads them; a bad value stores nothing.
TEST_F(IniTool, tariff_sets_the_fee_the_limit_the_unit_and_the_period) {
    write_file(file_, read_file(fs::path(DIALMETER_TARIFF_DATA) / "clean.ini"));
    struct Row {
        const char* locale;
        std::vector<std::string> command;
        const char* says;
        const char* key;
        const char* stored;
    };
    const Row rows[] = {
        {"C", {"fee", "0.50"}, "Fee per connection: 0.50 (ConnectFee=50)\n", "ConnectFee", "50"},
        {"ru_RU.UTF-8", {"limit", "500,00"}, "Лимит: 500,00 (Limit=50000)\n", "Limit", "50000"},
        {"C", {"limit", "1500"}, "Limit: 1500.00 (Limit=150000)\n", "Limit", "150000"},
        {"C",
         {"--raw", "fee", "75"},
         "Fee per connection: 0.75 (ConnectFee=75)\n",
         "ConnectFee",
         "75"},
        {"C", {"limit", "0"}, "No limit (Limit=0)\n", "Limit", "0"},
        {"C",
         {"unit", "60"},
         "Billing unit: 60 s, each started unit charged whole at the rate of the hour it starts "
         "in (BillingUnit=60)\n",
         "BillingUnit",
         "60"},
        {"C",
         {"unit", "0"},
         "Charged continuously, tick by tick (BillingUnit=0)\n",
         "BillingUnit",
         "0"},
        {"C",
         {"period", "15"},
         "Billing period from day 15 of each month: the limit counts the period's charge "
         "(LimitDay=15)\nNo Limit yet to count against it",
         "LimitDay",
         "15"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = {"tariff", file_};
        args.insert(args.end(), row.command.begin(), row.command.end());
        const ToolRun set = run(args, std::string("LC_ALL=") + row.locale + " ");
        EXPECT_EQ(set.status, 0) << row.command[0] << ": " << set.err;
        EXPECT_TRUE(set.out.starts_with(row.says)) << set.out;
        const bool russian = std::string_view(row.locale).starts_with("ru");
        EXPECT_NE(
            set.out.find(std::string(row.key) + (russian ? ": сохранено в " : " set in ") + file_),
            std::string::npos)
            << set.out;
        EXPECT_EQ(profile::find_value(read_file(file_), "General", row.key), row.stored);
    }
    const std::string before = read_file(file_);
    const std::pair<std::vector<std::string>, const char*> bad[] = {
        {{"fee", "1.005"}, "has more than two decimals"},
        {{"limit", "500,00"}, "is not an amount in the figure's unit"},
        {{"limit", "--", "-5"}, "is not an amount"},
        {{"unit", "1.5"}, "is not a whole number of seconds"},
        {{"unit", "90000"}, "from 0 to 86400"},
        {{"period", "29"}, "from 1 to 28"},
        {{"period", "x"}, "is not a day of the month"},
        {{"--raw", "period", "5"}, "--raw is for rates, fees and limits"},
    };
    for (const auto& [command, says] : bad) {
        std::vector<std::string> args = {"tariff", file_};
        args.insert(args.end(), command.begin(), command.end());
        const ToolRun set = run(args, "LC_ALL=C ");
        EXPECT_EQ(set.status, 2) << command.back();
        EXPECT_NE(set.err.find(says), std::string::npos) << set.err;
        EXPECT_NE(set.err.find("Try 'dialmeter-ini"), std::string::npos) << set.err;
    }
    EXPECT_EQ(read_file(file_), before);
    // The grid shows them back.
    const ToolRun grid = run({"tariff", file_}, "LC_ALL=C ");
    EXPECT_NE(grid.out.find("Billing period from day 15 of each month, with no Limit"),
              std::string::npos)
        << grid.out;
}

// reset, with no meter running: the charges earlier runs kept are added first, as the meter's
// start adds them (beside Data.ini, and in the state folder by the folder's real path, whatever
// path FILE is given by); then Summa=0, the billing period's keys as they were (the meter's reset
// leaves its charge), and the line the meter logs at a reset, which the report reads as one.
TEST_F(IniTool, reset_stores_0_and_logs_the_total_it_reset) {
    const std::string general =
        "[General]\r\nIntervalInet=1000\r\nIntervalReDraw=500\r\nLogFile=1\r\n"
        "Summa=123456.5\r\nLimit=50000\r\nLimitDay=15\r\nPeriodSumma=45000\r\n"
        "PeriodStart=2027-02-15\r\n";
    write_file(file_, general + "[Stoimost]\r\nPn0=3000\r\n");
    const std::string real = fs::canonical(folder_.path()).string();
    const std::string beside = folder_.file(".Data.ini.unstored-00000000000000a1");
    write_file(beside, "[Unstored]\r\nCharge=300\r\nFolder=" + real + "\r\n");
    test_files::TempFolder state;
    fs::create_directory(state.file("dialmeter"));
    const std::string kept =
        state.file("dialmeter/unstored-" + posix::folder_key(real) + "-00000000000000b2");
    write_file(kept, "[Unstored]\r\nCharge=200\r\nFolder=" + real + "\r\n");
    for (const std::string& file : {beside, kept}) {
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    }
    ASSERT_EQ(::chmod(state.file("dialmeter").c_str(), 0700), 0);

    const ToolRun reset =
        run({"reset", "Data.ini"}, "cd " + quoted(folder_.path()) +
                                       " && LC_ALL=C XDG_STATE_HOME=" + quoted(state.path()) + " ");
    EXPECT_EQ(reset.status, 0) << reset.err;
    EXPECT_TRUE(reset.out.starts_with(
        "Total 123.96 reset to 0.00 (Summa=0)\n"
        "The billing period's charge stays 45.00 since 2027-02-15 (PeriodSumma=45000), as at a "
        "reset on the meter\nLogged in LogFile.log: "))
        << reset.out;
    const std::string ini = read_file(file_);
    EXPECT_EQ(profile::find_value(ini, "General", "Summa"), "0");
    EXPECT_EQ(profile::find_value(ini, "General", "PeriodSumma"), "45000");
    EXPECT_EQ(profile::find_value(ini, "General", "PeriodStart"), "2027-02-15");
    EXPECT_FALSE(profile::find_value(ini, "General", "Unstored")) << ini;
    EXPECT_FALSE(fs::exists(beside));
    EXPECT_FALSE(fs::exists(kept));

    // One line in Windows-1251 with CR LF, dated in the user's forms (C: 01/04/27 17:35:13).
    const std::string log = read_file(folder_.file("LogFile.log"));
    const std::string message = Cp1251().to_ansi("Обнуление счетчика: 123.9565 -> 0") + "\r\n";
    ASSERT_EQ(log.size(), 19 + message.size()) << log;
    EXPECT_EQ(log.substr(19), message);
    for (std::size_t at : {2u, 5u}) {
        EXPECT_EQ(log[at], '/') << log;
    }
    EXPECT_EQ(log.substr(17, 2), ": ");
    const history::LogRead read =
        history::read_log(log, Cp1251(), history::StampForm::parse("MM/dd/yy"),
                          history::StampForm::parse("HH:mm:ss"));
    ASSERT_EQ(read.events.size(), 1u);
    EXPECT_EQ(read.events[0].message, history::Message::reset);
    EXPECT_EQ(read.events[0].figure, "123.9565");

    // With the log off, the same reset and no line; a second reset resets 0.
    std::string quiet_ini = general;
    quiet_ini.replace(quiet_ini.find("LogFile=1"), 9, "LogFile=0");
    write_file(file_, quiet_ini);
    fs::remove(folder_.file("LogFile.log"));
    const ToolRun quiet = run({"reset", file_}, "LC_ALL=C ");
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_NE(quiet.out.find("Total 123.46 reset to 0.00"), std::string::npos) << quiet.out;
    EXPECT_TRUE(quiet.out.ends_with("Not logged: LogFile is not 1\n")) << quiet.out;
    EXPECT_FALSE(fs::exists(folder_.file("LogFile.log")));
    EXPECT_NE(run({"reset", file_}, "LC_ALL=C ").out.find("Total 0.00 reset"), std::string::npos);
}

// The lock a meter of the folder holds, held by a process named as a meter is (its number in the
// lock file, as a meter writes it) and by one that is no meter: nothing is reset, and the holder
// is named; once it has ended, the reset is made.
TEST_F(IniTool, reset_refuses_while_the_meter_lock_is_held) {
    const std::string lock = folder_.file(".dialmeter.lock");
    const std::string folder = fs::canonical(folder_.path()).string();
    for (const char* name : {"dialmeter", "neighbour"}) {
        SCOPED_TRACE(name);
        write_file(file_, "[General]\r\nLogFile=1\r\nSumma=5000\r\n");
        write_file(lock, "");
        ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);
        const std::string ready = folder_.file("ready");
        fs::remove(ready);
        const bool meter = std::string(name) == "dialmeter";
        const pid_t holder = ::fork();
        ASSERT_GE(holder, 0);
        if (holder == 0) {
            ::prctl(PR_SET_NAME, name);
            const int fd = ::open(lock.c_str(), O_RDWR);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
                ::_exit(1);
            }
            const std::string pid = std::to_string(::getpid()) + "\n";
            if (meter && ::pwrite(fd, pid.data(), pid.size(), 0) < 0) {
                ::_exit(1);
            }
            ::close(::open(ready.c_str(), O_CREAT | O_WRONLY, 0600));
            ::pause();
            ::_exit(0);
        }
        for (int i = 0; i < 3000 && !fs::exists(ready); ++i) {
            ::usleep(10'000);
        }
        const bool held = fs::exists(ready);
        const ToolRun refused = held ? run({"reset", file_}, "LC_ALL=C ") : ToolRun{};
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        ASSERT_TRUE(held) << "the holder never held the lock";
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(
            refused.err,
            "dialmeter-ini: nothing reset: " +
                (meter ? "a meter runs for " + folder + " (process " + std::to_string(holder) + ")"
                       : "process " + std::to_string(holder) + " (neighbour) holds " + folder +
                             "/.dialmeter.lock, the lock that keeps a second " + "meter off " +
                             folder) +
                " (its figure is reset with a double-click)\n");
        EXPECT_EQ(profile::find_value(read_file(file_), "General", "Summa"), "5000");
        EXPECT_FALSE(fs::exists(folder_.file("LogFile.log")));

        const ToolRun done = run({"reset", file_}, "LC_ALL=C ");
        EXPECT_EQ(done.status, 0) << done.err;
        EXPECT_EQ(profile::find_value(read_file(file_), "General", "Summa"), "0");
        fs::remove(folder_.file("LogFile.log"));
    }
}

// The store stopped half way by the file-size limit: killed by SIGXFSZ, or failing with EFBIG
// where the signal is ignored. Either way the old file stays whole.
TEST_F(IniTool, tariff_set_killed_half_way_leaves_the_old_file) {
    const std::string clean = read_file(fs::path(DIALMETER_TARIFF_DATA) / "clean.ini");
    ASSERT_GT(clean.size(), 1024u);
    write_file(file_, clean);
    // ulimit -f counts blocks of 512 bytes.
    const ToolRun killed = run({"tariff", file_, "set", "all", "all", "1"}, "ulimit -f 2; ");
    EXPECT_NE(killed.status, 0);
    EXPECT_EQ(read_file(file_), clean);

    const ToolRun failed =
        run({"tariff", file_, "set", "all", "all", "1"}, "trap '' XFSZ; ulimit -f 2; ");
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "dialmeter-ini: could not store 168 rates in " + file_ +
                              ": writing the temporary file: File too large; the file is as it "
                              "was\n");
    EXPECT_EQ(read_file(file_), clean);
}

// All slots of a block go to the file in one replace, not one per slot.
TEST(ini_tool, tariff_set_is_one_replace) {
    test_files::TempFolder folder;
    const std::string file = folder.file("Data.ini");
    write_file(file, read_file(fs::path(DIALMETER_TARIFF_DATA) / "clean.ini"));
    const Cp1251 cp;
    ToolPlatform platform = portable_platform(profile::kernel32(), cp);
    int replaces = 0;
    platform.update_file = [&](const std::string& name, const profile::Edit& edit) {
        ++replaces;
        return profile::update_file(name, edit);
    };
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(ini_tool({"tariff", file, "set", "Pn-Pt", "19-22", "24"}, platform, out, err), 0);
    EXPECT_EQ(replaces, 1);
    EXPECT_EQ(profile::find_value(read_file(file), "Stoimost", "Cht20"), "2400");
}

TEST(ini_tool, file_name_hook_can_refuse) {
    std::ostringstream out;
    std::ostringstream err;
    const Cp1251 cp;
    const int status = ini_tool({"get", "Ω.ini", "General", "Summa"}, profile::kernel32(), cp, out,
                                err, [](const std::string&) { return std::nullopt; });
    EXPECT_EQ(status, 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find("Ω.ini"), std::string::npos);
}

}  // namespace
}  // namespace dialmeter
