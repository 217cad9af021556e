// The workbook, style sheet and shared-string part kinds of `sstool part` and `sstool package`,
// and
//   appxml OUT NAME...    writes docProps/app.xml as the XLSX writer fills it for worksheets
//                         named NAME..., in that order
#include "spreadsheet/runtime/xpgPFragment.h"
#include "spreadsheet/spreadsheetml/xpgParseDocPropsApp.h"
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"
#include "tools/common/ToolCommands.h"
#include "tools/sstool/PartKinds.h"

#include <iostream>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

namespace xlsx = spreadsheetml::xpgParserXLSX;
namespace app = spreadsheetml::xpgParseDocPropsApp;
using ssruntime::TStream;
using ssruntime::TXpgPErrors;

void RewriteStyles(TStream& in, TStream& out, const TXpgPErrors::TErrorEvent& report) {
  xlsx::TXPGDocXLSX doc;
  doc.Errors().SetOnError(report);
  doc.LoadFromStream(in);
  sstool::MarkLoaded();
  doc.SaveToStream(out, typeid(xlsx::TCT_Stylesheet));
}

// The strings stream through the table's one item: kept as they are read, replayed as the
// table is written.
void RewriteSharedStrings(TStream& in, TStream& out, const TXpgPErrors::TErrorEvent& report) {
  const auto& unit = xlsx::UnitInfo();
  ssruntime::TXPGKeptItems kept(unit, *unit.FindClass("CT_Rst"));
  xlsx::TXPGDocXLSX doc;
  doc.Errors().SetOnError(report);
  doc.GetSst().SetOnReadItem([&](xlsx::TCT_Rst& item) { kept.Keep(item); });
  doc.LoadFromStream(in);
  sstool::MarkLoaded();
  doc.GetSst().SetOnReadItem(nullptr);
  doc.GetSst().SetOnWriteItem([&](xlsx::TCT_Rst* item, bool& more) { kept.Replay(item, more); });
  doc.SaveToStream(out, typeid(xlsx::TCT_Sst));
}

// Defined names stream through the workbook's one reused item: kept as they are read, with the
// number of names in each definedNames element, and replayed element by element.
void RewriteWorkbook(TStream& in, TStream& out, const TXpgPErrors::TErrorEvent& report) {
  const auto& unit = xlsx::UnitInfo();
  ssruntime::TXPGKeptItems kept(unit, *unit.FindClass("CT_DefinedName"));
  std::vector<std::string> formulas;  // the items' texts (a kept item holds its attributes)
  std::vector<int> perElement;        // names in each definedNames element, in order
  xlsx::TXPGDocXLSX doc;
  doc.Errors().SetOnError(report);
  auto& book = doc.GetWorkbook();
  auto& names = book.DefinedNames();
  names.SetOnReadItem([&](xlsx::TCT_DefinedName& item) {
    kept.Keep(item);
    formulas.push_back(item.Text());
  });
  book.SetOnReadDefinedNames([&](xlsx::TCT_DefinedNames&) {
    int before = 0;
    for (const int count : perElement) before += count;
    perElement.push_back(kept.Count() - before);
  });
  doc.LoadFromStream(in);
  sstool::MarkLoaded();
  names.SetOnReadItem(nullptr);
  book.SetOnReadDefinedNames(nullptr);
  std::size_t element = 0;
  int left = 0;  // names still to come in the element being written
  std::size_t replayed = 0;
  book.SetOnWriteDefinedNames([&](xlsx::TCT_DefinedNames*, bool& more) {
    more = element < perElement.size();
    if (more) left = perElement[element++];
  });
  names.SetOnWriteItem([&](xlsx::TCT_DefinedName* item, bool& more) {
    if (left == 0) return;
    --left;
    item->Clear();
    kept.Replay(item, more);
    item->SetText(formulas[replayed++]);
  });
  doc.SaveToStream(out, typeid(xlsx::TCT_Workbook));
}

const bool registeredWorkbook = sstool::RegisterPartKind("workbook", RewriteWorkbook);
const bool registeredStyles = sstool::RegisterPartKind("styles", RewriteStyles);
const bool registeredSst = sstool::RegisterPartKind("sst", RewriteSharedStrings);

constexpr const char* kExtendedProperties =
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
constexpr const char* kVariantTypes =
    "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";

// As the workbook's file data prepares the document and the XLSX writer fills it.
int RunAppXml(const std::vector<std::string>& args) {
  tools::RequireArgs(args, 1, static_cast<std::size_t>(-1));
  const std::vector<std::string> sheets(args.begin() + 1, args.end());
  app::TXPGDocDocPropsApp doc;
  doc.Root().Namespaces().AddNameValue("xmlns", kExtendedProperties);
  doc.Root().Namespaces().AddNameValue("xmlns:vt", kVariantTypes);
  auto& properties = doc.GetProperties();
  properties.SetApplication("Microsoft Excel");
  properties.SetAppVersion("12.000");
  auto& pairs = properties.HeadingPairs().Vector();
  pairs.SetBaseType(app::kST_VectorBaseType_variant);
  pairs.SetSize(2);
  auto& variants = pairs.Create_Variant();
  variants.Clear();
  variants.Add().SetLpstr("Worksheets");
  variants.Add().SetI4(static_cast<std::int32_t>(sheets.size()));
  auto& titles = properties.TitlesOfParts().Vector();
  titles.SetBaseType(app::kST_VectorBaseType_lpstr);
  titles.SetSize(static_cast<std::int32_t>(sheets.size()));
  titles.Lpstr().Clear();
  for (const auto& name : sheets) titles.Lpstr().Add(name);
  ssruntime::TMemoryStream out;
  doc.SaveToStream(out);
  out.SaveToFile(args[0]);
  return 0;
}

const bool registeredAppXml = tools::RegisterCommand({"appxml", "appxml OUT NAME...", RunAppXml});

}  // namespace
