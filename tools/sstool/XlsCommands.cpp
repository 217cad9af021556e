// sstool cfb / xls: drive the compound-file library, the workbook stream and the record lists.
//   cfb list F                a JSON array, one object per element below the root, a storage
//                             before its children: {"path":"A/B/s1","type":"stream","size":100}
//   cfb copy IN OUT           IN read into the tree and written as a new version 3 file
//   cfb put OUT PATH=FILE...  a new version 3 file with one stream per argument at PATH ("/"
//                             separates storages, made as needed) holding FILE's bytes
//   xls version F             the TExcelVersion name that opening F reports
//   xls records F             one line per record of the workbook stream (or plain file), in
//                             order: OFFSET ID LENGTH (decimal offset of the header, the id as
//                             four upper-case hex digits, decimal data length)
//   xls rawcopy IN OUT        every record of IN read and written back through the stream, with
//                             IN's other compound-file elements kept
//   xls storage F             each substream put through the record lists, then every list in
//                             list order: "G ID LENGTH" for the globals, "S<n> ID LENGTH" for
//                             sheet n (0-based)
//   xls sheets F, xls dump [--formatted] [--styles] IN
//                             as xlsx sheets and xlsx dump: the workbook read through the
//                             component
//   xls template OUT          the built-in empty workbook's compound file
//   xls vba F, xls roundtrip --keep-macros IN OUT
//                             the VBA project (XlsVbaCommands.cpp)
//   xls roundtrip --password PW IN OUT
//                             an encrypted workbook opened with PW (its password event's
//                             answer), written back encrypted with it
//   xls shapes F              the drawing group and the sheet drawings as JSON (XlsShapes.cpp)
//   xls convert IN OUT        IN read, written as .xlsx with its notes and pictures
//                             (XlsConvert.cpp)
//   xls charts F              the charts and their series as JSON (XlsCharts.cpp)
//   xls controls F            the form controls of the sheets as JSON (XlsControls.cpp)
//   xls addcondfmt IN|- OUT SHEET AREA KEY=VALUE...
//                             a conditional format made on the xls side (XlsCondFmtCommands.cpp)
//   xls objects F             per sheet the xls drawing objects its API drawing holds
//                             (XlsxEditCommands.cpp)
//   xls copyshapes IN OUT FROM TO
//                             the shapes of sheet FROM copied to sheet TO (XlsCopyShapes.cpp)
//   xls picture IN OUT --sheet NAME --from CELL --to CELL FILE, xls addshape IN OUT SHEET KIND
//                             [KEY=VALUE...]: a picture or a shape put into IN, written as OUT
//                             (XlsDrawingObjects.cpp)
// Usage errors exit 1; errors of the libraries print their message on stderr and exit 2.
#include "platform/CompoundFile.h"
#include "platform/Files.h"
#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"
#include "spreadsheet/xls/BIFF_RecordStorage5.h"
#include "spreadsheet/xls/BIFF_Stream5.h"
#include "spreadsheet/xls/BIFF_Template5.h"
#include "tools/common/ToolCommands.h"
#include "tools/sstool/EngineCall.h"
#include "tools/sstool/JsonText.h"
#include "tools/sstool/XlsCharts.h"
#include "tools/sstool/XlsControls.h"
#include "tools/sstool/XlsConvert.h"
#include "tools/sstool/XlsDrawingObjects.h"
#include "tools/sstool/XlsShapes.h"
#include "tools/sstool/XlsVba.h"
#include "tools/sstool/XlsxRead.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string_view>
#include <vector>

