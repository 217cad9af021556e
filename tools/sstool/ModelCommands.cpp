// sstool commands over the workbook model: the image store ("image add") and the model's
// defaults ("model ..."). Engine errors print their message on stderr and exit 2.
#include "spreadsheet/core/model/Xc12FileData5.h"
#include "spreadsheet/core/model/Xc12Graphics.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSOPCXLSX5.h"
#include "spreadsheet/runtime/XLSUtils5.h"
#include "tools/common/ToolCommands.h"
#include "tools/sstool/EngineCall.h"

#include <iostream>

namespace {

using namespace sscore;

using sstool::EngineCall;

// Adds every file to one store; per file the image it gives or the warning reported.
int RunImage(const std::vector<std::string>& args) {
  // The files start at index 1, after the word "add", and at least one is required.
  if (args.size() < 2 || args[0] != "add") throw tools::EUsage{"image add FILE..."};
  return EngineCall([&] {
    // The error manager and the warning list are declared ahead of the image store, so both still
    // exist when the store is destroyed.
    ssruntime::TXLSErrorManager errors;
    std::vector<std::string> warnings;
    errors.SetOnError([&](ssruntime::TXLSErrorManager&, ssruntime::TXLSErrorLevel,
                          const std::string& text) { warnings.push_back(text); });
    TXc12GraphicImages images(&errors);
    for (std::size_t i = 1; i < args.size(); ++i) {
      ssruntime::TMemoryStream stream;
      // A file that fails to load with an engine or platform error ends the whole command; lines
      // printed for earlier files remain.
      stream.LoadFromFile(args[i]);
      // The list is shared by all files, so it is emptied here to keep one file's warnings from
      // being printed again under the next.
      warnings.clear();
      const TXc12GraphicImage* image = images.AddImageFile(stream, args[i]);
      // "W3006: text" becomes "warning 3006: text".
      for (const std::string& warning : warnings)
        std::cout << "warning " << warning.substr(1) << "\n";
      // Without an image, the warnings are the file's only output.
      if (image != nullptr)
        std::cout << image->GetName() << "\t" << image->GetWidth() << "\t" << image->GetHeight()
                  << "\n";
    }
    return 0;
  });
}

// docProps/core.xml as a new workbook's package holds it after BeforeWrite.
std::string NewWorkbookCore() {
  TXc12Manager manager(nullptr);
  manager.BeforeWrite();
  ssruntime::TMemoryStream file;
  // This refers into the manager, which must therefore outlive every use of it.
  TXc12FileData& data = manager.GetFileData();
  data.BeginWrite(file);
  // The workbook part is opened and closed with no content written to it here, as only the core
  // properties are wanted.
  ssruntime::TOPCItem& workbook = data.GetContainer().CreateWorkbook();
  data.GetContainer().CloseItem(workbook);
  data.EndWrite();
  // The package has to be ended first, and the stream then rewound, so that it can be read back
  // from its first byte.
  file.SetPosition(0);
  ssruntime::TOPC_XLSX package;
  package.Open(file, false);
  const auto core = package.ReadDocPropsCore();
  ssruntime::TMemoryStream copy;
  copy.CopyFrom(*core, 0);
  return copy.ToString();
}

// "quote" takes any number of names and prints nothing for none; the other words accept no further
// argument, so "paper x" ends in the usage error.
int RunModel(const std::vector<std::string>& args) {
  if (args.empty()) throw tools::EUsage{"model quote|paper|theme|core"};
  const std::string& what = args[0];
  return EngineCall([&] {
    if (what == "quote") {
      for (std::size_t i = 1; i < args.size(); ++i) std::cout << GetQuotedName(args[i]) << "\n";
    } else if (what == "paper" && args.size() == 1) {
      // A temporary manager is enough, since the default is read before the statement ends.
      std::cout << static_cast<int>(TXc12Manager(nullptr).PaperSize) << "\n";
    } else if (what == "theme" && args.size() == 1) {
      // No line break is added here or for core, so the output is exactly the text returned.
      std::cout << BuiltInTheme();
    } else if (what == "core" && args.size() == 1) {
      std::cout << NewWorkbookCore();
    } else {
      throw tools::EUsage{"model quote NAME... | model paper | model theme | model core"};
    }
    return 0;
  });
}

const bool registeredModel = tools::RegisterCommand(
    {"model", "model quote NAME... | model paper | model theme | model core", RunModel});
const bool registeredImage = tools::RegisterCommand({"image", "image add FILE...", RunImage});

}  // namespace
