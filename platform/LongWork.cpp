#include "platform/LongWork.h"

namespace platform {

namespace {
// Set and used on the thread that runs the work (the window mode's GUI thread).
ILongWorkHandler* gHandler = nullptr;
}  // namespace

void SetLongWorkHandler(ILongWorkHandler* handler) {
  gHandler = handler;
}

void PollLongWork() {
  if (gHandler != nullptr) gHandler->Poll();
}

TLongWork::TLongWork(const std::string& what) : FHandler(gHandler) {
  if (FHandler != nullptr) FHandler->Begin(what);
}

TLongWork::~TLongWork() {
  if (FHandler != nullptr) FHandler->End();
}

}  // namespace platform
