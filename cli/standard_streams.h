// Standard input and output as the engine's open files: a stream to split
// from, a stream to merge into.
#pragma once

#include <memory>

#include "file_service.h"

namespace fendrill::cli {

// Reads descriptor 0 to its end. Its length is unknown (0) and it cannot be
// rewound; errors name it "标准输入".
std::unique_ptr<OpenFile> StandardInput();
// Writes descriptor 1; errors name it "标准输出".
std::unique_ptr<OpenFile> StandardOutput();

}  // namespace fendrill::cli
