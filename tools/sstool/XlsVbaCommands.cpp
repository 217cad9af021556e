// sstool xls vba / roundtrip --keep-macros: the VBA project of an xls workbook.
//   xls vba F                       F read with the keep-macros switch on; a JSON array, one
//                                   object per module in dir order: {"name":"Module1",
//                                   "type":0,"attributes":["VB_Name = \"Module1\""],
//                                   "source":["Sub A()","End Sub"]}; a module whose stream is
//                                   missing has "source":null. A damaged project prints [] and
//                                   its reason on stderr.
//   xls roundtrip --keep-macros IN OUT   read with the switch on, then written
#include "tools/sstool/XlsVba.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/xls/BIFF_Stream5.h"
#include "spreadsheet/xls/BIFF_VBA5.h"
#include "tools/common/ToolCommands.h"
#include "tools/sstool/EngineCall.h"
#include "tools/sstool/JsonText.h"

#include <algorithm>
#include <iostream>

namespace sstool {

namespace {

std::string LinesJson(const std::vector<std::string>& lines) {
  std::string out = "[";
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i > 0 ? "," : "") + JsonString(lines[i]);
  return out + "]";
}

int PrintModules(const std::string& fileName) {
  ssxls::TXLSVBA vba;
  ssxls::TXLSStream stream(&vba);
  (void)stream.OpenRead(fileName);
  stream.Close();
  std::string out = "[";
  for (std::size_t index = 0; index < vba.ModuleCount(); ++index) {
    const ssxls::TVBAModuleSource& module = vba.GetModules(index);
    out += index > 0 ? ",\n" : "\n";
    out += "{\"name\":" + JsonString(module.Name) +
           ",\"type\":" + std::to_string(module.ModuleType) +
           ",\"attributes\":" + LinesJson(module.Attributes) +
           ",\"source\":" + (module.HasSource ? LinesJson(module.Source) : "null") + "}";
  }
  std::cout << out << (vba.ModuleCount() > 0 ? "\n]\n" : "]\n");
  if (!vba.DecodeError().empty()) std::cerr << vba.DecodeError() << "\n";
  return 0;
}

int Roundtrip(const std::string& in, const std::string& out) {
  sscore::TTessaroon5 workbook;
  workbook.SetKeepMacros(true);
  workbook.ReadFromFile(in);
  workbook.SetFilename(out);
  try {
    workbook.Write();
  } catch (const ssruntime::ESpreadsheet& error) {
    // What could not be written back is the input's content: the message names that file.
    throw ssruntime::ESpreadsheet("Can not write file \"" + in + "\" back to \"" + out +
                                  "\": " + error.what());
  }
  return 0;
}

}  // namespace

int RunXlsVba(const std::vector<std::string>& args) {
  if (args[0] == "vba") {
    tools::RequireArgs(args, 2, 2);
    return EngineCall([&] { return PrintModules(args[1]); });
  }
  std::vector<std::string> rest;
  std::copy_if(args.begin(), args.end(), std::back_inserter(rest),
               [](const std::string& arg) { return arg != "--keep-macros"; });
  tools::RequireArgs(rest, 3, 3);
  return EngineCall([&] { return Roundtrip(rest[1], rest[2]); });
}

}  // namespace sstool
