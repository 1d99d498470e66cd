#include "posix/shared_library.h"

#include <dlfcn.h>

#include "engine_texts.h"
#include "file_error.h"

namespace fendrill::posix {

SharedLibrary::SharedLibrary(const char* soname) {
  handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  usable_ = handle_ != nullptr;
}

SharedLibrary::~SharedLibrary() {
  if (handle_ && !kept_) ::dlclose(handle_);
}

void* SharedLibrary::Address(const char* name) {
  if (!handle_) return nullptr;
  void* address = ::dlsym(handle_, name);
  if (!address) usable_ = false;
  return address;
}

void ThrowLibraryUnusable(const char* soname) {
  // The loader's own words (dlerror) are English and name files the user
  // did not ask about; the library's name and our reason say what to install.
  throw FileError(soname, FileFault::Other, 0, std::string(texts::kLibraryUnusable));
}

}  // namespace fendrill::posix
