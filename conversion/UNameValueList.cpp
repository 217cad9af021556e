#include "conversion/UNameValueList.h"

#include "platform/TextCase.h"

namespace conversion {

bool SameText(const std::string& a, const std::string& b) {
  return platform::SameTextIgnoringCase(a, b);
}

int IndexOfText(const std::vector<std::string>& list, const std::string& name) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (SameText(list[i], name)) return static_cast<int>(i);
  return -1;
}

int IndexOfName(const std::vector<std::string>& list, const std::string& name) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] == name) return static_cast<int>(i);
  return IndexOfText(list, name);
}

}  // namespace conversion
