// The record-level reader and writer that the sheet drawing and its companions share.
#pragma once

#include "spreadsheet/xls/drawing/EscherDrawing.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ssxls {

constexpr std::uint16_t kRecIdDrawing = 0x00EC;    // MSODRAWING
constexpr std::uint16_t kRecIdContinued = 0x003C;  // CONTINUE
constexpr std::uint16_t kRecIdBof8 = 0x0809;
constexpr std::uint16_t kRecIdEof = 0x000A;

// Walks the records of a drawing run: the Office Drawing bytes go on across MSODRAWING and
// CONTINUE records (IMDATA records between them are passed over); the other records (OBJ, TXO
// and what follows them) are taken whole where the current drawing record has been used up.
class TDrawingRecordReader {
 public:
  explicit TDrawingRecordReader(const std::vector<TDrawingRecord>& records) : FRecords(records) {}

  // Office Drawing bytes read so far.
  std::size_t MsoPosition() const { return FMsoPosition; }
  TMSOHeader MsoHeader();
  std::vector<std::uint8_t> MsoBytes(std::size_t count);
  // The record after the current one, nullptr when none (or when the current one is not used
  // up: its bytes come first).
  const TDrawingRecord* PeekNext() const;
  // Takes the next record whole; missing is the message when there is none.
  const TDrawingRecord& TakeNext(const char* missing);
  // How many records have been entered; the last of them may still hold bytes.
  std::size_t Entered() const { return FIndex + 1; }
  bool CurrentUsedUp() const { return FOffset >= FRecords[FIndex].Data.size(); }
  // The workbook fonts the records of embedded charts refer to.
  sscore::TXc12Fonts* Fonts = nullptr;
  // The group of the drawing being read, for the shapes inside its embedded charts.
  TEscherGroup* Group = nullptr;

 private:
  void NextDrawingRecord();

  const std::vector<TDrawingRecord>& FRecords;
  std::size_t FIndex = 0;
  std::size_t FOffset = 0;
  std::size_t FMsoPosition = 0;
};

// Collects the records of a drawing run: Office Drawing bytes wait until a record of another
// kind follows (or the end), then go out as one MSODRAWING.
class TDrawingRecordWriter {
 public:
  void Mso(const std::vector<std::uint8_t>& bytes) { PutMSOBytes(FPending, bytes); }
  void Record(std::uint16_t id, std::vector<std::uint8_t> data);
  // The Office Drawing bytes so far end their MSODRAWING; later ones start another.
  void Break() { Flush(); }
  std::vector<TDrawingRecord> Finish();
  // How embedded charts write their font references.
  TChartFontMap Fonts;

 private:
  void Flush();

  std::vector<std::uint8_t> FPending;
  std::vector<TDrawingRecord> FRecords;
};

}  // namespace ssxls
