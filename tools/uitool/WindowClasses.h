// The window classes that "uitool show" opens alone, each with its modes.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace uitool {

struct TWindowClass {
  std::string Name;
  std::vector<std::string> Modes;  // empty: the class has no modes
  std::function<void(const std::string& mode)> Show;
  bool AcceptsMode(const std::string& mode) const;
};

const std::vector<TWindowClass>& WindowClasses();
const TWindowClass* FindWindowClass(const std::string& name);

}  // namespace uitool
