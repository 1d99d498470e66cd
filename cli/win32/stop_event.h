// The Windows stop request as a waitable event, for the waits of the
// standard streams: set when Ctrl+C, Ctrl+Break or a closing console asked
// for a stop while a StopOnSignals lives; null before the first one.
#pragma once

#include <windows.h>

namespace fendrill::cli::win32 {

HANDLE StopEvent();

}  // namespace fendrill::cli::win32
