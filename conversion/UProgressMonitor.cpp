#include "conversion/UProgressMonitor.h"

#include <chrono>

namespace conversion {

void TProgressMonitor::StartTicking() {
  FStartTick =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
}

}  // namespace conversion
