// sstool part / fragment / package: rewrite parts of a package through their element classes.
//   part KIND IN OUT [--timing]
//                             loads IN through the document of KIND (styles, sst, comments,
//                             workbook, worksheet, chartsheet, dialogsheet, table, externalLink,
//                             drawing, chart: the kinds whose classes are built) and saves OUT;
//                             an unknown or unbuilt KIND is a usage error; --timing after OUT
//                             ends stderr with "read SECONDS" (the load) and "write SECONDS"
//                             (the save to memory)
//   fragment UNIT:CLASS IN OUT
//                             reads IN's document element, whatever its name, as an object of
//                             CLASS of UNIT (xpgParseOPC:CT_Relationship, xpgParseChart:CT_BarSer;
//                             TCT_ accepted too) and writes it back under that name with its
//                             namespace declarations
//   package IN OUT            rewrites each part of a built kind through its classes (content
//                             types and relationships always) and copies the others; part names
//                             and relationship ids stay as they are, except below drawings: a
//                             workbook's drawing parts keep their names and are read with the
//                             package, their charts written as new chart parts (with style,
//                             colour and every other part they relate to) and their pictures as
//                             one media part each; what only drawings reach is not copied
// Each unknown name is reported on its own stderr line as the error sink words it ("Row 0:
// Unknown Element \"x:foo\""; package puts "PARTNAME: " in front); the command still succeeds.
// An exception prints its message on stderr and exits 2, leaving OUT unwritten.
#include "spreadsheet/drawingml/chart/xpgParseChart.h"
#include "spreadsheet/drawingml/xpgDrawingParts.h"
#include "spreadsheet/drawingml/xpgParseDrawing.h"
#include "spreadsheet/drawingml/xpgParseDrawingCommon.h"
#include "spreadsheet/runtime/XLSZip5.h"
#include "spreadsheet/runtime/xpgPFragment.h"
#include "spreadsheet/runtime/xpgParseContentType.h"
#include "spreadsheet/runtime/xpgParseOPC.h"
#include "spreadsheet/spreadsheetml/xpgParserXLSX.h"
#include "tools/common/ToolCommands.h"
#include "tools/sstool/PackageDrawings.h"
#include "tools/sstool/PartKinds.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <set>

