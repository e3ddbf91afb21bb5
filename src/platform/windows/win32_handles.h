// Conversions between the 64-bit values of the ports and Win32 handles, and
// the system's error as an OsError.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/input_types.h"

namespace velutrin::platform::windows {

inline HWND to_hwnd(Hwnd window) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window)); }
inline Hwnd from_hwnd(HWND window) { return static_cast<Hwnd>(reinterpret_cast<std::uintptr_t>(window)); }
inline HKL to_hkl(Hkl layout) { return reinterpret_cast<HKL>(static_cast<std::uintptr_t>(layout)); }
inline Hkl from_hkl(HKL layout) { return static_cast<Hkl>(reinterpret_cast<std::uintptr_t>(layout)); }

// The error with the system's text for it (without a trailing full stop's line break).
[[nodiscard]] OsError os_error_from(DWORD code);
// GetLastError() as an OsError.
[[nodiscard]] inline OsError last_os_error() { return os_error_from(GetLastError()); }

}  // namespace velutrin::platform::windows
