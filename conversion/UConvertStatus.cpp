#include "conversion/UConvertStatus.h"

#include <chrono>

namespace conversion {

namespace {

double NowTick() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void TConvertStatus::MarkBegin() {
  FBeginTick = NowTick();
}

void TConvertStatus::Start() {
  FConvertedRows = 0;
  FErrorCount = 0;
  FMessage.clear();
  FErrorText.clear();
  FStartTick = FBeginTick >= 0 ? FBeginTick : NowTick();
  FBeginTick = -1;
  Fire(FOnStart);
}

void TConvertStatus::Finish() {
  FEndTick = NowTick();
  Fire(FOnEnd);
}

double TConvertStatus::GetElapsed() const {
  return NowTick() - FStartTick;
}

void TConvertStatus::AdjustTotalRows() {
  if (FConvertedRows != FTotalRows && FErrorCount == 0) FTotalRows = FConvertedRows;
}

}  // namespace conversion
