/*
 * Rewrites the drawing parts of a workbook package into a second package in memory and hands back
 * that package's entries and content types. RewriteDrawings finds the drawings, then walks the
 * relationships once from the root and once from the drawings, which separates parts only drawings
 * reach from parts the rest still needs. Each drawing is then parsed with the source package
 * current and saved with the output package current, one image store being switched between the
 * two. Replaces answers from the resulting sets which source parts must not be copied.
 */
#include "tools/sstool/PackageDrawings.h"

#include "spreadsheet/core/model/Xc12Graphics.h"
#include "spreadsheet/drawingml/xpgDrawingParts.h"
#include "spreadsheet/drawingml/xpgParseDrawing.h"
#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/XLSOPCXLSX5.h"
#include "spreadsheet/runtime/XLSZip5.h"

#include <algorithm>

namespace sstool {

namespace {

using ssruntime::TMemoryStream;
using ssruntime::TOPCItem;

// Folds ASCII letters only, so UTF-8 bytes pass unchanged whatever the locale. The name sets in
// this code are keyed by the result.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return text;
}

// A dot in a directory does not count: "xl/media/image1.png" gives "png", "xl/a.b/image" gives
// nothing. The view points into the caller's string, which must outlive it.
std::string_view Extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) return {};
  return name.substr(dot + 1);
}

// Every internal part below part (lower-case names), not going into the parts stop takes.
void Reach(TOPCItem& part, int depth, std::set<std::string>& reached,
           const std::function<bool(const TOPCItem&)>& stop) {
  if (depth >= ssruntime::kOPCMaxDepth) return;
  for (int index = 0; index < part.Count(); ++index) {
    TOPCItem& relationship = part.GetItems(index);
    // Skipped before the insert below, so a part that stop takes is not recorded as reached
    // either.
    if (relationship.IsExternal() || (stop && stop(relationship))) continue;
    TOPCItem& target = relationship.Part();
    // The insert is also the visited test: it ends cycles and walks a shared part once.
    if (!reached.insert(Lower(target.GetFullName())).second) continue;
    Reach(target, depth + 1, reached, stop);
  }
}

// The drawing parts of the package, each once, in the order the relationship tree meets them.
void FindDrawings(TOPCItem& part, int depth, std::set<std::string>& seen,
                  std::vector<TOPCItem*>& drawings) {
  if (depth >= ssruntime::kOPCMaxDepth) return;
  for (int index = 0; index < part.Count(); ++index) {
    TOPCItem& relationship = part.GetItems(index);
    if (relationship.IsExternal()) continue;
    TOPCItem& target = relationship.Part();
    if (!seen.insert(Lower(target.GetFullName())).second) continue;
    // A drawing is recorded but not entered; what lies below it is collected later by Reach.
    if (relationship.RelType() == ssruntime::kRelDrawing)
      drawings.push_back(&target);
    else
      FindDrawings(target, depth + 1, seen, drawings);
  }
}

// Looks at overrides only, whose keys carry a leading slash; a part typed by its extension gives
// an empty string.
std::string ContentTypeOf(ssruntime::TOPCContainer& package, const std::string& name) {
  const int found = package.ContentTypes().FindOverride("/" + name);
  return found >= 0 ? package.ContentTypes().GetItems(found).ContentType() : std::string();
}

}  // namespace

bool TPackageDrawings::Replaces(const std::string& name) const {
  const std::string lower = Lower(name);
  if (Dropped.count(lower) > 0 || Drawings.count(lower) > 0) return true;
  // "dir/_rels/NAME.rels" of such a part.
  const std::size_t rels = lower.rfind("_rels/");
  if (rels != std::string::npos && lower.ends_with(".rels") &&
      (rels == 0 || lower[rels - 1] == '/')) {
    // For "xl/drawings/_rels/drawing1.xml.rels" rels is 12 and the size 35, so 12 characters are
    // taken after "_rels/" and the source is "xl/drawings/drawing1.xml". The 11 is "_rels/" plus
    // ".rels"; the two cannot overlap, since ".rels" has no slash, so the subtraction stays at
    // zero or above.
    const std::string source =
        lower.substr(0, rels) + lower.substr(rels + 6, lower.size() - rels - 11);
    if (Dropped.count(source) > 0 || Drawings.count(source) > 0) return true;
  }
  return std::any_of(Parts.begin(), Parts.end(),
                     [&](const auto& part) { return Lower(part.first) == lower; });
}

