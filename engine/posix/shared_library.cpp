#include "posix/shared_library.h"

#include <dlfcn.h>

#include "engine_texts.h"
#include "file_error.h"

namespace fendrill::posix {

SharedLibrary::SharedLibrary(const char* soname) : soname_(soname) {
  handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle_) Fail();
}

SharedLibrary::~SharedLibrary() {
  if (handle_ && !kept_) ::dlclose(handle_);
}

void* SharedLibrary::Address(const char* name) {
  ::dlerror();
  void* address = ::dlsym(handle_, name);
  if (!address) Fail();
  return address;
}

void SharedLibrary::Fail() const {
  // The loader's own words are English and name files the user did not
  // ask about; the library's name and our reason say what to install.
  ::dlerror();
  throw FileError(soname_, FileFault::Other, 0, std::string(texts::kLibraryUnusable));
}

}  // namespace fendrill::posix
