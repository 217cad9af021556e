// sstool opc / rels / ctypes: drive the package layer and the generated part classes for tests.
//   opc list FILE           one line per part, parents before children:
//                           FULL-NAME TAB CONTENT-TYPE TAB RELATIONSHIP-TYPE
//                           (a part reached twice is listed once; external targets are no parts)
//   opc copy IN OUT         reads every part of the relationship tree of IN and writes them, with
//                           the same relationship ids, content types and targets, as package OUT
//   opc sample OUT          writes a one-sheet workbook package through the SpreadsheetML
//                           container: workbook, sheet1, styles and core properties, each a
//                           small hand-written part (the sheet holds the number 1 in A1)
//   rels roundtrip IN OUT   loads a relationships part through its generated classes and saves it
//   ctypes roundtrip IN OUT the same for a [Content_Types].xml part
// Names the generated classes do not know are printed on stderr, one message each; the command
// still succeeds. Engine errors print their message on stderr and exit 2, leaving OUT unwritten.
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSOPC5.h"
#include "spreadsheet/runtime/XLSOPCXLSX5.h"
#include "spreadsheet/runtime/xpgParseContentType.h"
#include "spreadsheet/runtime/xpgParseOPC.h"
#include "tools/common/ToolCommands.h"

#include <algorithm>
#include <iostream>
#include <set>

namespace {

using ssruntime::TOPCContainer;
using ssruntime::TOPCItem;

std::string LowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return text;
}

// The Override of the part, else the Default of its extension, else empty.
std::string ContentTypeOf(TOPCContainer& container, const std::string& fullName) {
  auto& types = container.ContentTypes();
  int index = types.FindOverride("/" + fullName);
  if (index < 0) {
    const std::size_t dot = fullName.rfind('.');
    const std::size_t slash = fullName.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
      index = types.FindDefault(fullName.substr(dot + 1));
  }
  return index < 0 ? std::string() : types.GetItems(index).ContentType();
}

void ListItems(TOPCContainer& container, TOPCItem& item, std::set<std::string>& seen) {
  for (int i = 0; i < item.Count(); ++i) {
    TOPCItem& child = item.GetItems(i);
    if (child.IsExternal()) continue;
    const std::string fullName = child.GetFullName();
    if (seen.insert(LowerAscii(fullName)).second)
      std::cout << fullName << '\t' << ContentTypeOf(container, fullName) << '\t' << child.RelType()
                << '\n';
    ListItems(container, child, seen);
  }
}

int ListPackage(const std::string& fileName) {
  ssruntime::TFileStream file(fileName, ssruntime::TFileMode::fmOpenRead);
  TOPCContainer container;
  container.Open(file, false);
  std::set<std::string> seen;
  ListItems(container, container.Root(), seen);
  container.Close();
  return 0;
}

// Copies the children of source (and their subtrees) under target, keeping relationship ids.
void CopyChildren(TOPCContainer& from, TOPCItem& source, TOPCContainer& to, TOPCItem& target,
                  std::set<std::string>& written) {
  for (int i = 0; i < source.Count(); ++i) {
    TOPCItem& child = source.GetItems(i);
    ssruntime::xpgParseOPC::TXPGDocOPC doc;
    auto& relationship = doc.Root().Relationship();
    relationship.SetId(child.GetRId());
    relationship.SetType(child.RelType());
    relationship.SetTarget(child.GetTarget());
    if (child.IsExternal())
      relationship.SetTargetMode(ssruntime::xpgParseOPC::kST_TargetMode_External);
    TOPCItem& copy = target.AddFromRelationship(relationship);
    copy.SetState(ssruntime::kOPCStateWriting);
    if (!child.IsExternal()) {
      const std::string fullName = child.GetFullName();
      const int index = from.ContentTypes().FindOverride("/" + fullName);
      if (index >= 0)
        to.ContentTypes().AddOverride(fullName, from.ContentTypes().GetItems(index).ContentType());
      if (from.HasPart(fullName) && written.insert(LowerAscii(fullName)).second) {
        ssruntime::TMemoryStream data;
        data.CopyFrom(*from.OpenItemStream(child), 0);
        to.WriteItem(copy, data);
      }
    }
    CopyChildren(from, child, to, copy, written);
  }
}