TPackageDrawings RewriteDrawings(
    const std::string& fileName,
    const std::function<ssruntime::TXpgPErrors::TErrorEvent(const std::string&)>& report) {
  TPackageDrawings result;
  TMemoryStream file;
  file.LoadFromFile(fileName);
  ssruntime::TOPC_XLSX in;
  try {
    in.Open(file, false);
  } catch (const ssruntime::ESpreadsheet&) {
    return result;  // no workbook package: its parts are rewritten one by one
  }
  std::vector<TOPCItem*> drawings;
  std::set<std::string> seen;
  FindDrawings(in.Root(), 0, seen, drawings);
  if (drawings.empty()) return result;

  // What only drawings reach is theirs to write.
  std::set<std::string> drawingNames;
  for (TOPCItem* drawing : drawings) drawingNames.insert(Lower(drawing->GetFullName()));
  result.Drawings = drawingNames;
  // Asks for Part(), which is fine here because Reach has already passed over external
  // relationships.
  const auto isDrawing = [&](const TOPCItem& relationship) {
    return drawingNames.count(Lower(relationship.Part().GetFullName())) > 0;
  };
  std::set<std::string> elsewhere;
  Reach(in.Root(), 0, elsewhere, isDrawing);
  std::set<std::string> fromDrawings;
  for (TOPCItem* drawing : drawings) Reach(*drawing, 0, fromDrawings, isDrawing);
  // A picture that both a drawing and some other part relate to is in elsewhere, so it stays out
  // of Dropped and the source copy is kept.
  for (const std::string& name : fromDrawings)
    if (elsewhere.count(name) == 0 && drawingNames.count(name) == 0) result.Dropped.insert(name);

  TMemoryStream written;
  ssruntime::TOPC_XLSX out;
  out.OpenWrite(written, false);
  sscore::TXc12GraphicManager images(nullptr);
  for (TOPCItem* drawing : drawings) {
    const std::string name = drawing->GetFullName();
    if (!in.HasPart(name)) continue;
    // Reading: the drawing is the package's current one; its pictures are in the store before
    // it is parsed, its charts are loaded as their frames are read.
    in.SetCurrentDrawing(drawing);
    images.SetPackage(&in);
    std::vector<std::string> ids;
    in.GetImageIds(ids);
    for (const std::string& id : ids) {
      const TOPCItem* relationship = drawing->FindById(id);
      if (relationship == nullptr || relationship->IsExternal()) continue;
      const std::string image = relationship->Part().GetFullName();
      // Left out of the store, such a picture is not found by FindByRelId below, and so counts as
      // one the store does not hold.
      if (sscore::TXc12GraphicImages::TypeFromExtension(Extension(image)) == sscore::xgtUnknown ||
          !in.HasPart(image))
        continue;  // carried with the drawing under its id
      std::string target;
      // Stored under the drawing's name as well as the id, because relationship ids are unique
      // only within one part: two drawings may both have an rId1.
      images.GetImages().AddFromPackage(*in.ReadImage(id, target), Extension(image), id, name,
                                        image);
    }
    drawingml::xpgParseDrawing::TXPGDocXLSXDrawing doc;
    doc.SetImages(&images);
    doc.SetDrawingPartName(name);
    doc.Errors().SetOnError(report(name));
    doc.LoadFromStream(*in.GetItemStream(*drawing));
    drawingml::TXPGCarriedParts carried;
    // Tells which relationships the document or the store already holds. It has to come after
    // LoadFromStream, since charts are loaded while their frames are read and ReadFlag would not
    // be set earlier.
    carried.Read(in, *drawing, [&](const TOPCItem& relationship) {
      if (relationship.RelType() == ssruntime::kRelImage)
        return images.GetImages().FindByRelId(name, relationship.GetRId()) != nullptr;
      return relationship.RelType() == ssruntime::kRelChart && relationship.Part().ReadFlag();
    });
    in.SetCurrentDrawing(nullptr);

    // Writing: the drawing under its own name, whatever it relates to anew.
    TOPCItem& item =
        out.CreateItem(out.Root(), ssruntime::kRelDrawing, ContentTypeOf(in, name), "/" + name);
    out.SetCurrentDrawing(&item);
    // From here the store works against the output package, so this must precede the save.
    images.SetPackage(&out);
    std::string prefix = item.Name();
    // A name "drawing1.xml" gives the prefix "drawing1_"; a name without a dot is used whole.
    prefix = prefix.substr(0, prefix.rfind('.')) + "_";
    carried.Write(out, item, prefix);
    TMemoryStream part;
    doc.SaveToStream(part);
    // The save leaves the stream at its end; WriteItem needs it from the start.
    part.SetPosition(0);
    out.WriteItem(item, part);
    out.CloseItem(item);
    out.SetCurrentDrawing(nullptr);
    images.SetPackage(nullptr);
  }
  // A zip's central directory comes last, so the package must be closed before it is read back.
  out.Close();

  // The written package's parts and content types, but not its own root.
  written.SetPosition(0);
  ssruntime::TXLSZipArchive archive;
  archive.OpenRead(written);
  for (int index = 0; index < archive.Count(); ++index) {
    auto& entry = archive.GetItems(index);
    const std::string name = entry.GetName();
    // The caller's package keeps its own root relationships and content types; the types needed
    // are returned separately below.
    if (name == "[Content_Types].xml" || name == "_rels/.rels" || entry.IsDirectory()) continue;
    auto data = std::make_unique<TMemoryStream>();
    entry.ExtractToStream(*data);
    result.Parts.emplace_back(name, std::move(data));
  }
  for (int index = 0; index < out.ContentTypes().Count(); ++index) {
    const ssruntime::TOPC_ContentType& type = out.ContentTypes().GetItems(index);
    // The key is an extension for a default and a part name for an override, where "/xl/a.xml"
    // becomes "xl/a.xml".
    if (type.IsDefault())
      result.Defaults.emplace_back(type.Key(), type.ContentType());
    else
      result.Overrides.emplace_back(type.Key().substr(type.Key().starts_with("/") ? 1 : 0),
                                    type.ContentType());
  }
  // A written part never takes the name of a part that is copied.
  std::vector<std::pair<std::string, std::unique_ptr<TMemoryStream>>> parts;
  // Replaces also answers true for any name in Parts, so with the list in place the test below
  // could never fail. It is swapped out for the check and back afterwards.
  parts.swap(result.Parts);
  for (const auto& [name, data] : parts)
    if (in.HasPart(name) && !result.Replaces(name))
      throw ssruntime::ESpreadsheet("The drawings' part \"" + name +
                                    "\" would take the name of a part the package keeps");
  parts.swap(result.Parts);
  in.Close();
  return result;
}

}  // namespace sstool
