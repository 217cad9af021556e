// The name=value list of the option models and table structures is the foundation's; the
// conversion layer adds the case-insensitive name helpers it uses with plain string lists.
#pragma once

#include "foundation/UNameValueList.h"

#include <string>
#include <vector>

namespace conversion {

using foundation::TNameValueList;

// True when the two names are equal without regard to case.
bool SameText(const std::string& a, const std::string& b);
// Index of the name in the list without regard to case; -1 when absent.
int IndexOfText(const std::vector<std::string>& list, const std::string& name);
// Index of the name exactly as written when the list holds it, else without regard to case;
// -1 when absent. Quoted database names differ by case alone ("ok" and "OK").
int IndexOfName(const std::vector<std::string>& list, const std::string& name);

}  // namespace conversion
