// The package reader: the content types and the relationship graph of any archive, every part
// reached, the parts no reader opened kept as bytes, and the SpreadsheetML container's reading
// calls on what it finds.
#include "FuzzSupport.h"

#include "spreadsheet/runtime/XLSOPC5.h"
#include "spreadsheet/runtime/XLSOPCXLSX5.h"

namespace {

using ssruntime::TOPCItem;

void ReadWhole(std::unique_ptr<ssruntime::TStream> stream) {
  if (!stream) return;
  char block[4096];
  while (stream->Read(block, sizeof block) > 0) {
  }
}

// Each part once: a relationship to a part already read has no relationships of its own.
void Walk(ssruntime::TOPCContainer& container, TOPCItem& item) {
  for (int i = 0; i < item.Count(); ++i) {
    TOPCItem& child = item.GetItems(i);
    (void)child.GetRelsName();
    (void)item.FindById(child.GetRId());
    if (child.IsExternal() || &child.Part() != &child) continue;
    if (container.HasPart(child.GetFullName())) ReadWhole(container.OpenItemStream(child));
    Walk(container, child);
  }
}

template <typename TAction>
void Guarded(TAction action) {
  try {
    action();
  } catch (const ssruntime::ESpreadsheet&) {
    // a damaged package or part, refused with a message
  }
}

void ReadAsWorkbook(const std::uint8_t* data, std::size_t size) {
  fuzzing::TInputStream input(data, size);
  ssruntime::TOPC_XLSX package;
  package.Open(input, false);
  ReadWhole(package.ReadWorkbook());
  Guarded([&] { ReadWhole(package.ReadStyles()); });
  Guarded([&] { ReadWhole(package.ReadSharedStrings()); });
  TOPCItem& workbook = *package.Workbook();
  for (int i = 0; i < workbook.Count(); ++i) {
    const std::string id = workbook.GetItems(i).GetRId();
    Guarded([&] {
      if (package.IsChartsheet(id)) return;
      ReadWhole(package.OpenWorksheet(id));
      std::vector<std::string> ids;
      if (package.GetPivotTableIds(ids))
        for (const auto& pivot : ids) Guarded([&] { ReadWhole(package.ReadPivotTable(pivot)); });
      package.CloseSheet();
    });
  }
  ssruntime::TOPCItemList unread;
  package.LoadUnreadItems(unread);
  package.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Guarded([&] {
    fuzzing::TInputStream input(data, size);
    ssruntime::TOPCContainer container;
    container.SetFlagOpenedAsRead(true);
    container.Open(input, false);
    Walk(container, container.Root());
    ssruntime::TOPCItemList unread;
    container.LoadUnreadItems(unread);
    container.Close();
  });
  Guarded([&] { ReadAsWorkbook(data, size); });
  return 0;
}
