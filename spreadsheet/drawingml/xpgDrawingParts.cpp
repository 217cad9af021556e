/*
 * Carries the relationships of a part from the package read to the package written, and loads and
 * saves the chart of a graphic frame. Reading follows relationships depth first into a tree of
 * items that owns the bytes; writing walks that tree in the same order, picks new part names and
 * reuses the relationship ids read. The chart class puts its style and colour parts in XML trees
 * and leaves its other relationships to the carried parts. It also keeps the chart's bytes and a
 * snapshot of its document, and on saving compares the document with that snapshot to choose
 * between the bytes and fresh output.
 */
#include "spreadsheet/drawingml/xpgDrawingParts.h"

#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/xpgPXML.h"

#include <utility>

namespace drawingml {

using ssruntime::TMemoryStream;
using ssruntime::TOPCContainer;
using ssruntime::TOPCItem;

namespace {

// Empty pieces are dropped, so "/xl//media/" gives "xl" and "media". The views point into the
// caller's text, which must outlive them.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> pieces;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view piece = path.substr(0, slash);
    if (!piece.empty()) pieces.push_back(piece);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return pieces;
}

// The content type the package read gives the part: its override, else its extension's
// default; empty when neither.
std::string ContentTypeOf(TOPCContainer& package, const std::string& fullName) {
  ssruntime::TOPC_ContentTypes& types = package.ContentTypes();
  // Overrides are looked up with a leading '/', which the full names used here do not have.
  int found = types.FindOverride("/" + fullName);
  if (found >= 0) return types.GetItems(found).ContentType();
  const std::size_t dot = fullName.rfind('.');
  // A dot followed by a '/' belongs to a folder, so "a.b/c" has no extension.
  if (dot == std::string::npos || fullName.find('/', dot) != std::string::npos) return {};
  found = types.FindDefault(std::string_view(fullName).substr(dot + 1));
  return found >= 0 ? types.GetItems(found).ContentType() : std::string();
}

// "xl/media/image1.png" with prefix "chart2_" -> "xl/media/chart2_image1.png". A prefix an
// earlier write gave ("chart1_image1.png") is replaced, so that names do not grow with every
// save.
std::string Prefixed(std::string_view fullName, std::string_view prefix) {
  const std::size_t slash = fullName.rfind('/');
  const std::size_t at = slash == std::string_view::npos ? 0 : slash + 1;
  std::string_view name = fullName.substr(at);
  for (const std::string_view earlier : {std::string_view("chart"), std::string_view("drawing")}) {
    if (!name.starts_with(earlier)) continue;
    std::size_t end = earlier.size();
    while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
    // Needs at least one digit, the underscore and something after it: "chart_a.png" and "chart1_"
    // stay whole. One prefix at most is taken off, so "chart1_drawing2_a.png" keeps
    // "drawing2_a.png".
    if (end > earlier.size() && end + 1 < name.size() && name[end] == '_') {
      name.remove_prefix(end + 1);
      break;
    }
  }
  return std::string(fullName.substr(0, at)) + std::string(prefix) + std::string(name);
}

void CloseIfOpen(TOPCContainer& package, TOPCItem& item) {
  if (item.State() != ssruntime::kOPCStateClosed) package.CloseItem(item);
}

}  // namespace

// Climbs out of the folders not shared, then descends to the part. A part in dir itself needs no
// climb: "xl/charts" to "xl/charts/a.xml" shares two pieces and gives "a.xml".
std::string RelativeTarget(std::string_view dir, std::string_view fullName) {
  const std::vector<std::string_view> from = SplitPath(dir);
  const std::vector<std::string_view> to = SplitPath(fullName);
  std::size_t common = 0;
  // The last piece of the target is its name, never a folder in common.
  while (common < from.size() && common + 1 < to.size() && from[common] == to[common]) ++common;
  std::string target;
  for (std::size_t i = common; i < from.size(); ++i) target += "../";
  for (std::size_t i = common; i < to.size(); ++i) {
    if (i > common) target += '/';
    target += to[i];
  }
  return target;
}

// --- Carried parts ----------------------------------------------------------------------------

void TXPGCarriedParts::Read(TOPCContainer& package, TOPCItem& part, const TSkip& skip) {
  FItems.clear();
  // The starting part counts as seen, so a relationship leading back to it is recorded without
  // bytes and the walk ends there.
  std::set<std::string> seen{part.Part().GetFullName()};
  ReadItems(package, part.Part(), skip, seen, 0, FItems);
}

