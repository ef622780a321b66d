// The charge of a run that could not be stored at its end (a held lock, a full disk, a folder it
// may not write), kept in a file of its own where the next start of the meter finds it, and
// added to "Summa" exactly once.
//
// Each kept charge is a file named with an id of its own: beside Data.ini
// (".Data.ini.unstored-ID") where it can be made, else in the user's state folder, named for
// the program folder. It holds, in Data.ini's form:
//
//     [Unstored]
//     Charge=5900              the charge in thousandths, as Summa holds the total
//     Folder=/opt/meter        the program folder it belongs to
//     PeriodStart=2027-02-15   with a LimitDay: the billing period the run charged in
//     PeriodCharge=5900        and what PeriodSumma lacks of that period's charge
//
// One store of Data.ini, under its store lock, adds every kept charge whose id [General]
// "Unstored" does not name yet to Summa and names all of them there, in the same atomic replace;
// only then do their files go, and the next store drops the names whose files are gone. A
// kill -9 at any step leaves either the charge unadded and its file there, or the charge added
// and its id named: it is added once.
//
// A period's charge goes into PeriodSumma in the same replace, by Data.ini's PeriodStart: added
// when it names the kept period; the kept period and its charge in place of an older start (or
// none: the failed run began a period that no store recorded); left out when Data.ini's start is
// a later period, to which it does not belong. The kept ones are taken oldest period first.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dialmeter::profile {

// One kept charge, as the platform's file steps find it.
struct UnstoredFile {
    std::string path;
    std::string id;
    std::string content;
};

// The platform's part. The kept charges of the Data.ini at `data_ini`: beside it (only files
// of those who may write it, never a link) and in the user's state folder for its folder.
std::vector<UnstoredFile> unstored_files(const std::string& data_ini);
// Keeps `content` under a new id, made whole or not at all (a temporary file renamed): beside
// Data.ini where it can, else in the state folder. The path, or empty with
// detail::last_failure() saying both failures.
std::string keep_unstored_file(const std::string& data_ini, std::string_view content);
// False with detail::last_failure() set when it could not be removed.
bool remove_unstored_file(const std::string& path);

// The portable part.
// The billing period's part of a kept charge: its first day ("YYYY-MM-DD", as PeriodStart) and
// the charge in the figure's unit.
struct UnstoredPeriod {
    std::string start;
    double charge = 0;
};
// The content of a kept charge: `charge` in the figure's unit, made the way Summa is stored,
// and the period's part where there is one.
std::string unstored_content(double charge, std::string_view folder,
                             const UnstoredPeriod* period = nullptr);
// The charge a kept file holds, in the figure's unit; 0 for a file that holds none.
double unstored_charge(std::string_view content);
// The period's part a kept file holds; nullopt for none (or a start that is no date).
std::optional<UnstoredPeriod> unstored_period(std::string_view content);

struct AddedCharges {
    bool stored = false;  // Data.ini was stored (or there was nothing to do)
    double added = 0;     // the charges added to Summa by this call
    int count = 0;        // how many
    // When it added some: Data.ini's PeriodStart and PeriodSumma (in the figure's unit) as it
    // left them, and how much of that PeriodSumma it added.
    std::string period_start;
    double period_summa = 0;
    double period_added = 0;
};
// Adds the kept charges of `data_ini` to its Summa once, removes their files, and drops their
// names again; false `stored` when Data.ini could not be stored (its charges stay kept).
AddedCharges add_unstored_charges(const std::string& data_ini);

}  // namespace dialmeter::profile
