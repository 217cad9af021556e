// The autofilter of an xls sheet: the FILTERMODE, AUTOFILTERINFO and AUTOFILTER records.
// Position n of the list is the filter of column n of the filter range; columns without a
// criterion hold no filter. The drop-down objects and the _FilterDatabase name stay where they
// are kept (the sheet's drawing and the workbook's names).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ssxls {

struct TBIFFRecord;

constexpr std::uint16_t kRecIdFILTERMODE = 0x009B;
constexpr std::uint16_t kRecIdAUTOFILTERINFO = 0x009D;
constexpr std::uint16_t kRecIdAUTOFILTER = 0x009E;

class TRecordBody;

struct TAutoFilterCondition {
  enum : std::uint8_t { kNone, kNumber, kText, kBoolean, kError, kAllBlanks, kAllNonBlanks };

  // The 10-byte condition at `at`; a text condition reads its text at textAt and returns the
  // bytes it took there (0 for any other kind).
  std::size_t ReadDoper(TRecordBody& body, std::size_t at, std::size_t textAt);
  void WriteDoper(std::vector<std::uint8_t>& data) const;
  void WriteText(std::vector<std::uint8_t>& data) const;

  std::uint8_t Operator = 0;
  std::string Text;
  std::uint8_t Kind = kNone;
  std::uint8_t Value = 0;
  double Number = 0;
};

struct TAutoFilter {
  std::uint16_t Column = 0;
  std::uint16_t Options = 0;
  TAutoFilterCondition Conditions[2];
};

class TAutoFilters {
 public:
  static constexpr int kMaxColumn = 255;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Null where the column has no filter.
  TAutoFilter* GetItems(int index) const {
    return FItems.at(static_cast<std::size_t>(index)).get();
  }
  void Clear();
  // The filter columns an AUTOFILTERINFO announced; -1 when none was read.
  int InfoCount() const { return FInfoCount; }

  void LoadAutoFilterInfo(std::span<const std::uint8_t> body);
  // One AUTOFILTER, placed at its column.
  void LoadAutoFilter(std::span<const std::uint8_t> body);
  // AUTOFILTERINFO whenever one was read or filters exist, FILTERMODE before it only when
  // filters exist, then one AUTOFILTER per filter, numbered by its position.
  void SaveToRecords(std::vector<TBIFFRecord>& records) const;

 private:
  std::vector<std::unique_ptr<TAutoFilter>> FItems;
  int FInfoCount = -1;
};

}  // namespace ssxls
