// A system library opened the first time it is used rather than when the
// program starts: a command that never needs it (--version, --help, a usage
// error) does not pay for mapping and relocating it.
//
// A user loads it once into a function-local static. The load itself never
// throws: an initializer that throws would be run again by the next caller,
// and some runtimes' guards (ThreadSanitizer's) leave the threads waiting on
// it hung. The outcome is kept either way, and each use of a library that
// could not be loaded raises ThrowLibraryUnusable.
#pragma once

#include <string>

namespace fendrill::posix {

class SharedLibrary {
 public:
  // Opens `soname`, its functions bound at once and kept to itself.
  explicit SharedLibrary(const char* soname);
  // Closes it again unless Keep was called: a library that turned out to
  // lack a function is not used at all.
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // The function `name` as a pointer of type F; null when the library did
  // not open or lacks it (an older or a foreign build).
  template <typename F>
  F Function(const char* name) {
    return reinterpret_cast<F>(Address(name));
  }
  // Whether it opened and had every function asked for so far.
  bool usable() const { return usable_; }

  // The library stays for the rest of the program: the functions taken
  // from it are used until the end.
  void Keep() { kept_ = true; }

 private:
  void* Address(const char* name);
  void* handle_ = nullptr;
  bool usable_ = false;
  bool kept_ = false;
};

// FileError naming the library, with a reason the user can read.
[[noreturn]] void ThrowLibraryUnusable(const char* soname);

}  // namespace fendrill::posix
