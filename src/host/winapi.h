// The few Windows types that the meter's platform tables speak in, without <windows.h>.
// On 32-bit Windows each has the width and calling convention of the real one, so a
// procedure found by name in a Windows DLL can be called through these types directly.
#pragma once

#include <cstdint>

#if defined(_WIN32) && defined(__i386__)
#define DIALMETER_WINAPI __stdcall
#else
#define DIALMETER_WINAPI
#endif

namespace dialmeter::winapi {

using BOOL = std::int32_t;
using BYTE = std::uint8_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using DWORD = std::uint32_t;
using COLORREF = std::uint32_t;
using LPCSTR = const char*;
using LPSTR = char*;
using LPDWORD = DWORD*;
// HWND: pointer-sized; a 32-bit value on the meter's Windows build, an X11 window id on Linux.
using HWND = std::uintptr_t;

}  // namespace dialmeter::winapi
