// kernel32's private-profile pair, the only access the meter has to Data.ini.
#pragma once

#include "host/winapi.h"

namespace dialmeter::kernel32 {

using namespace dialmeter::winapi;

using GetPrivateProfileStringAFn = DWORD DIALMETER_WINAPI(LPCSTR lpAppName, LPCSTR lpKeyName,
                                                          LPCSTR lpDefault, LPSTR lpReturnedString,
                                                          DWORD nSize, LPCSTR lpFileName);
using WritePrivateProfileStringAFn = BOOL DIALMETER_WINAPI(LPCSTR lpAppName, LPCSTR lpKeyName,
                                                           LPCSTR lpString, LPCSTR lpFileName);

}  // namespace dialmeter::kernel32
