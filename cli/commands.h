// The commands of fendrill-cli. Each takes its own name and the arguments
// after it, as getopt_long reads them, and returns the exit status.
#pragma once

namespace fendrill::cli {

int RunSplit(int argc, char** argv);
int RunInfo(int argc, char** argv);
int RunMerge(int argc, char** argv);
int RunVerify(int argc, char** argv);
int RunRepair(int argc, char** argv);

}  // namespace fendrill::cli
