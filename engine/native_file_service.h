// The file service of the platform the program is built for.
#pragma once

#if defined(_WIN32)
#include "win32/win32_file_service.h"
namespace fendrill {
using NativeFileService = Win32FileService;
}
#else
#include "posix/posix_file_service.h"
namespace fendrill {
using NativeFileService = PosixFileService;
}
#endif