int CopyPackage(const std::string& inName, const std::string& outName) {
  ssruntime::TFileStream file(inName, ssruntime::TFileMode::fmOpenRead);
  TOPCContainer from;
  from.Open(file, false);
  // Built in memory and saved at the end: a failure leaves no half-written package behind.
  ssruntime::TMemoryStream out;
  TOPCContainer to;
  to.SetRelationshipsNamespace(std::string(ssruntime::kPackageRelationshipsNamespace));
  to.OpenWrite(out, false);
  for (int i = 0; i < from.ContentTypes().Count(); ++i) {
    const auto& entry = from.ContentTypes().GetItems(i);
    if (entry.IsDefault()) to.ContentTypes().AddDefault(entry.Key(), entry.ContentType());
  }
  std::set<std::string> written;
  CopyChildren(from, from.Root(), to, to.Root(), written);
  to.Close();
  from.Close();
  out.SaveToFile(outName);
  return 0;
}

void WritePart(ssruntime::TOPC_XLSX& package, TOPCItem& item, std::string_view text) {
  ssruntime::TMemoryStream data;
  data.WriteBuffer(text.data(), text.size());
  package.WriteItem(item, data);
}

int WriteSample(const std::string& outName) {
  constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  constexpr std::string_view kRel =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  ssruntime::TMemoryStream out;
  ssruntime::TOPC_XLSX package;
  package.OpenWrite(out, false);
  TOPCItem& workbook = package.CreateWorkbook();
  TOPCItem& sheet = package.CreateWorksheet(1);
  WritePart(
      package, sheet,
      "<worksheet xmlns=\"" + std::string(kMain) +
          "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>");
  package.CloseSheet();
  WritePart(package, workbook,
            "<workbook xmlns=\"" + std::string(kMain) + "\" xmlns:r=\"" + std::string(kRel) +
                "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"" + sheet.GetRId() +
                "\"/></sheets></workbook>");
  WritePart(package, package.CreateStyles(),
            "<styleSheet xmlns=\"" + std::string(kMain) +
                "\"><cellXfs count=\"1\"><xf numFmtId=\"0\"/></cellXfs></styleSheet>");
  ssruntime::TMemoryStream core;
  const std::string coreText =
      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
      "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator>sstool"
      "</dc:creator></cp:coreProperties>";
  core.WriteBuffer(coreText.data(), coreText.size());
  package.AddDocPropsCore(core);
  package.Close();
  out.SaveToFile(outName);
  return 0;
}

template <typename TDoc>
int RoundTrip(const std::string& inName, const std::string& outName) {
  ssruntime::TMemoryStream in;
  in.LoadFromFile(inName);
  TDoc doc;
  doc.Errors().SetOnError(
      [](ssruntime::TXpgPErrors& errors) { std::cerr << errors.LastMessage() << "\n"; });
  doc.LoadFromStream(in);
  ssruntime::TMemoryStream out;
  doc.SaveToStream(out);
  out.SaveToFile(outName);
  return 0;
}

int RunGuarded(const std::function<int()>& run) {
  try {
    return run();
  } catch (const ssruntime::ESpreadsheet& error) {
    std::cout.flush();
    std::cerr << tools::MessageLines(error.what()) << "\n";
    return 2;
  }
}

int RunOpc(const std::vector<std::string>& args) {
  if (args.empty()) throw tools::EUsage{"missing subcommand"};
  if (args[0] == "list") {
    tools::RequireArgs(args, 2, 2);
    return RunGuarded([&] { return ListPackage(args[1]); });
  }
  if (args[0] == "sample") {
    tools::RequireArgs(args, 2, 2);
    return RunGuarded([&] { return WriteSample(args[1]); });
  }
  if (args[0] == "copy") {
    tools::RequireArgs(args, 3, 3);
    return RunGuarded([&] { return CopyPackage(args[1], args[2]); });
  }
  throw tools::EUsage{"unknown subcommand '" + args[0] + "'"};
}

int RunRels(const std::vector<std::string>& args) {
  if (args.empty() || args[0] != "roundtrip") throw tools::EUsage{"unknown subcommand"};
  tools::RequireArgs(args, 3, 3);
  return RunGuarded(
      [&] { return RoundTrip<ssruntime::xpgParseOPC::TXPGDocOPC>(args[1], args[2]); });
}

int RunCtypes(const std::vector<std::string>& args) {
  if (args.empty() || args[0] != "roundtrip") throw tools::EUsage{"unknown subcommand"};
  tools::RequireArgs(args, 3, 3);
  return RunGuarded([&] {
    return RoundTrip<ssruntime::xpgParseContentType::TXPGDocContentType>(args[1], args[2]);
  });
}

const bool registeredOpc =
    tools::RegisterCommand({"opc", "opc list FILE | opc copy IN OUT | opc sample OUT", RunOpc});
const bool registeredRels = tools::RegisterCommand({"rels", "rels roundtrip IN OUT", RunRels});
const bool registeredCtypes =
    tools::RegisterCommand({"ctypes", "ctypes roundtrip IN OUT", RunCtypes});

}  // namespace
