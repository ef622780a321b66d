// Win32Library, apart from the meter's kernel32: the settings file's steps bind advapi32 with it.
#include <windows.h>

#include "platform/win32/win32_library.h"

namespace dialmeter::win32 {

Win32Library::Win32Library(std::string name) : name_(std::move(name)) {}

Win32Library::~Win32Library() {
    if (module_ != nullptr) {
        FreeLibrary(static_cast<HMODULE>(module_));
    }
}

bool Win32Library::loaded() {
    if (module_ == nullptr) {
        module_ = LoadLibraryA(name_.c_str());
    }
    return module_ != nullptr;
}

ProcAddress Win32Library::find(const char* procedure) {
    if (!loaded()) {
        return nullptr;
    }
    // FARPROC and ProcAddress are both plain function pointers; the caller casts to the real
    // signature, whose __stdcall convention matches the DLL's.
    return reinterpret_cast<ProcAddress>(
        reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), procedure)));
}

}  // namespace dialmeter::win32
