/*
 * Turns a command's arguments into a CommandLine: it builds getopt_long's tables from a
 * CommandSyntax, loops over the options, then counts the operands. Results are filed under the
 * long name, whichever spelling was typed. Help and errors print at once and return nothing, with
 * the exit status in `status`; on success `status` is left untouched. The scan runs on getopt's
 * globals, so two parses must not overlap.
 */
#include "command_line.h"

#include <getopt.h>

#include "cli_texts.h"
#include "error_report.h"
#include "terminal_text.h"

namespace fendrill::cli {

// Nothing means the option was not given; one given an empty string still yields a value.
std::optional<std::string> CommandLine::Value(const std::string& option) const {
  auto it = values.find(option);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

std::optional<CommandLine> ParseCommandLine(int argc, char** argv, const CommandSyntax& syntax,
                                            int& status) {
  std::vector<option> longOptions;
  // A leading ':' makes a missing value its own answer, told apart from an
  // unknown option.
  std::string shortOptions = ":h";
  for (const OptionDef& o : syntax.options) {
    // An option without a short name gets 0x100 plus its position, above any character: for split,
    // --batch is 0x100 and --name, the fifth, is 0x104.
    longOptions.push_back({o.longName, o.takesValue ? required_argument : no_argument, nullptr,
                           o.shortName ? o.shortName : 0x100 + static_cast<int>(longOptions.size())});
    if (o.shortName) {
      shortOptions += o.shortName;
      if (o.takesValue) shortOptions += ':';
    }
  }
  longOptions.push_back({"help", no_argument, nullptr, 'h'});
  longOptions.push_back({nullptr, 0, nullptr, 0});

  const auto fail = [&](std::string message) -> std::optional<CommandLine> {
    ReportUsageError(message);
    status = kExitUsage;
    return std::nullopt;
  };
  // The option as typed, without a value after '='.
  const auto typed = [&]() {
    std::string a = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    // Long options are handled first because optopt may then hold a code from 0x100 up, which is
    // no character to print.
    if (a.rfind("--", 0) == 0) return a.substr(0, a.find('='));
    return std::string("-") + static_cast<char>(optopt);
  };

  CommandLine line;
  opterr = 0;  // getopt's own messages are English: ours are printed instead
  optind = 0;  // a fresh scan for every command
  for (;;) {
    int index = -1;
    const int c = ::getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), &index);
    if (c == -1) break;
    if (c == 'h') {
      PrintOut(syntax.usage);
      status = kExitOk;
      return std::nullopt;
    }
    if (c == ':') return fail(std::string(texts::kCliMissingValue) + typed());
    if (c == '?') {
      // getopt_long leaves optopt at 0 for an unknown long option, but sets it to the option's
      // code when an unwanted value was given.
      const std::string a = optind > 0 && optind <= argc ? argv[optind - 1] : "";
      // A long option of ours given a value it does not take.
      if (optopt != 0 && a.rfind("--", 0) == 0) return fail(std::string(texts::kCliNoValueTaken) + typed());
      if (optopt != 0) return fail(std::string(texts::kCliUnknownOption) + typed());
      return fail(std::string(texts::kCliUnknownOption) + a.substr(0, a.find('=')));
    }
    const OptionDef* option = nullptr;
    for (std::size_t k = 0; k < syntax.options.size(); ++k) {
      const OptionDef& o = syntax.options[k];
      // The position must be the one used when the table was built, or codes would name other
      // options.
      if (o.shortName ? c == o.shortName : c == 0x100 + static_cast<int>(k)) option = &o;
    }
    if (!option) return fail(std::string(texts::kCliUnknownOption) + typed());
    const std::string name = std::string("--") + option->longName;
    // Given twice, the last value wins.
    if (option->takesValue) line.values[name] = optarg;
    else line.flags.insert(name);
  }
  for (int i = optind; i < argc; ++i) line.operands.push_back(argv[i]);
  if (line.operands.size() < syntax.operands) return fail(std::string(texts::kCliMissingArguments));
  if (line.operands.size() > syntax.operands) {
    // The index is that of the first surplus operand: with one allowed and three given, the
    // second.
    return fail(std::string(texts::kCliTooManyArguments) + line.operands[syntax.operands]);
  }
  return line;
}

const CommandSyntax kSplitSyntax = {
    .options = {{"batch", 0, false},
                {"quiet", 0, false},
                {"no-checksum", 0, false},
                {"output-dir", 'd', true},
                {"name", 0, true}},
    .operands = 2,
    .usage = texts::kCliSplitUsage,
};
const CommandSyntax kInfoSyntax = {.operands = 1, .usage = texts::kCliInfoUsage};
const CommandSyntax kMergeSyntax = {
    .options = {{"yes", 0, false}, {"quiet", 0, false}, {"output", 'o', true}},
    .operands = 1,
    .usage = texts::kCliMergeUsage,
};
const CommandSyntax kVerifySyntax = {.operands = 1, .usage = texts::kCliVerifyUsage};

}  // namespace fendrill::cli
