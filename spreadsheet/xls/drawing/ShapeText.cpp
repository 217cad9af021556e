// The companions that keep records after a shape's OBJ: the text of text-bearing shapes (TXO
// and its CONTINUE records) and the records of embedded charts.
#include "spreadsheet/xls/ESpreadsheetXls.h"
#include "spreadsheet/xls/drawing/EscherDrawing.h"
#include "spreadsheet/xls/drawing/EscherDrawing_p.h"

#include "platform/Utf16.h"

#include <algorithm>
#include <string>

namespace ssxls {

namespace {

// With its leading flag byte a full piece makes 8223 bytes, within the 8224 that a BIFF8 record
// may hold. The size is even, so no UTF-16 unit is split between records.
constexpr std::size_t kTextPiece = 8222;  // UTF-16 bytes of text in one CONTINUE
// Exactly 1028 runs of 8 bytes, so a run is never split.
constexpr std::size_t kRunsPiece = 8224;  // run bytes in one CONTINUE
// This and the next constant are byte offsets in the TXO data: the text length in characters, then
// the run length in bytes.
constexpr std::size_t kTxoTextLength = 10;
constexpr std::size_t kTxoRunsLength = 12;
constexpr std::size_t kRunSize = 8;

// Does not check bounds: at + 1 must lie inside data, which the callers ensure beforehand.
std::uint16_t WordAt(const std::vector<std::uint8_t>& data, std::size_t at) {
  return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
}

void SetWordAt(std::vector<std::uint8_t>& data, std::size_t at, std::uint16_t value) {
  data[at] = static_cast<std::uint8_t>(value);
  data[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

// --- Embedded charts -------------------------------------------------------------------------

void TShapeOutsideMsoChart::ReadRecords(TDrawingRecordReader& reader) {
  const TDrawingRecord* next = reader.PeekNext();
  // Without a BOF nothing is taken from the reader and the present chart stays.
  if (next == nullptr || next->Id != kRecIdBof8) return;
  std::vector<TDrawingRecord> records;
  // Counts open BOF blocks, so nested ones are taken along: BOF BOF EOF EOF gives 1, 2, 1, 0 and
  // stops. The first record is known to be a BOF, hence the test at the end of the loop.
  int depth = 0;
  do {
    const TDrawingRecord& record = reader.TakeNext("The records of an embedded chart end early");
    if (record.Id == kRecIdBof8) ++depth;
    if (record.Id == kRecIdEof) --depth;
    records.push_back(record);
  } while (depth > 0);
  // The old chart is given up only once the whole block has been collected.
  FRoot.Clear();
  FRoot.Read(records, 0, reader.Fonts, reader.Group);
}

void TShapeOutsideMsoChart::WriteRecords(TDrawingRecordWriter& writer) const {
  std::vector<TDrawingRecord> records;
  FRoot.Write(records, writer.Fonts);
  for (TDrawingRecord& record : records) writer.Record(record.Id, std::move(record.Data));
}

// --- Text ------------------------------------------------------------------------------------

TShapeOutsideMsoBaseText::TShapeOutsideMsoBaseText(TShapeOutsideKind kind)
    : TShapeOutsideMso(kind), FTxo(kTxoFixedSize, 0) {}

void TShapeOutsideMsoBaseText::InitText() {
  FText.clear();
  FTxo.assign(kTxoFixedSize, 0);
  SetWordAt(FTxo, 0, 0x0212);
  // Two zeroed runs, one for the start of the text and a closing one whose position WriteRecords
  // sets to the text length.
  FRuns.assign(2 * kRunSize, 0);
}

std::string TShapeOutsideMsoBaseText::TextUtf8() const {
  return platform::Utf16ToUtf8(FText);
}

// Leaves the runs and the lengths in FTxo alone; WriteRecords works out the lengths again and
// moves the last run to the new end.
void TShapeOutsideMsoBaseText::SetText(const std::string& text) {
  FText = platform::Utf8ToUtf16(text);
}

// Expects the TXO record, then CONTINUE records with the text, then CONTINUE records with the
// runs. The two lengths in the TXO alone decide where text ends and runs begin.
void TShapeOutsideMsoBaseText::ReadRecords(TDrawingRecordReader& reader) {
  const TDrawingRecord& txo = reader.TakeNext("Excpected record missing: TXO");
  if (txo.Id != kRecIdDrawingTXO) throw ESpreadsheetXls("Excpected record missing: TXO");
  if (txo.Data.size() < kTxoFixedSize)
    throw ESpreadsheetXls("TXO record of " + std::to_string(txo.Data.size()) +
                          " bytes is shorter than 18 bytes");
  FTxo = txo.Data;
  const std::size_t textLength = WordAt(FTxo, kTxoTextLength);
  const std::size_t runsLength = WordAt(FTxo, kTxoRunsLength);
  FText.clear();
  FRuns.clear();
  // Takes the next record only if it is a CONTINUE; anything else stays in the reader for whoever
  // reads on.
  const auto nextContinue = [&reader]() -> const TDrawingRecord* {
    const TDrawingRecord* next = reader.PeekNext();
    if (next == nullptr || next->Id != kRecIdContinued) return nullptr;
    return &reader.TakeNext("");
  };
  bool firstWide = false;
  bool first = true;
  while (FText.size() < textLength) {
    const TDrawingRecord* piece = nextContinue();
    // An empty piece is refused as well, since it lacks the flag byte read next.
    if (piece == nullptr || piece->Data.empty())
      throw ESpreadsheetXls("The text of a TXO record ends after " + std::to_string(FText.size()) +
                            " of its " + std::to_string(textLength) + " characters");
    // Every text piece starts with its own flag byte: bit 0 set means two bytes per character,
    // clear means one. A narrow piece may follow a wide one, but not the other way round.
    const bool wide = (piece->Data[0] & 1) != 0;
    if (first) firstWide = wide;
    if (wide && !firstWide) throw ESpreadsheetXls("Unicode error in TXO");
    first = false;
    const std::size_t size = piece->Data.size();
    if (wide) {
      // The bytes 01 41 00 42 00 give "AB"; an odd byte at the end is ignored.
      for (std::size_t at = 1; at + 1 < size; at += 2)
        FText.push_back(static_cast<char16_t>(WordAt(piece->Data, at)));
    } else {
      // One byte per character, widened with a zero high byte: 00 41 42 gives "AB".
      for (std::size_t at = 1; at < size; ++at) FText.push_back(piece->Data[at]);
    }
  }
  // The last piece may bring more characters than declared; the surplus is cut.
  FText.resize(textLength);
  // Runs follow a text; an empty text written with runs has them too.
  while (FRuns.size() < runsLength) {
    const TDrawingRecord* piece = nextContinue();
    if (piece == nullptr) {
      // For an empty text the announced runs may be absent, so this is not an error.
      if (textLength == 0) break;
      throw ESpreadsheetXls("The formatting runs of a TXO record end after " +
                            std::to_string(FRuns.size()) + " of their " +
                            std::to_string(runsLength) + " bytes");
    }
    FRuns.insert(FRuns.end(), piece->Data.begin(), piece->Data.end());
  }
  // Runs of an empty text are read to move past their records and then dropped, just as
  // WriteRecords writes none for it.
  FRuns.resize(textLength == 0 ? 0 : runsLength);
}

void TShapeOutsideMsoBaseText::WriteRecords(TDrawingRecordWriter& writer) const {
  std::vector<std::uint8_t> txo = FTxo;
  if (txo.size() < kTxoFixedSize) txo.resize(kTxoFixedSize, 0);
  // The length field has 16 bits, so at most 65535 characters are written and the rest is left
  // out.
  const auto textLength = static_cast<std::uint16_t>(std::min<std::size_t>(FText.size(), 0xFFFF));
  std::vector<std::uint8_t> runs = textLength == 0 ? std::vector<std::uint8_t>() : FRuns;
  // Cuts an incomplete run at the end: 20 bytes become 16. The step after this relies on the last
  // 8 bytes being a whole run.
  runs.resize(runs.size() / kRunSize * kRunSize);
  // The first word of a run is its text position; the last run has to mark the end of the text as
  // it is now.
  if (!runs.empty()) SetWordAt(runs, runs.size() - kRunSize, textLength);
  SetWordAt(txo, kTxoTextLength, textLength);
  SetWordAt(txo, kTxoRunsLength, static_cast<std::uint16_t>(runs.size()));
  writer.Record(kRecIdDrawingTXO, std::move(txo));
  std::vector<std::uint8_t> text;
  for (std::size_t index = 0; index < textLength; ++index) PutMSOWord(text, FText[index]);
  // A text of 5000 characters is 10000 bytes and goes out as pieces of 8222 and 1778, each behind
  // a flag byte of 1 for two-byte characters. An empty text writes no piece.
  for (std::size_t at = 0; at < text.size(); at += kTextPiece) {
    std::vector<std::uint8_t> piece = {1};
    const std::size_t end = std::min(text.size(), at + kTextPiece);
    piece.insert(piece.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
                 text.begin() + static_cast<std::ptrdiff_t>(end));
    writer.Record(kRecIdContinued, std::move(piece));
  }
  // Run pieces carry no flag byte, and ReadRecords takes their data whole.
  for (std::size_t at = 0; at < runs.size(); at += kRunsPiece) {
    const std::size_t end = std::min(runs.size(), at + kRunsPiece);
    writer.Record(kRecIdContinued,
                  std::vector<std::uint8_t>(runs.begin() + static_cast<std::ptrdiff_t>(at),
                                            runs.begin() + static_cast<std::ptrdiff_t>(end)));
  }
}

}  // namespace ssxls
