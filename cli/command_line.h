// A command's arguments: its options, their values and its operands.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fendrill::cli {

// What a command was given: its flags, options with a value, and operands.
// Options are named by their long name ("--output").
struct CommandLine {
  std::set<std::string> flags;
  std::map<std::string, std::string> values;
  std::vector<std::string> operands;
  bool Has(const std::string& flag) const { return flags.count(flag) != 0; }
  std::optional<std::string> Value(const std::string& option) const;
};

struct OptionDef {
  const char* longName;  // without the dashes
  char shortName;        // 0: none
  bool takesValue;
};

struct CommandSyntax {
  std::vector<OptionDef> options = {};  // --help is every command's
  std::size_t operands = 0;              // exactly this many
  std::string_view usage = {};
};

// The options of each command. verify's entry in the command table, and its
// own usage text, come with its command.
extern const CommandSyntax kSplitSyntax;
extern const CommandSyntax kInfoSyntax;
extern const CommandSyntax kMergeSyntax;
extern const CommandSyntax kVerifySyntax;

// Reads a command's arguments with getopt_long: argv[0] is the command's
// name. Nothing when the command is to end at once with `status`: its help
// was printed (0) or the arguments are wrong (2, one line naming the problem
// and the hint on standard error). "--" ends the options.
std::optional<CommandLine> ParseCommandLine(int argc, char** argv, const CommandSyntax& syntax,
                                            int& status);

}  // namespace fendrill::cli
