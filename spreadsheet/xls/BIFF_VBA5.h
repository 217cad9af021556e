// The VBA project of an xls workbook: the compound-file storage "_VBA_PROJECT_CUR" kept from the
// file read and written back beside the workbook stream. The workbook stream calls Read after
// opening a file and Write when it writes one; until the project's storage is decoded and kept,
// both find and keep nothing.
#pragma once

namespace platform {
class TCfbElement;
}

namespace ssxls {

class TXLSVBA {
 public:
  // Reads the project from the file's root storage: 0 when none was found, 1 when one was read.
  int Read(const platform::TCfbElement& root);
  // Writes the kept project into the storage that the workbook stream has just created.
  void Write(platform::TCfbElement& destination) const;
  // True when a project is held, so that the workbook stream creates its storage.
  bool HasVBA() const { return false; }
  void Clear() {}
};

}  // namespace ssxls
