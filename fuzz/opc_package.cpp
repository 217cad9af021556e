// The package reader: the content types and the relationship graph of any archive, every part
// reached, the parts no reader opened kept as bytes, and the SpreadsheetML container's reading
// calls on what it finds.
//
// The checksums of stored (uncompressed) entries are set right before the archive is read: a
// byte changed in a part then reaches the content-type, relationship and part readers instead
// of ending at the zip reader's checksum test, which the zip_reader harness covers.
#include "FuzzSupport.h"

#include "spreadsheet/runtime/XLSOPC5.h"
#include "spreadsheet/runtime/XLSOPCXLSX5.h"

#include <zlib.h>

#include <map>
#include <vector>

namespace {

std::uint32_t Get(const std::vector<std::uint8_t>& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int index = width - 1; index >= 0; --index) value = value << 8 | bytes[at + index];
  return value;
}

void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int index = 0; index < 4; ++index)
    bytes[at + index] = static_cast<std::uint8_t>(value >> (8 * index));
}

// The archive with the CRC-32 of every stored entry that lies whole in it set to its data's, in
// the local header and in the central directory entry that points to that header.
std::vector<std::uint8_t> WithStoredChecksumsSet(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  std::map<std::uint32_t, std::uint32_t> crcAt;  // by local header offset
  for (std::size_t at = 0; at + 30 <= bytes.size() && Get(bytes, at, 4) == 0x04034B50;) {
    const std::size_t start = at + 30 + Get(bytes, at + 26, 2) + Get(bytes, at + 28, 2);
    const std::size_t length = Get(bytes, at + 18, 4);
    if (start > bytes.size() || length > bytes.size() - start) break;
    if (Get(bytes, at + 8, 2) == 0) {
      const auto crc =
          static_cast<std::uint32_t>(crc32(0, bytes.data() + start, static_cast<uInt>(length)));
      Put32(bytes, at + 14, crc);
      crcAt[static_cast<std::uint32_t>(at)] = crc;
    }
    at = start + length;
  }
  for (std::size_t at = 0; at + 46 <= bytes.size(); ++at) {
    if (Get(bytes, at, 4) != 0x02014B50 || Get(bytes, at + 10, 2) != 0) continue;
    const auto found = crcAt.find(Get(bytes, at + 42, 4));
    if (found != crcAt.end()) Put32(bytes, at + 16, found->second);
  }
  return bytes;
}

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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t byteCount) {
  const std::vector<std::uint8_t> archive = WithStoredChecksumsSet(bytes, byteCount);
  const std::uint8_t* data = archive.data();
  const std::size_t size = archive.size();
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
