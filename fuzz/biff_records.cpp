// The xls workbook stream and the record lists: any bytes opened as an xls file (a compound
// file or plain BIFF), every record read twice, once plainly and once with continuation reading
// running on past its end into what follows, and each globals and worksheet substream stored in
// record lists. Bad input must end in the engine's error, never in a crash or a hang.
#include "FuzzSupport.h"

#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"
#include "spreadsheet/xls/BIFF_RecordStorage5.h"
#include "spreadsheet/xls/BIFF_Stream5.h"

#include <memory>
#include <vector>

namespace {

// Continuation reading asks for this much more than the record holds, so that it follows
// whatever records come next.
constexpr std::size_t kReadPast = 300;

void ReadPlain(ssxls::TXLSStream& stream) {
  ssxls::TRecordStorageGlobals globals;
  std::vector<std::unique_ptr<ssxls::TRecordStorageSheet>> sheets;
  ssxls::TRecordStorageDefault* current = nullptr;
  std::vector<std::uint8_t> data;
  ssxls::TBIFFHeader header;
  stream.Seek(0, 0);
  while (stream.ReadHeader(header) == 4) {
    data.resize(header.Length);
    data.resize(stream.Read(data.data(), data.size()));
    const auto length = static_cast<std::uint16_t>(data.size());
    if (ssxls::IsBofId(header.RecID)) {
      const std::uint16_t type =
          data.size() >= 4 ? static_cast<std::uint16_t>(data[2] | data[3] << 8) : 0;
      current = nullptr;
      if (type == 0x0005) current = &globals;
      if (type == 0x0010)
        current = sheets.emplace_back(std::make_unique<ssxls::TRecordStorageSheet>()).get();
    }
    if (current == nullptr) continue;
    if (!current->StoreDefaultRecord(header.RecID, length, data.data()))
      current->Add(header.RecID, length, data.data());
    if (header.RecID == ssxls::kRecIdEOF) current = nullptr;
  }
  if (globals.Count() > 0 && globals.BOF() == nullptr) fuzzing::Fail("a stored list lost its BOF");
}

void ReadContinued(ssxls::TXLSStream& stream) {
  std::vector<std::uint8_t> data;
  ssxls::TBIFFHeader header;
  stream.Seek(0, 0);
  while (stream.ReadHeader(header) == 4) {
    const std::int64_t next = stream.GetPosition() + header.Length;
    stream.BeginContinueRead();
    data.resize(header.Length + kReadPast);
    try {
      if (stream.Read(data.data(), data.size()) > data.size())
        fuzzing::Fail("read more than asked");
    } catch (const ssxls::ESpreadsheetXls&) {
      // Where no continuing record follows; the next record is read from its own header.
    }
    stream.EndContinueRead();
    stream.Seek(next, 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  fuzzing::TInputStream input(bytes, size);
  ssxls::TExtraObjects extras;
  ssxls::TXLSStream stream(nullptr);
  stream.SetSourceStream(&input);
  stream.SetExtraObjects(&extras);
  try {
    (void)stream.OpenRead("");
    ReadPlain(stream);
    ReadContinued(stream);
    stream.Close();
  } catch (const ssruntime::ESpreadsheet&) {
    // Not a workbook, a damaged compound file, or a record list refusing a record.
  }
  if (input.Position() != 0) fuzzing::Fail("the source stream was not handed back at 0");
  return 0;
}
