// The four user32 window functions the meter calls, with the constants it passes.
#pragma once

#include "host/winapi.h"

namespace dialmeter::user32 {

using namespace dialmeter::winapi;

inline const HWND HWND_TOPMOST = static_cast<HWND>(-1);
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr LONG WS_EX_LAYERED = 0x00080000;
inline constexpr DWORD LWA_COLORKEY = 0x00000001;
inline constexpr DWORD LWA_ALPHA = 0x00000002;

using SetWindowPosFn = BOOL DIALMETER_WINAPI(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx,
                                             int cy, UINT uFlags);
using GetWindowLongAFn = LONG DIALMETER_WINAPI(HWND hWnd, int nIndex);
using SetWindowLongAFn = LONG DIALMETER_WINAPI(HWND hWnd, int nIndex, LONG dwNewLong);
using SetLayeredWindowAttributesFn = BOOL DIALMETER_WINAPI(HWND hwnd, COLORREF crKey, BYTE bAlpha,
                                                           DWORD dwFlags);

}  // namespace dialmeter::user32
