// Named parameters of a statement template (":name") turned into the "?" markers ODBC binds by
// position.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace database {

struct TParamSql {
  std::string Sql;                 // the text with a "?" for every parameter
  std::vector<std::string> Names;  // the parameter of each marker, in order; repeats kept
};

// One pass over the text: ":" followed by a letter or "_" starts a name (letters, digits, "_",
// "$"). String literals ('...', '' inside), quoted names ("...", `...`, [...]), comments and
// "::" casts are copied as they are. A name used twice gives two markers, each bound to it.
TParamSql ToPositionalParams(std::string_view sql);

}  // namespace database