void TXPGCarriedParts::ReadItems(TOPCContainer& package, TOPCItem& part, const TSkip& skip,
                                 std::set<std::string>& seen, int depth,
                                 std::vector<TItem>& items) {
  // Cycles already end through seen; this bounds the recursion for a long chain of different
  // parts.
  if (depth >= ssruntime::kOPCMaxDepth)
    throw ssruntime::ESpreadsheet("OPC relationships nest deeper than " +
                                  std::to_string(ssruntime::kOPCMaxDepth) + " levels");
  for (int index = 0; index < part.Count(); ++index) {
    TOPCItem& relationship = part.GetItems(index);
    // The recursive call passes no skip, so the caller's choice covers the top part's own
    // relationships and not those further down.
    if (skip && skip(relationship)) continue;
    TItem item;
    item.RelType = relationship.RelType();
    item.RelId = relationship.GetRId();
    item.Target = relationship.GetTarget();
    item.External = relationship.IsExternal();
    if (!item.External) {
      TOPCItem& target = relationship.Part();
      item.FullName = target.GetFullName();
      // A relationship to a part the package lacks is carried as it was read: the content may
      // name it by its id.
      item.Missing = !package.HasPart(item.FullName);
      // The name is marked before descending, so a part that leads back to itself is not entered
      // again. Later items for the same part keep null Data and no Children.
      if (!item.Missing && seen.insert(item.FullName).second) {
        item.ContentType = ContentTypeOf(package, item.FullName);
        auto data = std::make_shared<TMemoryStream>();
        data->CopyFrom(*package.OpenItemStream(target), 0);
        item.Data = std::move(data);
        ReadItems(package, target, nullptr, seen, depth + 1, item.Children);
      }
    }
    items.push_back(std::move(item));
  }
}

void TXPGCarriedParts::Write(TOPCContainer& package, TOPCItem& parent,
                             std::string_view prefix) const {
  // The state lives for one call, so names chosen in one save do not affect the next.
  TWriteState state;
  WriteItems(package, parent, prefix, FItems, state);
}

void TXPGCarriedParts::WriteItems(TOPCContainer& package, TOPCItem& parent, std::string_view prefix,
                                  const std::vector<TItem>& items, TWriteState& state) {
  for (const TItem& item : items) {
    if (item.External) {
      package.CreateExternalItemWithId(parent, item.RelType, item.Target, item.RelId);
      continue;
    }
    if (item.Missing) {
      package.CreateLinkWithId(parent, item.RelType, item.Target, item.RelId);
      continue;
    }
    // Items for the same part share one new name, so their relationships still meet at a single
    // part.
    auto named = state.Names.find(item.FullName);
    if (named == state.Names.end()) {
      // A clash is resolved from the name read, not from the last attempt: with "chart2_",
      // image1.png becomes chart2_image1.png, then chart2_2_image1.png, then chart2_3_image1.png.
      std::string name = Prefixed(item.FullName, prefix);
      // Never a name the package being written already holds.
      for (int number = 2; package.HasPart(name) || state.Written.count(name) > 0; ++number)
        name = Prefixed(item.FullName, std::string(prefix) + std::to_string(number) + "_");
      named = state.Names.emplace(item.FullName, name).first;
    }
    // The relationship is created even for a part already written; the target is relative to the
    // folder of the new parent.
    TOPCItem& written =
        package.CreateItemWithId(parent, item.RelType, item.ContentType,
                                 RelativeTarget(parent.GetFullDir(), named->second), item.RelId);
    if (item.Data != nullptr && state.Written.insert(named->second).second) {
      // Rewound because an earlier save may have left the shared stream at its end.
      item.Data->SetPosition(0);
      package.WriteItem(written, *item.Data);
      WriteItems(package, written, prefix, item.Children, state);
    }
    CloseIfOpen(package, written);
  }
}

// --- Kept image ids ---------------------------------------------------------------------------

int TXPGKeptImageIds::FindImage(std::string_view drawingPartName, std::string_view imageRId) const {
  (void)drawingPartName;
  // Every call adds an entry, even for an id seen before: "rId3" asked for twice gives 0 and then
  // 1, and both lead back to "rId3".
  FIds.emplace_back(imageRId);
  return static_cast<int>(FIds.size()) - 1;
}

std::string TXPGKeptImageIds::SaveImage(int image) {
  // An index FindImage did not give raises std::out_of_range; a negative one does too, as it turns
  // into a huge unsigned value.
  return FIds.at(static_cast<std::size_t>(image));
}

// --- Chart of a graphic frame -----------------------------------------------------------------

