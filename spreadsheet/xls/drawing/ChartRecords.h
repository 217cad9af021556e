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
class TEscherDrawing;
class TEscherGroup;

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

// What a chart's record tree belongs to: the shapes drawn inside the chart become a drawing
// of the chart it belongs to (an embedded chart's companion or a chart sheet).
enum class TChartOwner : std::uint8_t { None, Companion, ChartSheet };

class TChartRecord {
 public:
  TChartRecord(TChartRecord* parent, std::uint16_t id, std::vector<std::uint8_t> data);
  // A root: id 0xFFFA, no data.
  explicit TChartRecord(TChartOwner owner = TChartOwner::None);
  TChartOwner Owner() const { return GetRoot().FOwner; }
  ~TChartRecord();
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
  // The drawing an MSODRAWING record of the tree stands for; null for any other record.
  TEscherDrawing* Drawing() const { return FDrawing.get(); }
  // The drawings of the tree, and those of the charts inside them, in record order.
  void Drawings(std::vector<TEscherDrawing*>& out) const;

  TChartRecord& Add(std::uint16_t id, std::vector<std::uint8_t> data);
  // A new child placed before the child at index (index = Count appends).
  TChartRecord& Insert(std::size_t index, std::uint16_t id, std::vector<std::uint8_t> data);
  // Removes the child at index; what pointed at it or its children is left dangling.
  void Delete(std::size_t index);
  // The position of a child; Count() when it is none of this record's children.
  std::size_t IndexOf(const TChartRecord& child) const;
  void Clear() {
    FChildren.clear();
    ++FGeneration;
  }
  // Changes each time the children are emptied or read again, so that views bound to them
  // can tell that their records have gone.
  std::uint64_t Generation() const { return FGeneration; }
  // True when the substream ended inside a block of this record or one below it (an END
  // missing): records added after that block would be written after the chart's EOF.
  bool EndsInsideABlock() const;

  // Reads records[at..] as children of this record up to the substream's own EOF (taken too;
  // the EOF of a chart nested in it does not end it) or the END of this level; returns the
  // position after the last record taken. A font index that names no font of fonts (or no
  // fonts at all) keeps the record as read. With a drawing group, the shapes inside the chart
  // are read into a drawing of that group; without one, or when they do not read as a drawing,
  // their records stay in the tree as read. A tree that belongs to no chart takes no drawing:
  // "Chart record parent is not of excpected type".
  std::size_t Read(const std::vector<TDrawingRecord>& records, std::size_t at,
                   sscore::TXc12Fonts* fonts, TEscherGroup* group = nullptr);
  // The children as BIFF records; a record with children is followed by BEGIN, the children
  // and END.
  void Write(std::vector<TDrawingRecord>& out, const TChartFontMap& fonts) const;

 private:
  std::size_t ReadLevel(const std::vector<TDrawingRecord>& records, std::size_t at,
                        sscore::TXc12Fonts* fonts, TEscherGroup* group, int& open);
  // The drawing starting at records[at]; the number of records it took, 0 when none.
  std::size_t ReadDrawing(const std::vector<TDrawingRecord>& records, std::size_t at,
                          sscore::TXc12Fonts* fonts, TEscherGroup& group);
  void ResolveFont(sscore::TXc12Fonts* fonts);
  int Depth() const;

  TChartRecord* FParent;
  TChartOwner FOwner = TChartOwner::None;  // of a root
  std::uint16_t FId;
  std::vector<std::uint8_t> FData;
  sscore::TXc12Font* FFont = nullptr;
  bool FBlock = false;       // a BEGIN followed the record
  bool FEndMissing = false;  // the substream ended before this record's END
  std::uint64_t FGeneration = 0;
  std::unique_ptr<TEscherDrawing> FDrawing;
  std::vector<std::unique_ptr<TChartRecord>> FChildren;
};

}  // namespace ssxls
