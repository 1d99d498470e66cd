// A system library opened the first time it is used rather than when the
// program starts: a command that never needs it (--version, --help, a usage
// error) does not pay for mapping and relocating it.
#pragma once

#include <string>

namespace fendrill::posix {

class SharedLibrary {
 public:
  // Opens `soname`, its functions bound at once and kept to itself. When it
  // cannot be loaded, raises FileError naming it, with a reason the user
  // can read.
  explicit SharedLibrary(const char* soname);
  // Closes it again unless Keep was called: a library that turned out to
  // lack a function is not used at all.
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // The function `name` as a pointer of type F; FileError when the library
  // lacks it (an older or a foreign build).
  template <typename F>
  F Function(const char* name) {
    return reinterpret_cast<F>(Address(name));
  }

  // The library stays for the rest of the program: the functions taken
  // from it are used until the end.
  void Keep() { kept_ = true; }

 private:
  void* Address(const char* name);
  [[noreturn]] void Fail() const;
  std::string soname_;
  void* handle_ = nullptr;
  bool kept_ = false;
};

}  // namespace fendrill::posix
