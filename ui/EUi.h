// Exception base of the window layer.
#pragma once

#include "platform/EBrannoch.h"

namespace ui {

class EUi : public EBrannoch {
 public:
  using EBrannoch::EBrannoch;
};

}  // namespace ui
