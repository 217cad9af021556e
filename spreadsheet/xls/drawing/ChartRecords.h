// The records of a chart substream (BOF to EOF) as a tree nested by BEGIN and END. The records
// stay as read, except three kinds: FONTX and FBI refer to workbook fonts (so that they follow
// the fonts when the font list is renumbered before a write), and a GELFRAME with the CONTINUE
// records after it is held as one block of data, split again when written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace sscore {
class TXc12Font;
class TXc12Fonts;
}  // namespace sscore

namespace ssxls {

struct TDrawingRecord;

constexpr std::uint16_t kChartRecIdRoot = 0xFFFA;
constexpr std::uint16_t kChartRecIdBegin = 0x1033;
constexpr std::uint16_t kChartRecIdEnd = 0x1034;
constexpr std::uint16_t kChartRecIdFontX = 0x1026;
constexpr std::uint16_t kChartRecIdFbi = 0x1060;
constexpr std::uint16_t kChartRecIdGelFrame = 0x1066;
constexpr std::size_t kChartFbiSize = 10;
constexpr std::size_t kChartPieceSize = 8224;  // data bytes of one BIFF8 record

// How a write finds the file index of a workbook font.
struct TChartFontMap {
  const sscore::TXc12Fonts* Fonts = nullptr;
  // The file index of the font at a position of the list.
  std::function<std::uint16_t(std::size_t)> FileIndex;
};

class TChartRecord {
 public:
  TChartRecord(TChartRecord* parent, std::uint16_t id, std::vector<std::uint8_t> data);
  // A root: id 0xFFFA, no data.
  TChartRecord() : TChartRecord(nullptr, kChartRecIdRoot, {}) {}
  TChartRecord(const TChartRecord&) = delete;
  TChartRecord& operator=(const TChartRecord&) = delete;

  std::uint16_t Id() const { return FId; }
  const std::vector<std::uint8_t>& Data() const { return FData; }
  std::vector<std::uint8_t>& Data() { return FData; }
  TChartRecord* Parent() const { return FParent; }
  std::size_t Count() const { return FChildren.size(); }
  TChartRecord& GetItems(std::size_t index) const { return *FChildren.at(index); }
  // The workbook font a FONTX or FBI record refers to; null when its index named none.
  sscore::TXc12Font* Font() const { return FFont; }
  const TChartRecord& GetRoot() const;

  TChartRecord& Add(std::uint16_t id, std::vector<std::uint8_t> data);
  void Clear() { FChildren.clear(); }

  // Reads records[at..] as children of this record up to the substream's own EOF (taken too;
  // the EOF of a chart nested in it does not end it) or the END of this level; returns the
  // position after the last record taken. A font index that names no font of fonts (or no
  // fonts at all) keeps the record as read.
  std::size_t Read(const std::vector<TDrawingRecord>& records, std::size_t at,
                   sscore::TXc12Fonts* fonts);
  // The children as BIFF records; a record with children is followed by BEGIN, the children
  // and END.
  void Write(std::vector<TDrawingRecord>& out, const TChartFontMap& fonts) const;

 private:
  std::size_t ReadLevel(const std::vector<TDrawingRecord>& records, std::size_t at,
                        sscore::TXc12Fonts* fonts, int& open);
  void ResolveFont(sscore::TXc12Fonts* fonts);
  int Depth() const;

  TChartRecord* FParent;
  std::uint16_t FId;
  std::vector<std::uint8_t> FData;
  sscore::TXc12Font* FFont = nullptr;
  bool FBlock = false;       // a BEGIN followed the record
  bool FEndMissing = false;  // the substream ended before this record's END
  std::vector<std::unique_ptr<TChartRecord>> FChildren;
};

}  // namespace ssxls
