// The command line as a command reads it, in the process: which options,
// values and operands it finds, and when it gives up with which status.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "command_line.h"
#include "test_support.h"

namespace fendrill::test {
namespace {

// Each table row is one argument list run against one command's syntax table. The test body turns
// the row into a C-style argv, calls the parser directly without starting a program, and compares
// either the refusal status or the three parsed collections. Rows expecting a refusal stop after
// the status, so the empty defaults of the last three fields stand in for them and are not
// compared.
struct ParseCase {
  std::string name;
  const cli::CommandSyntax* syntax;
  std::vector<std::string> args;  // argv, from the command's name on
  int status;                     // 0 with a result, 2 for a usage error
  std::set<std::string> flags = {};
  std::map<std::string, std::string> values = {};
  std::vector<std::string> operands = {};
};
// GoogleTest finds this overload by argument-dependent lookup, so a failing case is reported by
// its name instead of as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class CommandLineParser : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParser, FindsFlagsValuesAndOperandsOrStopsWithTheStatus) {
  const ParseCase& c = GetParam();
  // argv needs writable char pointers and the parameter is const, hence the copy. The pointers aim
  // into these strings, so the vector must not be changed or destroyed while argv is in use.
  std::vector<std::string> copy = c.args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  // The terminating null mirrors main's argv and is not counted: argc comes from copy.size(), 6
  // for the first row.
  argv.push_back(nullptr);
  // Neither 0 nor 2, so a refusal that forgets to set the status fails the comparison below.
  int status = -1;
  const std::optional<cli::CommandLine> line =
      cli::ParseCommandLine(static_cast<int>(copy.size()), argv.data(), *c.syntax, status);
  if (c.status != 0) {
    EXPECT_FALSE(line.has_value());
    EXPECT_EQ(status, c.status);
    return;
  }
  // ASSERT rather than EXPECT: the lines below dereference the optional, which must not happen
  // when it is empty.
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->flags, c.flags);
  // Values are keyed by the long spelling even when the short one was given: "-d out" is expected
  // as "--output-dir" with "out".
  EXPECT_EQ(line->values, c.values);
  EXPECT_EQ(line->operands, c.operands);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CommandLineParser,
    ::testing::Values(
        ParseCase{"flags_and_a_short_value", &cli::kSplitSyntax, {"split", "--batch", "-d", "out", "f", "10"}, 0,
                  {"--batch"}, {{"--output-dir", "out"}}, {"f", "10"}},
        ParseCase{"long_value_after_equals", &cli::kSplitSyntax, {"split", "--output-dir=o", "--name=n", "-", "1K"},
                  0, {}, {{"--output-dir", "o"}, {"--name", "n"}}, {"-", "1K"}},
        ParseCase{"long_value_as_next_word", &cli::kMergeSyntax, {"merge", "--output", "x.bin", "a.001"}, 0, {},
                  {{"--output", "x.bin"}}, {"a.001"}},
        ParseCase{"options_after_operands", &cli::kSplitSyntax, {"split", "f", "10", "--quiet", "--no-checksum"}, 0,
                  {"--quiet", "--no-checksum"}, {}, {"f", "10"}},
        ParseCase{"double_dash_ends_options", &cli::kInfoSyntax, {"info", "--", "--odd.001"}, 0, {}, {},
                  {"--odd.001"}},
        ParseCase{"a_lone_dash_is_an_operand", &cli::kSplitSyntax, {"split", "--name", "n", "-", "5"}, 0, {},
                  {{"--name", "n"}}, {"-", "5"}},
        ParseCase{"an_empty_value_is_a_value", &cli::kMergeSyntax, {"merge", "-o", "", "a.001"}, 0, {},
                  {{"--output", ""}}, {"a.001"}},
        ParseCase{"missing_value", &cli::kMergeSyntax, {"merge", "a.001", "-o"}, 2},
        ParseCase{"unknown_long_option", &cli::kSplitSyntax, {"split", "--frob", "f", "1"}, 2},
        ParseCase{"unknown_short_option", &cli::kMergeSyntax, {"merge", "-x", "a.001"}, 2},
        ParseCase{"value_given_to_a_flag", &cli::kMergeSyntax, {"merge", "--yes=no", "a.001"}, 2},
        ParseCase{"an_option_of_another_command", &cli::kInfoSyntax, {"info", "--yes", "a.001"}, 2},
        ParseCase{"too_few_operands", &cli::kSplitSyntax, {"split", "f"}, 2},
        ParseCase{"too_many_operands", &cli::kVerifySyntax, {"verify", "a.001", "b.001"}, 2}),
    PrintedName());

}  // namespace
}  // namespace fendrill::test
