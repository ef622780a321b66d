// Stores one value through the meter's writer and ends the process just before the new file
// replaces the old one, as a crash or a power cut in the middle of a store would.
//   store_killer FILE SECTION KEY VALUE
#include <windows.h>

#include "platform/win32/win32_store_seam.h"
#include "settings/profile.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        return 2;
    }
    dialmeter::win32::set_store_seam([] { TerminateProcess(GetCurrentProcess(), 9); });
    return dialmeter::profile::WritePrivateProfileStringA(argv[2], argv[3], argv[4], argv[1]) ? 0
                                                                                              : 1;
}
