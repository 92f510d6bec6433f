// Window-function types and message numbers of the desktop stand-in. The
// 32-bit scalars come from the kernel layer; message parameters are
// pointer-sized as on a 64-bit desktop, window handles 32-bit values.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <cstdint>
#include <functional>

using HWND = DWORD;  // 0 means "no window"
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// Kept out of the kernel layer's header, where libjpeg's macros of the same
// names would clash with them.
constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

// Child-window enumeration callback: TRUE goes on to the next child.
using WNDENUMPROC = std::function<BOOL(HWND, LPARAM)>;

constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT BM_CLICK = 0x00F5;
