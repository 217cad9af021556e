#include "spreadsheet/xls/BIFF_SheetData5.h"

#include "spreadsheet/xls/drawing/EscherDrawing.h"

#include "spreadsheet/runtime/BIFF_Utils5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"

#include <algorithm>

namespace ssxls {

namespace {

constexpr std::size_t kWindow2Zoom = 12;
constexpr std::size_t kWindow2ZoomPreview = 10;
constexpr std::uint16_t kWindow2Base = 0x04A0;  // the flags every sheet keeps
// WINDOW2 flag bit of each sheet option; -1 where WINDOW2 has none.
constexpr int kOptionBits[] = {1, 2, -1, -1, -1, 0, 3, 4};
// WSBOOL bit of each workspace option.
constexpr int kWorkspaceBits[] = {0, 5, 6, 7, 8, 10};

}  // namespace

TSheet::TSheet(int id, TSheets* owner)
    : Name("Sheet" + std::to_string(id + 1)),
      DrawingObjects(TDrawingObjectsHost{}),
      ControlObjects(DrawingObjects),
      Charts(DrawingObjects),
      FOwner(owner) {
  FRecords.SetDefaults();
  TDrawingObjectsHost host;
  host.Group = [this] { return FOwner != nullptr ? FOwner->DrawingGroup() : nullptr; };
  host.Drawing = [this]() -> TEscherDrawing& {
    if (Drawing) return *Drawing;
    TEscherGroup* group = FOwner != nullptr ? FOwner->DrawingGroup() : nullptr;
    if (group == nullptr)
      throw ESpreadsheetXls("Sheet \"" + Name + "\" belongs to no workbook that holds drawings");
    Drawing = std::make_unique<TEscherDrawing>(*group);
    return *Drawing;
  };
  if (owner != nullptr)
    host.MacroName = [this](const std::string& name, std::uint16_t& nameIndex, std::uint16_t& xti) {
      if (!FOwner->MacroName())
        throw ESpreadsheetXls("Macro \"" + name + "\" can not be given to a shape of sheet \"" +
                              Name + "\": the workbook's names are not at hand");
      FOwner->MacroName()(name, nameIndex, xti);
    };
  DrawingObjects.SetHost(std::move(host));
  ControlObjects.SetNameText([this](std::uint16_t index) {
    return FOwner != nullptr && FOwner->NameText() ? FOwner->NameText()(index) : std::string();
  });
}

void TSheet::SetName(const std::string& value) {
  const std::string upper = ssruntime::XLSUpperCase(value);
  if (upper == ssruntime::XLSUpperCase(Name)) return;
  if (FOwner != nullptr) {
    for (int index = 0; index < FOwner->Count(); ++index) {
      const TSheet& other = FOwner->GetSheet(index);
      if (&other != this && ssruntime::XLSUpperCase(other.Name) == upper)
        throw ESpreadsheetXls("Sheet name \"" + value + "\" allready exists");
    }
  }
  Name = value;
}

std::uint16_t TSheet::GetZoom() const {
  return FRecords.WINDOW2() != nullptr ? FRecords.WINDOW2()->Word(kWindow2Zoom) : 0;
}

void TSheet::SetZoom(std::uint16_t value) {
  if (FRecords.WINDOW2() != nullptr) FRecords.WINDOW2()->SetWord(kWindow2Zoom, value);
}

std::uint16_t TSheet::GetZoomPreview() const {
  return FRecords.WINDOW2() != nullptr ? FRecords.WINDOW2()->Word(kWindow2ZoomPreview) : 0;
}

void TSheet::SetZoomPreview(std::uint16_t value) {
  if (FRecords.WINDOW2() != nullptr) FRecords.WINDOW2()->SetWord(kWindow2ZoomPreview, value);
}

TSheetOptions TSheet::GetOptions() const {
  const std::uint16_t flags = FRecords.WINDOW2() != nullptr ? FRecords.WINDOW2()->Word(0) : 0;
  TSheetOptions options = 0;
  for (int option = 0; option < 8; ++option)
    if (kOptionBits[option] >= 0 && (flags & (1u << kOptionBits[option])) != 0)
      options |= static_cast<TSheetOptions>(1u << option);
  return options;
}

void TSheet::SetOptions(TSheetOptions options) {
  if (FRecords.WINDOW2() == nullptr) return;
  std::uint16_t flags = kWindow2Base;
  for (int option = 0; option < 8; ++option)
    if (kOptionBits[option] >= 0 && (options & (1u << option)) != 0)
      flags |= static_cast<std::uint16_t>(1u << kOptionBits[option]);
  FRecords.WINDOW2()->SetWord(0, flags);
}

TWorkspaceOptions TSheet::GetWorkspaceOptions() const {
  const std::uint16_t bits = FRecords.WSBOOL();
  TWorkspaceOptions options = 0;
  for (int option = 0; option < 6; ++option)
    if ((bits & (1u << kWorkspaceBits[option])) != 0)
      options |= static_cast<TWorkspaceOptions>(1u << option);
  return options;
}

void TSheet::SetWorkspaceOptions(TWorkspaceOptions options) {
  std::uint16_t bits = 0;
  for (int option = 0; option < 6; ++option)
    if ((options & (1u << option)) != 0)
      bits |= static_cast<std::uint16_t>(1u << kWorkspaceBits[option]);
  FRecords.SetWSBOOL(bits);
}

void TSheet::UpdateControlNames(std::uint16_t index, int delta) {
  if (Drawing) Drawing->Root().NamesChanged(index, delta);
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

TSheet::~TSheet() = default;

void TSheet::Assign(const TSheet& source) {
  SetDefaultColWidth(source.GetDefaultColWidth());
  SetOptions(source.GetOptions());
  SetWorkspaceOptions(source.GetWorkspaceOptions());
  SetZoom(source.GetZoom());
  SetZoomPreview(source.GetZoomPreview());
  Hidden = source.Hidden;
}

TSheet& TSheets::Add(std::uint8_t kind) {
  TSheet& sheet = *FItems.emplace_back(std::make_unique<TSheet>(FNextId++, this));
  sheet.Kind = kind;
  return sheet;
}

TSheet& TSheets::Insert(int index) {
  index = std::clamp(index, 0, Count());
  return **FItems.insert(FItems.begin() + index, std::make_unique<TSheet>(FNextId++, this));
}

void TSheets::Reset() {
  Clear();
  Add(0);
}

void TSheets::Delete(int index, bool keepOne) {
  if (index < 0 || index >= Count()) return;
  FItems.erase(FItems.begin() + index);
  if (FItems.empty() && keepOne) Add(0);
}

TSheet* TSheets::SheetByName(std::string_view name) const {
  const std::string upper = ssruntime::XLSUpperCase(name);
  for (const auto& sheet : FItems)
    if (ssruntime::XLSUpperCase(sheet->Name) == upper) return sheet.get();
  return nullptr;
}

}  // namespace ssxls
