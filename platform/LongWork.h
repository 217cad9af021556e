// Work that takes long before it has a row to show (reading a large workbook to append to it)
// says what it is doing and lets the program keep its windows answering: it holds a TLongWork
// with its description while it lasts and calls PollLongWork every little while. The window
// mode installs a handler for a run that shows the description, keeps the windows answering at
// each poll and ends the work there by throwing ELongWorkStopped when the user pressed Stop.
// Without a handler (the command line, the pages that read a workbook) nothing happens.
#pragma once

#include "platform/EBrannoch.h"

#include <string>

namespace platform {

// The user stopped the work: what it made so far is thrown away, nothing failed.
class ELongWorkStopped : public EBrannoch {
 public:
  using EBrannoch::EBrannoch;
};

class ILongWorkHandler {
 public:
  virtual ~ILongWorkHandler() = default;
  virtual void Begin(const std::string& what) = 0;
  // May throw ELongWorkStopped.
  virtual void Poll() = 0;
  virtual void End() noexcept = 0;
};

// Installs the handler (not owned); null removes it.
void SetLongWorkHandler(ILongWorkHandler* handler);
// Cheap without a handler: one load and a test.
void PollLongWork();

// Begin with the description, End when it goes (also when the work throws).
class TLongWork {
 public:
  explicit TLongWork(const std::string& what);
  ~TLongWork();
  TLongWork(const TLongWork&) = delete;
  TLongWork& operator=(const TLongWork&) = delete;

 private:
  ILongWorkHandler* FHandler;
};

}  // namespace platform
