// Conversion between character sets, by the platform's converter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fendrill {

// `in`, read in the character set `from`, written in `to` (iconv's names:
// "UTF-8", "GBK"). Nothing when some of the input is not valid in `from`
// or has no form in `to`: a name is never changed behind the user's back.
std::optional<std::string> Convert(std::string_view in, const char* to, const char* from);

}  // namespace fendrill
