// Runs the real fendrill-cli binary and captures what it printed.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"

#ifndef FENDRILL_CLI_PATH
#error "the CLI tests are built with FENDRILL_CLI_PATH"
#endif

namespace fendrill::test {

struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

// Runs from `cwd`. Standard input is empty (not a terminal) unless `input`
// is given. A run that hangs is killed after a minute (status 137), so a
// program waiting for ever fails its test instead of stopping the suite.
inline CliResult RunCli(const std::vector<std::string>& args, const std::string& input = "",
                        const std::string& cwd = "/") {
  TempDir io;
  WriteFile(io / "in", input);
  std::string cmd = "cd " + ShellQuote(cwd) + " && timeout --foreground -s KILL 60 " + ShellQuote(FENDRILL_CLI_PATH);
  for (const auto& a : args) cmd += " " + ShellQuote(a);
  cmd += " <" + ShellQuote(io / "in") + " >" + ShellQuote(io / "out") + " 2>" + ShellQuote(io / "err");
  int raw = std::system(cmd.c_str());
  CliResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadFile(io / "out");
  r.err = ReadFile(io / "err");
  return r;
}

}  // namespace fendrill::test
