// What a long task reports its progress to: a total, the position, a message line and a notice
// line. The window monitor lives with the windows; the silent one serves tasks run without them.
#pragma once

#include "foundation/URttiUtil.h"

#include <cstdint>
#include <string>

namespace conversion {

class TProgressMonitor : public foundation::TObject {
 public:
  virtual void SetTotal(std::int64_t total) = 0;
  virtual void Progress(std::int64_t position) = 0;
  virtual void Finish(std::int64_t position) = 0;
  virtual void Reset() = 0;
  virtual void SetNotify(const std::string& text) = 0;
  virtual void SetMessage(const std::string& text) = 0;

  // Milliseconds of the steady clock when the task started.
  double StartTick() const { return FStartTick; }
  void SetStartTick(double value) { FStartTick = value; }
  // Sets the start tick to now.
  void StartTicking();
  int UpdateStep() const { return FUpdateStep; }
  // 0 gives 1.
  void SetUpdateStep(int value) { FUpdateStep = value == 0 ? 1 : value; }
  const std::string& UnitWord() const { return FUnitWord; }
  void SetUnitWord(std::string value) { FUnitWord = std::move(value); }

 private:
  double FStartTick = 0;
  int FUpdateStep = 1;
  std::string FUnitWord;
};

// Shows nothing.
class TMockProgressMonitor : public TProgressMonitor {
 public:
  void SetTotal(std::int64_t) override {}
  void Progress(std::int64_t) override {}
  void Finish(std::int64_t) override {}
  void Reset() override {}
  void SetNotify(const std::string&) override {}
  void SetMessage(const std::string&) override {}
};

}  // namespace conversion
