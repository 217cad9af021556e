#include "spreadsheet/xls/BIFF_SheetData5.h"

#include "spreadsheet/runtime/BIFF_Utils5.h"

namespace ssxls {

TSheet::TSheet(int id) : Name("Sheet" + std::to_string(id + 1)) {
  FRecords.SetDefaults();
}

void TSheet::LoadDimensions() {
  const TBIFFRecord* dimensions = FRecords.DIMENSIONS();
  if (dimensions == nullptr || dimensions->Data.size() < 12) return;
  const std::uint8_t* data = dimensions->Data.data();
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 |
                                      static_cast<std::uint32_t>(data[at + 3]) << 24);
  };
  FirstRow = static_cast<int>(u32(0));
  LastRow = u32(4) > 0 ? static_cast<int>(u32(4) - 1) : 0;
  FirstCol = dimensions->Word(8);
  LastCol = dimensions->Word(10) != 0 ? dimensions->Word(10) - 1 : 0;
}

TSheet& TSheets::Add(std::uint8_t kind) {
  TSheet& sheet = *FItems.emplace_back(std::make_unique<TSheet>(FNextId++));
  sheet.Kind = kind;
  return sheet;
}

void TSheets::Reset() {
  Clear();
  Add(0);
}

TSheet* TSheets::SheetByName(std::string_view name) const {
  const std::string upper = ssruntime::XLSUpperCase(name);
  for (const auto& sheet : FItems)
    if (ssruntime::XLSUpperCase(sheet->Name) == upper) return sheet.get();
  return nullptr;
}

}  // namespace ssxls