namespace {

using ssruntime::TMemoryStream;
using ssruntime::TXpgPErrors;

// The part kinds by content type.
struct TKind {
  const char* Name;
  const char* ContentType;
};
constexpr TKind kKinds[] = {
    {"styles", "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"},
    {"sst", "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"},
    {"comments", "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml"},
    {"workbook", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"},
    {"workbook", "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml"},
    {"workbook", "application/vnd.ms-excel.sheet.macroEnabled.main+xml"},
    {"worksheet", "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"},
    {"chartsheet", "application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml"},
    {"dialogsheet", "application/vnd.openxmlformats-officedocument.spreadsheetml.dialogsheet+xml"},
    {"table", "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml"},
    {"externalLink",
     "application/vnd.openxmlformats-officedocument.spreadsheetml.externalLink+xml"},
    {"drawing", "application/vnd.openxmlformats-officedocument.drawing+xml"},
    {"chart", "application/vnd.openxmlformats-officedocument.drawingml.chart+xml"},
};

bool IsKind(const std::string& name) {
  return std::any_of(std::begin(kKinds), std::end(kKinds),
                     [&](const TKind& kind) { return name == kind.Name; });
}

const ssruntime::TXPGUnitInfo& Unit(const std::string& name) {
  using Info = const ssruntime::TXPGUnitInfo& (*)();
  static const std::pair<const char*, Info> units[] = {
      {"xpgParseOPC", &ssruntime::xpgParseOPC::UnitInfo},
      {"xpgParseContentType", &ssruntime::xpgParseContentType::UnitInfo},
      {"xpgParserXLSX", &spreadsheetml::xpgParserXLSX::UnitInfo},
      {"xpgParseDrawingCommon", &drawingml::xpgParseDrawingCommon::UnitInfo},
      {"xpgParseChart", &drawingml::xpgParseChart::UnitInfo},
      {"xpgParseDrawing", &drawingml::xpgParseDrawing::UnitInfo},
  };
  for (const auto& [unitName, info] : units)
    if (name == unitName) return info();
  throw tools::EUsage{"unknown unit '" + name + "'"};
}

// The stand-in image store of fragments and lone parts: every picture keeps its id, so that a
// picture fill round-trips without a package.
using TPlaceholderImages = drawingml::TXPGKeptImageIds;

TXpgPErrors::TErrorEvent Reporter(const std::string& prefix) {
  return [prefix](TXpgPErrors& errors) { std::cerr << prefix << errors.LastMessage() << "\n"; };
}

int Guarded(const std::function<void()>& run) {
  try {
    run();
    return 0;
  } catch (const tools::EUsage&) {
    throw;
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << tools::MessageLines(error.what()) << "\n";
    return 2;
  }
}

int RunPart(const std::vector<std::string>& args) {
  tools::RequireArgs(args, 3, 4);
  const bool timing = args.size() == 4;
  if (timing && args[3] != "--timing") throw tools::EUsage{"unknown option '" + args[3] + "'"};
  const auto found = sstool::PartKinds().find(args[0]);
  if (!IsKind(args[0])) throw tools::EUsage{"unknown part kind '" + args[0] + "'"};
  if (found == sstool::PartKinds().end())
    throw tools::EUsage{"the classes of part kind '" + args[0] + "' are not built yet"};
  return Guarded([&] {
    TMemoryStream in;
    in.LoadFromFile(args[1]);
    TMemoryStream out;  // saved only when the whole part was written
    sstool::TPhaseClock clock;
    sstool::CurrentPhaseClock() = &clock;
    found->second(in, out, Reporter(""));
    clock.Mark();
    sstool::CurrentPhaseClock() = nullptr;
    out.SaveToFile(args[2]);
    if (timing) clock.Report(std::cerr);
  });
}

int RunFragment(const std::vector<std::string>& args) {
  tools::RequireArgs(args, 3, 3);
  const std::size_t colon = args[0].find(':');
  if (colon == std::string::npos) throw tools::EUsage{"expected UNIT:CLASS"};
  const auto& unit = Unit(args[0].substr(0, colon));
  const auto* info = unit.FindClass(args[0].substr(colon + 1));
  if (info == nullptr)
    throw tools::EUsage{"no class '" + args[0].substr(colon + 1) + "' in " + unit.Name};
  return Guarded([&] {
    TMemoryStream in;
    in.LoadFromFile(args[1]);
    // DrawingML and chart fragments read alternate content and find a placeholder for every
    // picture.
    const bool drawing = unit.Name == "xpgParseDrawingCommon" || unit.Name == "xpgParseChart" ||
                         unit.Name == "xpgParseDrawing";
    TPlaceholderImages images;
    drawingml::TXPGDrawingDocBase owner(drawing ? &images : nullptr);
    owner.Errors().SetOnError(Reporter(""));
    auto object = info->Create(&owner);
    ssruntime::TXPGReaderFactory makeReader;
    if (drawing)
      makeReader = [](TXpgPErrors& errors, ssruntime::TXPGBase& root) {
        return std::make_unique<drawingml::TXPGReaderAC>(errors, root);
      };
    const auto fragment =
        ssruntime::XpgReadFragment(in, *object, owner.Errors(), unit.Namespaces, makeReader);
    TMemoryStream out;
    ssruntime::XpgWriteFragment(out, *object, *info, fragment);
    out.SaveToFile(args[2]);
  });
}

std::string LowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return text;
}

// The kind of a part by its content type ("" when no kind is known for it).
std::string KindOf(ssruntime::xpgParseContentType::TXPGDocContentType& types,
                   const std::string& partName) {
  std::string contentType;
  auto& overrides = types.GetTypes().Override();
  for (int i = 0; i < overrides.Count() && contentType.empty(); ++i)
    if (LowerAscii(overrides.GetItems(i).PartName()) == LowerAscii("/" + partName))
      contentType = overrides.GetItems(i).ContentType();
  if (contentType.empty()) {
    const std::size_t dot = partName.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : partName.substr(dot + 1);
    auto& defaults = types.GetTypes().Default();
    for (int i = 0; i < defaults.Count() && contentType.empty(); ++i)
      if (LowerAscii(defaults.GetItems(i).Extension()) == LowerAscii(extension))
        contentType = defaults.GetItems(i).ContentType();
  }
  for (const auto& kind : kKinds)
    if (contentType == kind.ContentType) return kind.Name;
  return "";
}

template <typename TDoc>
void RewriteWith(ssruntime::TStream& in, ssruntime::TStream& out,
                 const TXpgPErrors::TErrorEvent& report) {
  TDoc doc;
  doc.Errors().SetOnError(report);
  doc.LoadFromStream(in);
  doc.SaveToStream(out);
}

bool IsRelationshipsPart(const std::string& name) {
  const std::string lower = LowerAscii(name);
  return lower.size() > 5 && lower.compare(lower.size() - 5, 5, ".rels") == 0 &&
         (lower.rfind("_rels/", 0) == 0 || lower.find("/_rels/") != std::string::npos);
}

// The content types after the drawings wrote their parts: overrides of the parts they replaced
// go, theirs come in, defaults the package lacks are added.
void AddDrawingTypes(const sstool::TPackageDrawings& drawings, TMemoryStream& part) {
  part.SetPosition(0);
  ssruntime::xpgParseContentType::TXPGDocContentType doc;
  doc.LoadFromStream(part);
  auto& overrides = doc.GetTypes().Override();
  std::vector<std::pair<std::string, std::string>> kept;
  for (int i = 0; i < overrides.Count(); ++i) {
    const std::string name = overrides.GetItems(i).PartName();
    if (!drawings.Replaces(name.starts_with("/") ? name.substr(1) : name))
      kept.emplace_back(name, overrides.GetItems(i).ContentType());
  }
  for (const auto& [name, type] : drawings.Overrides) kept.emplace_back("/" + name, type);
  overrides.Clear();
  for (const auto& [name, type] : kept) {
    auto& item = overrides.Add();
    item.SetPartName(name);
    item.SetContentType(type);
  }
  auto& defaults = doc.GetTypes().Default();
  for (const auto& [extension, type] : drawings.Defaults) {
    bool known = false;
    for (int i = 0; i < defaults.Count() && !known; ++i)
      known = LowerAscii(defaults.GetItems(i).Extension()) == LowerAscii(extension);
    if (known) continue;
    auto& item = defaults.Add();
    item.SetExtension(extension);
    item.SetContentType(type);
  }
  part.Clear();
  doc.SaveToStream(part);
}

int RunPackage(const std::vector<std::string>& args) {
  tools::RequireArgs(args, 2, 2);
  return Guarded([&] {
    TMemoryStream file;
    file.LoadFromFile(args[0]);
    ssruntime::TXLSZipArchive from;
    from.OpenRead(file);
    ssruntime::xpgParseContentType::TXPGDocContentType types;
    const int typesIndex = from.IndexOf("[Content_Types].xml");
    if (typesIndex >= 0) {
      TMemoryStream data;
      from.GetItems(typesIndex).ExtractToStream(data);
      data.SetPosition(0);
      types.LoadFromStream(data);  // for the kinds; reported when it is rewritten below
    }
    // Drawings with their charts and pictures, written as the package's own parts.
    const sstool::TPackageDrawings drawings = sstool::RewriteDrawings(
        args[0], [](const std::string& part) { return Reporter(part + ": "); });
    std::set<std::string> emitted;
    TMemoryStream result;  // saved only when every part was written
    ssruntime::TXLSZipArchive to;
    to.OpenWrite(result);
    const auto emitDrawingParts = [&](const std::string& upTo) {
      for (const auto& [part, bytes] : drawings.Parts) {
        if (!emitted.insert(part).second) continue;
        bytes->SetPosition(0);
        to.AddFile(part, *bytes);
        if (part == upTo) break;
      }
    };
    for (int i = 0; i < from.Count(); ++i) {
      auto& entry = from.GetItems(i);
      const std::string name = entry.GetName();
      if (!entry.IsDirectory() && drawings.Replaces(name)) {
        // A drawing comes with the drawings' parts written before it; what only drawings reach
        // is theirs.
        const bool written = std::any_of(drawings.Parts.begin(), drawings.Parts.end(),
                                         [&](const auto& part) { return part.first == name; });
        if (written) emitDrawingParts(name);
        continue;
      }
      TMemoryStream data;
      entry.ExtractToStream(data);
      data.SetPosition(0);
      const auto report = Reporter(name + ": ");
      TMemoryStream rewritten;
      bool rewrite = true;
      if (entry.IsDirectory()) {
        rewrite = false;
      } else if (i == typesIndex) {
        RewriteWith<ssruntime::xpgParseContentType::TXPGDocContentType>(data, rewritten, report);
        if (!drawings.Empty()) AddDrawingTypes(drawings, rewritten);
      } else if (IsRelationshipsPart(name)) {
        RewriteWith<ssruntime::xpgParseOPC::TXPGDocOPC>(data, rewritten, report);
      } else {
        const std::string kind = KindOf(types, name);
        const auto found = sstool::PartKinds().find(kind);
        if (found != sstool::PartKinds().end() && sstool::PartOnlyKinds().count(kind) == 0)
          found->second(data, rewritten, report);
        else
          rewrite = false;
      }
      auto& source = rewrite ? rewritten : data;
      source.SetPosition(0);
      to.AddFile(name, source);
    }
    emitDrawingParts("");
    to.Close();
    from.Close();
    result.SaveToFile(args[1]);
  });
}

// Chart and drawing parts on their own: relationship ids are written as read (a chart frame
// keeps its reference, no chart is loaded), pictures find stand-in images under their ids.
// A package keeps its chart parts as they are.
template <typename TDoc>
void RewriteDrawingPart(ssruntime::TStream& in, ssruntime::TStream& out,
                        const TXpgPErrors::TErrorEvent& report) {
  TPlaceholderImages images;
  TDoc doc;
  doc.SetImages(&images);
  doc.Errors().SetOnError(report);
  doc.LoadFromStream(in);
  sstool::MarkLoaded();
  doc.SaveToStream(out);
}

const bool registeredChart = sstool::RegisterPartKind(
    "chart", RewriteDrawingPart<drawingml::xpgParseChart::TXPGDocXLSXChart>,
    /*inPackages=*/false);
const bool registeredDrawing = sstool::RegisterPartKind(
    "drawing", RewriteDrawingPart<drawingml::xpgParseDrawing::TXPGDocXLSXDrawing>);

const bool registeredPart = tools::RegisterCommand(
    {"part",
     "part styles|sst|comments|workbook|worksheet|chartsheet|dialogsheet|table|externalLink|"
     "drawing|chart IN OUT [--timing]",
     RunPart});
const bool registeredFragment =
    tools::RegisterCommand({"fragment", "fragment UNIT:CLASS IN OUT", RunFragment});
const bool registeredPackage = tools::RegisterCommand({"package", "package IN OUT", RunPackage});

}  // namespace
