#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "fendrill_app.h"
#include "ui_texts.h"

#ifndef FENDRILL_VERSION
#error "fendrill is built with FENDRILL_VERSION, the project's version"
#endif

namespace {

void Print(std::FILE* to, std::string_view text) { std::fwrite(text.data(), 1, text.size(), to); }

// --help and --version are answered on the terminal, before any window or
// display is looked for. Arguments after "--" are file names.
enum class TerminalAnswer { None, Help, Version };

TerminalAnswer AskedOnTerminal(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    if (std::strcmp(argv[i], "--help") == 0) return TerminalAnswer::Help;
    if (std::strcmp(argv[i], "--version") == 0) return TerminalAnswer::Version;
  }
  return TerminalAnswer::None;
}

bool HasDisplay() {
#ifdef _WIN32
  // Windows always has its desktop.
  return true;
#else
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  using namespace fendrill;
#ifdef SIGXFSZ
  // Past a file size limit (ulimit -f) a write fails as a file error the
  // window reports, and what the operation wrote is removed, instead of the
  // signal ending the program with its temporaries left behind.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  switch (AskedOnTerminal(argc, argv)) {
    case TerminalAnswer::Help: Print(stdout, texts::kWindowUsage); return 0;
    case TerminalAnswer::Version:
      Print(stdout, texts::kWindowVersionName);
      Print(stdout, FENDRILL_VERSION "\n");
      Print(stdout, texts::kVersionCopyright);
      Print(stdout, "\n");
      Print(stdout, texts::kVersionLicence);
      Print(stdout, "\n");
      return 0;
    case TerminalAnswer::None: break;
  }
  if (!HasDisplay()) {
    Print(stderr, texts::kNoDisplay);
    Print(stderr, "\n");
    return 1;
  }
  return ui::CFendrillApp::Main(argc, argv);
}