TXPGChartPart::TXPGChartPart(std::function<void(const std::string&)> report) {
  FDocument.SetImages(&FImages);
  // The handler captures this, so the object must stay where it is; copying is deleted.
  FDocument.Errors().SetOnError([this, report = std::move(report)](ssruntime::TXpgPErrors& errors) {
    const std::string& message = errors.LastMessage();
    // "Row N: Unknown Element "NAME"": the element's name.
    constexpr std::string_view kMarker = "Unknown Element \"";
    const std::size_t at = message.find(kMarker);
    // Only the first unknown element is remembered, enough for Save to refuse and name it. Every
    // message still goes on to report.
    if (FUnknown.empty() && at != std::string::npos) {
      const std::size_t start = at + kMarker.size();
      FUnknown = message.substr(start, message.find('"', start) - start);
    }
    if (report) report(message);
  });
}

namespace {

// The document as its classes write it, in one form whatever form the package is written in.
std::string Written(xpgParseChart::TXPGDocXLSXChart& document) {
  // The snapshot from loading and the text at saving must be comparable: if the form varied, an
  // untouched chart could look changed.
  ssruntime::TXpgStrictForm transitional(false);
  TMemoryStream stream;
  document.SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()),
                     static_cast<std::size_t>(stream.Size()));
}

}  // namespace

void TXPGChartPart::Load(ssruntime::TOPC_XLSX& package, std::string_view relId) {
  FRelId = std::string(relId);
  TOPCItem& chart = package.OpenChartItem(relId);
  FDocument.SetDrawingPartName(chart.GetFullName());
  // A style or colour part the package lacks is not read: its relationship is carried as it was.
  const auto styled = [&package](const TOPCItem& relationship) {
    return (relationship.RelType() == ssruntime::kRelChartStyle ||
            relationship.RelType() == ssruntime::kRelChartColorStyle) &&
           !relationship.IsExternal() && package.HasPart(relationship.Part().GetFullName());
  };
  for (int index = 0; index < chart.Count(); ++index) {
    TOPCItem& relationship = chart.GetItems(index);
    // What passes is a style or a colour part, so the else below means colours. The same test is
    // the skip for the carried parts, so no relationship is taken twice.
    if (!styled(relationship)) continue;
    if (relationship.RelType() == ssruntime::kRelChartStyle) {
      FStyle = std::make_unique<ssruntime::TXpgSimpleDOM>();
      FStyle->Parse(*package.ReadChartStyle(chart, relationship.GetRId()));
    } else {
      FColors = std::make_unique<ssruntime::TXpgSimpleDOM>();
      FColors->Parse(*package.ReadChartColors(chart, relationship.GetRId()));
    }
  }
  FCarried.Read(package, chart, styled);
  chart.Close();
  FPartName = chart.GetFullName();
  FRead = std::make_unique<TMemoryStream>();
  FRead->CopyFrom(*package.ReadChart(relId), 0);
  FRead->SetPosition(0);
  FDocument.LoadFromStream(*FRead);
  // Taken right after parsing and compared with later output of the same classes, not with the
  // bytes read, which may spell the same content differently.
  FAsRead = Written(FDocument);
}

std::string TXPGChartPart::Save(ssruntime::TOPC_XLSX& package) {
  TMemoryStream stream;
  // A chart that was never loaded has no bytes and is written from its document.
  const bool asRead = FRead != nullptr && Written(FDocument) == FAsRead;
  if (asRead) {
    FRead->SetPosition(0);
  } else {
    // Raised before the chart part is created, so a refused save adds no part to the package.
    // Unknown elements do not matter while the bytes read are reused.
    if (FRead != nullptr && !FUnknown.empty())
      throw ssruntime::ESpreadsheet(
          "The workbook holds content that can not be written back yet: \"" + FPartName +
          ": element '" + FUnknown + "'\"");
    FDocument.SaveToStream(stream);
    stream.SetPosition(0);
  }
  TOPCItem& chart = package.CreateChart();
  package.WriteItem(chart, asRead ? *FRead : stream);
  CloseIfOpen(package, chart);
  // The carried parts first: the chart refers to them by the ids they had.
  std::string prefix = chart.Name();
  // "chart2.xml" gives the prefix "chart2_".
  prefix = prefix.substr(0, prefix.rfind('.')) + "_";
  FCarried.Write(package, chart, prefix);
  for (auto [dom, create] : {std::pair{FStyle.get(), &ssruntime::TOPC_XLSX::CreateChartStyle},
                             std::pair{FColors.get(), &ssruntime::TOPC_XLSX::CreateChartColors}}) {
    // A chart read without a style or colour part gets none.
    if (dom == nullptr) continue;
    TMemoryStream part;
    dom->SaveToStream(part);
    part.SetPosition(0);
    TOPCItem& item = (package.*create)(chart);
    package.WriteItem(item, part);
    CloseIfOpen(package, item);
  }
  // The caller puts this id in the drawing's chart reference.
  return chart.GetRId();
}

}  // namespace drawingml
