// dialmeter-ini: reads, checks and stores values of a settings file exactly as the meter's
// ReadIni and WriteIni do, through the same private-profile pair. Each platform's main hands in
// its kernel32 (ours on Linux; on Windows kernel32's reader with our atomic writer), its ANSI
// code page, its file steps and the user's regional forms.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/library.h"
#include "host/system.h"
#include "settings/profile.h"
#include "text/codepage.h"
#include "text/number_settings.h"

namespace dialmeter {

// The file argument (UTF-8) as the ANSI name the private-profile pair takes; nullopt when it
// cannot be named so.
using AnsiFileName = std::function<std::optional<std::string>(const std::string& utf8_file)>;

struct FileRead {
    enum class Status { ok, missing, folder, failed };
    Status status = Status::missing;
    std::string content;
    std::string reason;  // the system's message when it failed
};

// The one-meter lock of a folder, held for as long as `held` lives; `refusal` says why it could
// not be had ("a meter runs for /opt/meter (process 1234)"). `meter_file` is the settings file
// named as the folder's meter names its Data.ini (the ANSI name, by the folder's real path):
// what the meter keeps for it elsewhere, such as a charge in the state folder, goes by it.
struct MeterLock {
    std::shared_ptr<void> held;
    std::string refusal;
    std::string meter_file;
};

struct ToolPlatform {
    Library& kernel32;
    const CodePage& code_page;
    std::string code_page_name;  // "Windows-1251"
    AnsiFileName ansi_file_name;
    std::function<FileRead(const std::string& ansi_file)> read_file;
    // The writer's read-modify-write of a whole file under its store lock (update_file); false
    // with the old file untouched.
    std::function<bool(const std::string& ansi_file, const profile::Edit& edit)> update_file;
    // The system's message for the step that failed last (errno, GetLastError).
    std::function<std::string()> last_error;
    // The weekday names of the user's locale, short and full, Monday first, UTF-8: tariff set
    // and check take them beside the English and Russian ones.
    std::array<std::string, 7> weekday_names;
    std::array<std::string, 7> full_weekday_names;
    NumberSettings numbers;
    // The meter's reader reads UTF-16 files too (kernel32 does; ours reads them as no file).
    bool reader_reads_utf16 = false;
    // The lock a meter of the settings file's folder takes at its start (the file's UTF-8
    // name), so that no meter runs there while a command does what only a meter may (reset).
    std::function<MeterLock(const std::string& utf8_file)> lock_meter;
    // The local clock's date and time now, in the user's short date and long time forms: as the
    // meter dates its log lines.
    std::function<std::pair<std::string, std::string>()> log_stamp;
    // The separator of a folder and a file name in a path.
    char path_separator = '/';
    // The meter's own Data.ini (System::meter_folder()), for a command whose FILE is left out;
    // empty where there is none to take.
    std::string meter_data_ini;
};

// utf8_args: the arguments after the program's name. Values and reports go to `out` in UTF-8;
// messages go to `err`. Exit status: 0 done; 1 findings, a missing key, or nothing stored;
// 2 wrong usage, or a FILE that is missing, a folder or unreadable.
int ini_tool(const std::vector<std::string>& utf8_args, const ToolPlatform& platform,
             std::ostream& out, std::ostream& err);

// The POSIX-portable parts: our file steps, errno's message, English weekday names and the
// invariant number forms; the file argument's bytes are its ANSI name.
ToolPlatform portable_platform(Library& kernel32, const CodePage& code_page);

// portable_platform with what the system gives: its code page, the user's number forms, its
// clock in the user's forms for the log's stamps, its separator and its messages.
ToolPlatform system_platform(Library& kernel32, System& system);

// As above over portable_platform with the given file naming, for tests.
int ini_tool(const std::vector<std::string>& utf8_args, Library& kernel32,
             const CodePage& code_page, std::ostream& out, std::ostream& err,
             const AnsiFileName& ansi_file_name);
int ini_tool(const std::vector<std::string>& utf8_args, Library& kernel32,
             const CodePage& code_page, std::ostream& out, std::ostream& err);

}  // namespace dialmeter
