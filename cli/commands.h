// The commands of fendrill-cli. Each takes the arguments after its name and
// returns the exit status.
#pragma once

#include <string>
#include <vector>

namespace fendrill::cli {

int RunSplit(const std::vector<std::string>& args);
int RunInfo(const std::vector<std::string>& args);
int RunMerge(const std::vector<std::string>& args);
int RunVerify(const std::vector<std::string>& args);

}  // namespace fendrill::cli
