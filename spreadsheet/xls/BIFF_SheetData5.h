// The xls side of each worksheet: its record list and the few settings read through it, in
// sheet order beside the model's sheets. Chart sheets and VB modules have none.
#pragma once

#include "spreadsheet/xls/BIFF_RecordStorage5.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ssxls {

enum THiddenState : std::uint8_t { hsVisible, hsHidden, hsVeryHidden };

class TSheet {
 public:
  // id: how many sheets the collection made before; the default name is "Sheet" + (id + 1).
  explicit TSheet(int id);

  TRecordStorageSheet& Records() { return FRecords; }
  const TRecordStorageSheet& Records() const { return FRecords; }
  // The used area from the stored DIMENSIONS (after a read).
  void LoadDimensions();

  std::string Name;
  THiddenState Hidden = hsVisible;
  int BoundsheetIndex = -1;  // among all BOUNDSHEET records of the file, chart sheets counted
  bool Filled = false;       // the record list was filled by a read
  std::uint8_t Kind = 0;
  int FirstRow = 0;
  int LastRow = 0;
  int FirstCol = 0;
  int LastCol = 0;

 private:
  TRecordStorageSheet FRecords;
};

class TSheets {
 public:
  TSheet& Add(std::uint8_t kind);
  void Clear() { FItems.clear(); }
  // No sheet but one new one.
  void Reset();
  int Count() const { return static_cast<int>(FItems.size()); }
  TSheet& GetSheet(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
  // The first sheet of that name, case ignored; nullptr when none.
  TSheet* SheetByName(std::string_view name) const;

 private:
  std::vector<std::unique_ptr<TSheet>> FItems;
  int FNextId = 0;
};

}  // namespace ssxls
