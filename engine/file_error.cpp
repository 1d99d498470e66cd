#include "file_error.h"

#include <locale.h>
#include <string.h>

#include <cerrno>
#include <cstring>

#include "engine_texts.h"

namespace fendrill {

std::string ErrnoReason(int errnoValue) {
  for (const auto& e : texts::kErrnoTexts) {
    if (e.errnoValue == errnoValue) return std::string(e.text);
  }
  // The C library's own text in the user's language, when it has one: a text
  // no different from the C locale's is English, and never shown.
  const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const locale_t user = ::duplocale(LC_GLOBAL_LOCALE);
  std::string translated;
  if (c && user) {
    const std::string english = ::strerror_l(errnoValue, c);
    const std::string local = ::strerror_l(errnoValue, user);
    if (local != english) translated = local;
  }
  if (user) ::freelocale(user);
  if (c) ::freelocale(c);
  if (!translated.empty()) return translated;
  const char* name = ::strerrorname_np(errnoValue);
  return std::string(texts::kErrnoUnknownReason) + (name ? name : "") + " (" + std::to_string(errnoValue) + ")";
}

FileError::FileError(std::string path, int errnoValue, std::string reason)
    : std::runtime_error(path + ": " + reason),
      path_(std::move(path)),
      errno_(errnoValue),
      reason_(std::move(reason)) {}

FileError::FileError(std::string path, int errnoValue)
    : FileError(std::move(path), errnoValue, ErrnoReason(errnoValue)) {}

std::string DescribeFileError(const FileError& error) {
  return std::string(texts::kFileErrorHeading) + error.path() + "\n" +
         std::string(texts::kFileErrorReasonLead) + error.reason();
}

void ThrowFileError(const std::string& path) { ThrowFileError(path, errno); }

void ThrowFileError(const std::string& path, int errnoValue) { throw FileError(path, errnoValue); }

}  // namespace fendrill
