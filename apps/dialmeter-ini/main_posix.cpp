// dialmeter-ini on POSIX systems: our own private-profile pair and Windows-1251, the code page
// of the meter's files; weekday names and the decimal separator from the user's locale.
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "apps/dialmeter-ini/ini_tool.h"
#include "host/user_language.h"
#ifdef DIALMETER_ONE_METER_LOCK
#include "platform/linux/one_meter.h"
#endif
#include "platform/posix/posix_system.h"
#include "settings/profile.h"
#include "settings/profile_file.h"
#include "text/codepage.h"
#include "text/translation.h"

namespace {

// The locale's weekday names, short or full, where it writes UTF-8; none otherwise.
std::array<std::string, 7> weekday_names(bool full) {
    std::array<std::string, 7> names;
    // A locale object of its own leaves the process's global locale alone. LC_CTYPE is loaded
    // beside LC_TIME because CODESET, asked for below, belongs to it.
    locale_t locale = ::newlocale(LC_CTYPE_MASK | LC_TIME_MASK, "", nullptr);
    if (locale == nullptr) {
        return names;
    }
    // Callers take these names as UTF-8, so in any other encoding all seven stay empty rather than
    // pass on bytes that would be misread.
    if (std::strcmp(::nl_langinfo_l(CODESET, locale), "UTF-8") == 0) {
        // ABDAY_1 and DAY_1 are Sunday.
        const nl_item short_days[] = {ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5,
                                      ABDAY_6, ABDAY_7, ABDAY_1};
        const nl_item full_days[] = {DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7, DAY_1};
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The text belongs to the locale object, so it is copied into the string before
            // freelocale. With full set, i = 0 takes DAY_2, Monday, and i = 6 takes DAY_1, Sunday.
            names[i] = ::nl_langinfo_l(full ? full_days[i] : short_days[i], locale);
        }
    }
    ::freelocale(locale);
    return names;
}

// Settles by stat what the path names before anything is opened, then reads through the settings'
// own reader. stat follows symbolic links, so a link to a regular file is read and a dangling one
// counts as missing.
dialmeter::FileRead read_file(const std::string& path) {
    dialmeter::FileRead read;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Only ENOENT counts as missing. A folder that may not be searched (EACCES) or a path that
        // goes through a plain file (ENOTDIR) is a failure, with its reason.
        read.status = errno == ENOENT ? dialmeter::FileRead::Status::missing
                                      : dialmeter::FileRead::Status::failed;
        read.reason = std::strerror(errno);
        return read;
    }
    if (S_ISDIR(st.st_mode)) {
        read.status = dialmeter::FileRead::Status::folder;
        return read;
    }
    if (!S_ISREG(st.st_mode)) {
        // A FIFO would block the reading and a device never end: neither is opened.
        read.status = dialmeter::FileRead::Status::failed;
        read.reason = dialmeter::tr("not a regular file");
        return read;
    }
    // Cleared so that a nonzero errno after a failed read does not stem from an earlier call; a
    // failure that leaves it at 0 gets the fixed text below.
    errno = 0;
    if (dialmeter::profile::detail::read_file(path.c_str(), read.content) !=
        dialmeter::profile::detail::ReadStatus::ok) {
        read.status = dialmeter::FileRead::Status::failed;
        read.reason = errno != 0 ? std::strerror(errno) : dialmeter::tr("not a regular file");
        return read;
    }
    read.status = dialmeter::FileRead::Status::ok;
    return read;
}

#ifdef DIALMETER_ONE_METER_LOCK
// The lock of the meter of the file's folder, by the folder's real path, as the meter names its
// own folder.
dialmeter::MeterLock lock_meter(const std::string& file) {
    // "conf/a.ini" gives the folder "conf", "a.ini" gives "." and "/a.ini" gives "/", where
    // cutting at the slash would leave an empty name.
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : file.substr(0, slash);
    dialmeter::MeterLock lock;
    // Resolves links and relative parts, so that different paths to one folder end in the same
    // lock name. The folder must exist; the buffer is allocated by realpath and freed here once
    // copied.
    char* real = ::realpath(folder.c_str(), nullptr);
    if (real == nullptr) {
        lock.refusal = dialmeter::trf(
            "cannot make sure that no meter runs for %s: finding the "
            "folder: %s",
            folder, std::strerror(errno));
        return lock;
    }
    const std::string real_folder = real;
    std::free(real);
    auto one_meter = std::make_shared<dialmeter::linux_host::OneMeter>(real_folder);
    if (!one_meter->ok()) {
        lock.refusal = one_meter->refusal();
        return lock;
    }
    // The shared_ptr<void> keeps OneMeter's own deleter, so the last copy of `held` destroys it
    // properly. On the refusal path above, `held` stays null.
    lock.held = std::move(one_meter);
    // The root becomes an empty string, so that "/a.ini" does not turn into "//a.ini". Only the
    // folder is resolved: the file's own name stays as given, even where it is a link.
    lock.meter_file = (real_folder == "/" ? "" : real_folder) + "/" +
                      file.substr(slash == std::string::npos ? 0 : slash + 1);
    return lock;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    dialmeter::use_user_language();
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Declared before the platform and so destroyed after it: system_platform takes the system by
    // reference.
    dialmeter::posix::PosixSystem system("dialmeter-ini");
    dialmeter::ToolPlatform platform =
        dialmeter::system_platform(dialmeter::profile::kernel32(), system);
    platform.read_file = read_file;
    platform.meter_data_ini = dialmeter::meter_file(system, "Data.ini");
    // These replace the English names of portable_platform, with empty strings where the locale
    // gives none in UTF-8.
    platform.weekday_names = weekday_names(false);
    platform.full_weekday_names = weekday_names(true);
#ifdef DIALMETER_ONE_METER_LOCK
    platform.lock_meter = lock_meter;
#endif
    return dialmeter::ini_tool(args, platform, std::cout, std::cerr);
}
