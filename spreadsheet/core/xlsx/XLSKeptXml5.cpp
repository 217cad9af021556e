/*
 * Turns elements the model has no types for into XML text when a part is read, and parses that
 * text back into an element when it is written. KeepElement does the work for KeepExtensions and
 * KeepHeld, and RestoreElement is its reverse. Relationship ids inside the text are found by plain
 * text search, so that they can be reported to the file data and later exchanged for new ones. The
 * namespace declarations of the document element travel apart from this, as name="value" strings.
 */
#include "spreadsheet/core/xlsx/XLSKeptXml_p.h"

#include "spreadsheet/core/model/Xc12FileData5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/xpgPFragment.h"
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"

#include <algorithm>
#include <string>

namespace sscore {

namespace xlsx = spreadsheetml::xpgParserXLSX;

namespace {

// The name of a kept declaration (name="value").
std::string_view DeclarationName(std::string_view item) {
  return item.substr(0, item.find('='));
}

bool WrittenByTheWriter(std::string_view name) {
  return name == "xmlns" || name == "xmlns:r";
}

}  // namespace

void KeepElement(const ssruntime::TXPGBase& element, std::string_view className,
                 TXc12KeptXml& kept) {
  // Cleared before the checks, so an early return leaves kept empty and not with the text of an
  // earlier element.
  kept.Clear();
  if (!element.Available()) return;
  const ssruntime::TXPGClassInfo* info = xlsx::UnitInfo().FindClass(className);
  if (info == nullptr) return;
  // Writing recounts the assigned bits; the element gets back those the read left.
  auto& source = const_cast<ssruntime::TXPGBase&>(element);
  const std::uint8_t bits = source.AssignedBits();
  ssruntime::TMemoryStream stream;
  ssruntime::XpgWriteFragment(stream, source, *info, ssruntime::TXPGFragment{"k", {}});
  source.SetAssignedBits(bits);
  kept.SetXml(stream.ToString());
}

void KeepHeld(const ssruntime::TXPGBase* holder, TXc12KeptXml& kept) {
  kept.Clear();
  if (holder == nullptr) return;
  // The holder is made by its element's hook, not by the reader: marked read, as KeepElement
  // takes only what was.
  auto& source = const_cast<ssruntime::TXPGBase&>(*holder);
  if (source.CheckAssigned() == 0) return;
  // KeepElement puts back the bits it finds on entry, so the flag added here stays set on the
  // holder.
  source.SetAssignedBits(source.AssignedBits() | ssruntime::kXpgAvailable);
  KeepElement(source, "CT_Extension", kept);
}

namespace {

// Where each relationship id kept XML names stands, as (offset, length), in the order met.
std::vector<std::pair<std::size_t, std::size_t>> RelationshipIdPlaces(const std::string& xml) {
  std::vector<std::pair<std::size_t, std::size_t>> places;
  // The leading space makes the whole attribute name match: xr:id is not taken for r:id. The
  // places come out grouped by attribute name, not by position in the text.
  for (const std::string_view name : {" r:id=\"", " r:embed=\"", " r:link=\"", " r:pict=\""}) {
    for (std::size_t at = xml.find(name); at != std::string::npos; at = xml.find(name, at + 1)) {
      const std::size_t first = at + name.size();
      const std::size_t end = xml.find('"', first);
      if (end == std::string::npos) break;
      if (end > first) places.emplace_back(first, end - first);
    }
  }
  return places;
}

}  // namespace

std::vector<std::string> KeptRelationshipIds(const TXc12KeptXml& kept) {
  std::vector<std::string> ids;
  for (const auto& [at, length] : RelationshipIdPlaces(kept.Xml())) {
    std::string id = kept.Xml().substr(at, length);
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(std::move(id));
  }
  return ids;
}

void NameKeptRelationships(TXc12FileData& data, std::string_view sheetRelId,
                           const TXc12KeptXml& kept) {
  for (const std::string& id : KeptRelationshipIds(kept)) data.NameRelationship(sheetRelId, id);
}

std::string WithRelationshipIds(
    const std::string& xml, const std::vector<std::pair<std::string, std::string>>& renumbered) {
  auto places = RelationshipIdPlaces(xml);
  // The copy below moves forward only. In <a r:embed="rId2" r:id="rId5"/> the search finds r:id
  // first, giving offsets 24 and 12; unsorted, at - done would wrap below zero at the second
  // place.
  std::sort(places.begin(), places.end());
  std::string result;
  std::size_t done = 0;
  for (const auto& [at, length] : places) {
    const std::string_view id(xml.data() + at, length);
    const auto found = std::find_if(renumbered.begin(), renumbered.end(),
                                    [&](const auto& pair) { return pair.first == id; });
    // done stays where it was, so the unchanged id is copied with the next piece or with the tail.
    if (found == renumbered.end()) continue;
    result.append(xml, done, at - done).append(found->second);
    done = at + length;
  }
  return result.append(xml, done);
}

bool KeepExtensions(const ssruntime::TXPGBase& list, TXc12KeptXml& kept) {
  KeepElement(list, "CT_ExtensionList", kept);
  if (kept.Xml().find("dxfId=") == std::string::npos) return true;
  kept.Clear();
  return false;
}

void RestoreElement(const TXc12KeptXml& kept, ssruntime::TXPGBase& element) {
  if (kept.Empty()) return;
  ssruntime::TMemoryStream stream;
  stream.WriteBuffer(kept.Xml().data(), kept.Xml().size());
  // Back to the start, as writing leaves the position behind the last byte.
  stream.SetPosition(0);
  ssruntime::TXpgPErrors errors;  // written by the element's own class: nothing to report
  (void)ssruntime::XpgReadFragment(stream, element, errors, xlsx::UnitInfo().Namespaces);
}

TXc12KeptDeclarations KeepDeclarations(const ssruntime::TStringXpgList& namespaces) {
  TXc12KeptDeclarations kept;
  for (int i = 0; i < namespaces.GetCount(); ++i) {
    std::string item = namespaces.GetItems(i);
    while (!item.empty() && item.back() == ' ') item.pop_back();
    if (!WrittenByTheWriter(DeclarationName(item))) kept.push_back(std::move(item));
  }
  return kept;
}

void RestoreDeclarations(const TXc12KeptDeclarations& kept, ssruntime::TStringXpgList& namespaces) {
  for (const std::string& item : kept) {
    bool declared = false;
    for (int i = 0; i < namespaces.GetCount() && !declared; ++i)
      declared = DeclarationName(namespaces.GetItems(i)) == DeclarationName(item);
    // Only names are compared: a prefix the list already declares keeps its own value, even when
    // the kept one differs.
    if (!declared) namespaces.Add(item);
  }
}

}  // namespace sscore
