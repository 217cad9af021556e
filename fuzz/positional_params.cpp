// Named parameters turned into "?" markers over any text: the pass ends, each name found adds
// exactly one marker, names are never empty, and a text without ":" comes back unchanged.
#include "FuzzSupport.h"

#include "database/UParamSql.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzing::AsText(data, size);
  const database::TParamSql result = database::ToPositionalParams(text);
  const auto markers = [](std::string_view sql) {
    return static_cast<std::size_t>(std::count(sql.begin(), sql.end(), '?'));
  };
  if (markers(result.Sql) != markers(text) + result.Names.size())
    fuzzing::Fail("a name did not become exactly one marker");
  for (const std::string& name : result.Names)
    if (name.empty()) fuzzing::Fail("an empty parameter name");
  if (text.find(':') == std::string_view::npos && result.Sql != text)
    fuzzing::Fail("a text without parameters changed");
  return 0;
}
