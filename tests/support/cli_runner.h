// Runs the real fendrill-cli binary and captures what it printed.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/wait.h>
#endif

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

#if defined(_WIN32)

// The program's own folder: FENDRILL_CLI_PATH is relative to it there, as
// the build's paths are not the ones the system shows the tests.
inline std::wstring CliPath() {
  std::wstring self(MAX_PATH, L'\0');
  self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  const fs::path folder = fs::path(self).parent_path();
  return (folder / PathOf(std::string(FENDRILL_CLI_PATH))).make_preferred().wstring();
}

// One argument as CommandLineToArgvW and the C runtime read it back.
inline std::wstring QuoteArgument(const std::wstring& a) {
  if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos) return a;
  std::wstring q = L"\"";
  std::size_t slashes = 0;
  for (wchar_t c : a) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    q.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    q += c;
  }
  q.append(slashes * 2, L'\\');
  return q + L"\"";
}

// Bytes the program wrote to a file or a pipe, in the code page it wrote
// them in (the console's, as the program sees it), as UTF-8.
inline std::string FromProgramCodePage(const std::string& bytes) {
  if (bytes.empty()) return bytes;
  UINT page = ::GetConsoleOutputCP();
  if (page == 0) page = ::GetACP();
  const int n = ::MultiByteToWideChar(page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(page, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
  return Utf8Of(fs::path(wide));
}

// As below, with CreateProcessW: standard input from a file holding
// `input`, the two outputs into files.
inline CliResult RunCli(const std::vector<std::string>& args, const std::string& input = "",
                        const std::string& cwd = "/") {
  TempDir io;
  WriteFile(io / "in", input);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const auto open = [&](const std::string& name, bool write) {
    return ::CreateFileW(PathOf(io / name).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  const HANDLE in = open("in", false), out = open("out", true), err = open("err", true);
  std::wstring line = QuoteArgument(CliPath());
  for (const auto& a : args) line += L" " + QuoteArgument(PathOf(a).wstring());
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = in;
  start.hStdOutput = out;
  start.hStdError = err;
  PROCESS_INFORMATION process{};
  const std::wstring folder = cwd == "/" ? std::wstring() : PathOf(cwd).wstring();
  CliResult r;
  if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &start, &process)) {
    if (::WaitForSingleObject(process.hProcess, 60000) == WAIT_TIMEOUT) {
      ::TerminateProcess(process.hProcess, 137);
      ::WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    r.status = static_cast<int>(code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  for (HANDLE h : {in, out, err}) ::CloseHandle(h);
  r.out = FromProgramCodePage(ReadFile(io / "out"));
  r.err = FromProgramCodePage(ReadFile(io / "err"));
  return r;
}

#else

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

#endif

}  // namespace fendrill::test
