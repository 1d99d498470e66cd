// Standard input and output as the engine's open files: a stream to split
// from, a stream to merge into.
#pragma once

#include <memory>

#include "file_service.h"

namespace fendrill::cli {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no descriptor the program makes (the stop signals' pipe, a piece) takes a
// standard stream's number and gets its data. Called first thing.
void OpenClosedStandardStreams();
// Whether descriptor `fd` (0, 1 or 2) was closed when the program started.
bool WasClosedAtStart(int fd);
// The error for a stream that is to carry data but was closed at start: the
// program does not read or write its data through /dev/null.
FileError ClosedStreamError(int fd);

// Reads descriptor 0 to its end. Its length is unknown (0) and it cannot be
// rewound; errors name it "标准输入".
std::unique_ptr<OpenFile> StandardInput();
// Writes descriptor 1; errors name it "标准输出".
std::unique_ptr<OpenFile> StandardOutput();

}  // namespace fendrill::cli
