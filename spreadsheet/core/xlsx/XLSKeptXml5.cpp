#include "spreadsheet/core/xlsx/XLSKeptXml_p.h"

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
  source.SetAssignedBits(source.AssignedBits() | ssruntime::kXpgAvailable);
  KeepElement(source, "CT_Extension", kept);
}

std::vector<std::string> KeptRelationshipIds(const TXc12KeptXml& kept) {
  std::vector<std::string> ids;
  const std::string& xml = kept.Xml();
  for (const std::string_view name : {" r:id=\"", " r:embed=\"", " r:link=\"", " r:pict=\""}) {
    for (std::size_t at = xml.find(name); at != std::string::npos; at = xml.find(name, at + 1)) {
      const std::size_t first = at + name.size();
      const std::size_t end = xml.find('"', first);
      if (end == std::string::npos) break;
      std::string id = xml.substr(first, end - first);
      if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.push_back(std::move(id));
    }
  }
  return ids;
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
    if (!declared) namespaces.Add(item);
  }
}

}  // namespace sscore