namespace {

using platform::TCfbElement;
using platform::TCompoundFile;

std::string Hex4(std::uint16_t id) {
  char text[8];
  std::snprintf(text, sizeof text, "%.4X", id);
  return text;
}

// --- cfb -----------------------------------------------------------------------------------

void ListElements(const TCfbElement& storage, const std::string& prefix, bool& first) {
  for (std::size_t i = 0; i < storage.Count(); ++i) {
    const TCfbElement& element = storage.Child(i);
    const std::string path = prefix + element.Name();
    std::cout << (first ? "" : ",\n") << "{\"path\":" << sstool::JsonString(path) << ",\"type\":\""
              << (element.IsStorage() ? "storage" : "stream")
              << "\",\"size\":" << element.Bytes().size() << "}";
    first = false;
    if (element.IsStorage()) ListElements(element, path + "/", first);
  }
}

int CfbList(const std::string& fileName) {
  const TCompoundFile file = TCompoundFile::OpenFile(fileName);
  bool first = true;
  std::cout << "[\n";
  ListElements(file.Root(), "", first);
  std::cout << (first ? "]\n" : "\n]\n");
  return 0;
}

int CfbPut(const std::string& outName, const std::vector<std::string>& items) {
  TCompoundFile file;
  for (const std::string& item : items) {
    const std::size_t equals = item.find('=');
    if (equals == std::string::npos || equals == 0)
      throw tools::EUsage{"expected PATH=FILE, got '" + item + "'"};
    const std::string path = item.substr(0, equals);
    const std::string bytes = platform::ReadFileBytes(item.substr(equals + 1));
    TCfbElement* storage = &file.Root();
    std::size_t start = 0;
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         start = slash + 1, slash = path.find('/', start))
      storage = &storage->OpenOrCreateStorage(path.substr(start, slash - start));
    storage->CreateStream(path.substr(start),
                          std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }
  file.SaveToFile(outName);
  return 0;
}

int RunCfb(const std::vector<std::string>& args) {
  if (args.empty()) throw tools::EUsage{"missing subcommand"};
  const std::string& sub = args[0];
  if (sub == "list") {
    tools::RequireArgs(args, 2, 2);
    return sstool::EngineCall([&] { return CfbList(args[1]); });
  }
  if (sub == "copy") {
    tools::RequireArgs(args, 3, 3);
    return sstool::EngineCall([&] {
      TCompoundFile::OpenFile(args[1]).SaveToFile(args[2]);
      return 0;
    });
  }
  if (sub == "put") {
    tools::RequireArgs(args, 3, 10'000);
    const std::vector<std::string> items(args.begin() + 2, args.end());
    return sstool::EngineCall([&] { return CfbPut(args[1], items); });
  }
  if (sub == "picture") return sstool::RunXlsPicture(args);
  if (sub == "addshape") return sstool::RunXlsAddShape(args);
  throw tools::EUsage{"unknown subcommand '" + sub + "'"};
}

// --- xls -----------------------------------------------------------------------------------

const char* VersionName(ssruntime::TExcelVersion version) {
  switch (version) {
    case ssruntime::xvExcel97:
      return "xvExcel97";
    case ssruntime::xvExcel50:
      return "xvExcel50";
    case ssruntime::xvExcel40:
      return "xvExcel40";
    case ssruntime::xvExcel30:
      return "xvExcel30";
    case ssruntime::xvExcel21:
      return "xvExcel21";
    case ssruntime::xvExcel2007:
      return "xvExcel2007";
    case ssruntime::xvExcelUnknown:
      return "xvExcelUnknown";
    case ssruntime::xvNone:
      break;
  }
  return "xvNone";
}

// One record as read: its header offset, id and the data bytes there are (fewer than the
// header says when the stream ends early).
struct TRawRecord {
  std::int64_t Offset = 0;
  ssxls::TBIFFHeader Header;
  std::vector<std::uint8_t> Data;
};

// Calls visit for each record; a trailing piece shorter than a header goes to tail.
void ForEachRecord(ssxls::TXLSStream& stream, const std::function<void(const TRawRecord&)>& visit,
                   std::vector<std::uint8_t>* tail = nullptr) {
  stream.Seek(0, 0);
  TRawRecord record;
  for (;;) {
    record.Offset = stream.GetPosition();
    const std::size_t got = stream.ReadHeader(record.Header);
    if (got < 4) {
      if (tail != nullptr && got > 0) {
        stream.Seek(record.Offset, 0);
        tail->resize(got);
        (void)stream.ReadRaw(tail->data(), got);
      }
      return;
    }
    record.Data.resize(record.Header.Length);
    record.Data.resize(stream.Read(record.Data.data(), record.Data.size()));
    visit(record);
  }
}

int XlsRecords(const std::string& fileName) {
  ssxls::TXLSStream stream(nullptr);
  (void)stream.OpenRead(fileName);
  ForEachRecord(stream, [](const TRawRecord& record) {
    std::cout << record.Offset << ' ' << Hex4(record.Header.RecID) << ' ' << record.Header.Length
              << '\n';
  });
  stream.Close();
  return 0;
}

int XlsRawCopy(const std::string& inName, const std::string& outName) {
  ssxls::TExtraObjects extras;
  ssxls::TXLSStream input(nullptr);
  input.SetExtraObjects(&extras);
  const ssruntime::TExcelVersion version = input.OpenRead(inName);
  ssxls::TXLSStream output(nullptr);
  output.SetExtraObjects(&extras);
  output.OpenWrite(outName, version);
  std::vector<std::uint8_t> tail;
  ForEachRecord(
      input,
      [&](const TRawRecord& record) {
        output.WriteHeader(record.Header.RecID, record.Header.Length);
        output.Write(record.Data.data(), record.Data.size());
      },
      &tail);
  output.WriteRaw(tail.data(), tail.size());
  input.Close();
  output.Close();
  return 0;
}

int XlsStorage(const std::string& fileName) {
  ssxls::TXLSStream stream(nullptr);
  (void)stream.OpenRead(fileName);
  ssxls::TRecordStorageGlobals globals;
  std::vector<std::unique_ptr<ssxls::TRecordStorageSheet>> sheets;
  ssxls::TRecordStorageDefault* current = nullptr;
  ForEachRecord(stream, [&](const TRawRecord& record) {
    const std::uint16_t id = record.Header.RecID;
    const auto length = static_cast<std::uint16_t>(record.Data.size());
    if (ssxls::IsBofId(id)) {
      // The substream type is the BOF's second word in every BIFF version.
      const std::uint16_t type =
          record.Data.size() >= 4
              ? static_cast<std::uint16_t>(record.Data[2] | (record.Data[3] << 8))
              : 0;
      current = nullptr;
      if (type == 0x0005) current = &globals;
      if (type == 0x0010)
        current = sheets.emplace_back(std::make_unique<ssxls::TRecordStorageSheet>()).get();
    }
    if (current == nullptr) return;  // outside the globals and the worksheets
    if (!current->StoreDefaultRecord(id, length, record.Data.data()))
      current->Add(id, length, record.Data.data());
    if (id == ssxls::kRecIdEOF) current = nullptr;
  });
  stream.Close();
  const auto print = [](const std::string& label, const ssxls::TBaseRecordStorage& list) {
    for (std::size_t i = 0; i < list.Count(); ++i)
      std::cout << label << ' ' << Hex4(list.GetItems(i).Id) << ' ' << list.GetItems(i).Length()
                << '\n';
  };
  print("G", globals);
  for (std::size_t n = 0; n < sheets.size(); ++n) print("S" + std::to_string(n), *sheets[n]);
  return 0;
}

int RunXls(const std::vector<std::string>& args) {
  if (args.empty()) throw tools::EUsage{"missing subcommand"};
  const std::string& sub = args[0];
  if (sub == "setformula") return sstool::RunXlsSetFormula(args);
  if (sub == "version") {
    tools::RequireArgs(args, 2, 2);
    return sstool::EngineCall([&] {
      ssxls::TXLSStream stream(nullptr);
      std::cout << VersionName(stream.OpenRead(args[1])) << '\n';
      stream.Close();
      return 0;
    });
  }
  if (sub == "records") {
    tools::RequireArgs(args, 2, 2);
    return sstool::EngineCall([&] { return XlsRecords(args[1]); });
  }
  if (sub == "rawcopy") {
    tools::RequireArgs(args, 3, 3);
    return sstool::EngineCall([&] { return XlsRawCopy(args[1], args[2]); });
  }
  if (sub == "vba" ||
      (sub == "roundtrip" && std::find(args.begin(), args.end(), "--keep-macros") != args.end()))
    return sstool::RunXlsVba(args);
  if (sub == "sheets" || sub == "dump" || sub == "roundtrip") return sstool::RunXlsxRead(args);
  // The exporter's writer on an .xls name: the xlsx forms of write and export.
  if (sub == "write" || sub == "export") return sstool::RunXlsx(args);
  if (sub == "new") {
    tools::RequireArgs(args, 2, 2);
    return sstool::EngineCall([&] {
      sscore::TTessaroon5 book;
      book.SetVersion(ssruntime::xvExcel97);
      book.WriteToFile(args[1]);
      return 0;
    });
  }
  if (sub == "template") {
    tools::RequireArgs(args, 2, 2);
    return sstool::EngineCall([&] {
      const std::vector<std::uint8_t> bytes = ssxls::TemplateFileBytes();
      platform::WriteFileBytes(
          args[1], std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      return 0;
    });
  }
  if (sub == "storage") {
    tools::RequireArgs(args, 2, 2);
    return sstool::EngineCall([&] { return XlsStorage(args[1]); });
  }
  if (sub == "convert") return sstool::RunXlsConvert(args);
  if (sub == "charts") {
    tools::RequireArgs(args, 2, 2);
    return sstool::EngineCall([&] { return sstool::XlsCharts(args[1]); });
  }
  if (sub == "shapes") {
    tools::RequireArgs(args, 2, 2);
    return sstool::EngineCall([&] { return sstool::XlsShapes(args[1]); });
  }
  if (sub == "picture") return sstool::RunXlsPicture(args);
  if (sub == "addshape") return sstool::RunXlsAddShape(args);
  if (sub == "controls") {
    tools::RequireArgs(args, 2, 2);
    return sstool::EngineCall([&] { return sstool::XlsControls(args[1]); });
  }
  if (sub == "addcontrol") return sstool::RunXlsAddControl(args);
  if (sub == "addcondfmt") return sstool::RunXlsAddCondFmt(args);
  if (sub == "copyshapes") return sstool::RunXlsCopyShapes(args);
  if (sub == "objects") return sstool::RunXlsxEdit(args);
  throw tools::EUsage{"unknown subcommand '" + sub + "'"};
}

const bool kRegisteredCfb =
    tools::RegisterCommand({"cfb", "cfb list F | copy IN OUT | put OUT PATH=FILE...", RunCfb});
const bool kRegisteredXls = tools::RegisterCommand(
    {"xls",
     "xls version F | records F | rawcopy IN OUT | storage F | shapes F | sheets F | dump "
     "[--formatted] [--styles] IN | template OUT | new OUT | roundtrip [--keep-macros | "
     "--password PW] IN OUT | "
     "vba F | write OUT --sheet NAME --csv IN [--numeric 1,3] | export --file W --sheet NAME "
     "--mode new|replace|append --csv IN [--numeric 1,3] [--limit N] [--keep-macros] | "
     "setformula IN|- OUT SHEET!CELL=TEXT... | convert IN OUT | charts F | picture IN OUT "
     "--sheet NAME --from CELL --to CELL FILE | addshape IN OUT SHEET KIND [KEY=VALUE...] | "
     "controls F | addcontrol IN OUT --sheet NAME --kind listbox|dropdown|button|checkbox|radio "
     "--from CELL --to CELL [--link CELL] [--source AREA] [--text TEXT] [--macro NAME] | "
     "addcondfmt IN|- OUT SHEET AREA KEY=VALUE... | copyshapes IN OUT FROM TO | objects F",
     RunXls});

}  // namespace
