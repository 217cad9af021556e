// What a drawing or chart part brings along from its package: the parts its own classes do not
// model (a chart's user shapes, embedded workbook, header pictures and picture fills, a
// diagram's parts, hyperlink targets), and the chart a graphic frame shows with its style and
// colour parts. All of it is read while the drawing is read and written as new parts under the
// new drawing or chart part while the drawing is written.
#pragma once

#include "spreadsheet/drawingml/chart/xpgParseChart.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSOPCXLSX5.h"
#include "spreadsheet/runtime/xpgPImages.h"
#include "spreadsheet/runtime/xpgPSimpleDOM.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace drawingml {

// The relationships of one part, each with its target: the bytes and content type of an
// internal part together with that part's own relationships, the address of an external one.
// Written back under the ids they were read with, so the part's content needs no change.
class TXPGCarriedParts {
 public:
  // Which relationships the caller handles itself.
  using TSkip = std::function<bool(const ssruntime::TOPCItem& relationship)>;

  // Reads the relationships of part (the item holding it) that skip does not take, and every
  // part below them; each part read is flagged read in the package.
  void Read(ssruntime::TOPCContainer& package, ssruntime::TOPCItem& part, const TSkip& skip);
  // Creates them under parent, each under the id it was read with. Internal parts keep their
  // folder and get prefix before their name; a part reached twice is written once.
  void Write(ssruntime::TOPCContainer& package, ssruntime::TOPCItem& parent,
             std::string_view prefix) const;
  bool Empty() const { return FItems.empty(); }
  void Clear() { FItems.clear(); }

 private:
  struct TItem {
    std::string RelType;
    std::string RelId;
    std::string Target;       // as read (internal: relative to the part that held it)
    std::string FullName;     // internal: the part's name in the package read
    std::string ContentType;  // internal: its override, else its extension's default
    bool External = false;
    bool Missing = false;  // internal, to a part the package does not hold
    std::shared_ptr<ssruntime::TMemoryStream> Data;  // null for a part reached again
    std::vector<TItem> Children;
  };
  struct TWriteState {
    std::map<std::string, std::string> Names;  // full name read -> full name written
    std::set<std::string> Written;
  };

  static void ReadItems(ssruntime::TOPCContainer& package, ssruntime::TOPCItem& part,
                        const TSkip& skip, std::set<std::string>& seen, int depth,
                        std::vector<TItem>& items);
  static void WriteItems(ssruntime::TOPCContainer& package, ssruntime::TOPCItem& parent,
                         std::string_view prefix, const std::vector<TItem>& items,
                         TWriteState& state);

  std::vector<TItem> FItems;
};

// The target that leads from a part in folder dir to the part fullName (both package names
// without a leading '/'): "../media/image1.png" from "xl/drawings".
std::string RelativeTarget(std::string_view dir, std::string_view fullName);

// Picture fills of a chart keep their relationship ids: the chart's image relationships are
// carried with it, under the same ids.
class TXPGKeptImageIds : public ssruntime::TXPGImageStore {
 public:
  int FindImage(std::string_view drawingPartName, std::string_view imageRId) const override;
  std::string SaveImage(int image) override;
  ssruntime::TOPC_XLSX* Package() const override { return nullptr; }

 private:
  mutable std::vector<std::string> FIds;
};

// The chart of a graphic frame: the chart part's document, its chart-style and colour-style
// parts (kept whole as XML trees) and its other relationships. A chart whose document nobody
// changed is written back as the bytes read: element order, values at their defaults, hex
// digits, alternate content and elements the classes do not know come back as they were.
class TXPGChartPart {
 public:
  // report gets every message of the chart part's reading; the content each names is kept
  // with the bytes read.
  explicit TXPGChartPart(std::function<void(const std::string&)> report);
  TXPGChartPart(const TXPGChartPart&) = delete;
  TXPGChartPart& operator=(const TXPGChartPart&) = delete;

  // Loads the chart the package's current drawing relates by relId ("Can not find Chart in
  // OPC" when it has none).
  void Load(ssruntime::TOPC_XLSX& package, std::string_view relId);
  // Writes the chart as the next chart part under the package's current drawing, with its
  // style, colour and carried parts; returns the new relationship id. A chart changed since it
  // was read is written from its document; when the reading met an element the classes do not
  // know, that would lose it: "The workbook holds content that can not be written back yet:
  // "PART: element 'NAME'"" is raised instead.
  std::string Save(ssruntime::TOPC_XLSX& package);

  xpgParseChart::TXPGDocXLSXChart& Document() { return FDocument; }
  const std::string& RelId() const { return FRelId; }
  ssruntime::TXpgSimpleDOM* StyleDOM() const { return FStyle.get(); }
  ssruntime::TXpgSimpleDOM* ColorsDOM() const { return FColors.get(); }
  const TXPGCarriedParts& Carried() const { return FCarried; }

 private:
  TXPGKeptImageIds FImages;
  xpgParseChart::TXPGDocXLSXChart FDocument;
  std::unique_ptr<ssruntime::TXpgSimpleDOM> FStyle;
  std::unique_ptr<ssruntime::TXpgSimpleDOM> FColors;
  TXPGCarriedParts FCarried;
  std::string FRelId;                               // the id it was read under
  std::string FPartName;                            // the chart part read
  std::unique_ptr<ssruntime::TMemoryStream> FRead;  // the part's bytes as read
  std::string FAsRead;                              // the document written right after the read
  std::string FUnknown;  // the first element the classes did not know, empty for none
};

}  // namespace drawingml
