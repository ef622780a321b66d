// Windows libraries bound by name, the way the meter declares its platform procedures.
//  [X] LoadLibraryA on first use; a library that fails to load is tried again at the next use
//  [X] GetProcAddress per lookup (Declared keeps what it finds)
//  [X] loaded() false when the library cannot be loaded ("RasApi32.dll" on a machine without RAS)
//  [X] kernel32 with our atomic WritePrivateProfileStringA (MeterKernel32), its own reader
//  [ ] unloading while the program runs: a library stays loaded until it is destroyed
#pragma once

#include <string>

#include "host/library.h"

namespace dialmeter::win32 {

class Win32Library final : public Library {
  public:
    // "user32", "kernel32", "RasApi32.dll": LoadLibraryA adds ".dll" where the name has none.
    explicit Win32Library(std::string name);
    ~Win32Library() override;
    Win32Library(const Win32Library&) = delete;
    Win32Library& operator=(const Win32Library&) = delete;

    const char* name() const override { return name_.c_str(); }
    bool loaded() override;
    ProcAddress find(const char* procedure) override;

  private:
    std::string name_;
    void* module_ = nullptr;  // HMODULE
};

// kernel32 as the meter and dialmeter-ini use it on Windows: kernel32's own reader
// (GetPrivateProfileStringA and the rest), and our writer for WritePrivateProfileStringA, which
// replaces the file atomically where kernel32's rewrites it in place and can leave it torn.
// A UTF-16 file, which kernel32 reads and our writer leaves alone, is stored by kernel32's.
class MeterKernel32 final : public Library {
  public:
    MeterKernel32() : kernel32_("kernel32") {}

    const char* name() const override { return kernel32_.name(); }
    bool loaded() override { return kernel32_.loaded(); }
    ProcAddress find(const char* procedure) override;

  private:
    Win32Library kernel32_;
};

// The meter is unattended: a library or drive that is missing must not bring up a system
// error box (SEM_FAILCRITICALERRORS, SEM_NOOPENFILEERRORBOX).
void suppress_error_boxes();

}  // namespace dialmeter::win32
