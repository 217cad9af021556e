// sstool commands over the workbook model: the image store ("image add") and the model's
// defaults ("model ..."). Engine errors print their message on stderr and exit 2.
#include "spreadsheet/core/model/Xc12Graphics.h"
#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSUtils5.h"
#include "tools/common/ToolCommands.h"

#include <iostream>

namespace {

using namespace sscore;

int EngineCall(const std::function<int()>& body) {
  try {
    return body();
  } catch (const ssruntime::ESpreadsheet& error) {
    std::cout.flush();
    std::cerr << error.what() << "\n";
    return 2;
  }
}

// Adds every file to one store; per file the image it gives or the warning reported.
int RunImage(const std::vector<std::string>& args) {
  if (args.size() < 2 || args[0] != "add") throw tools::EUsage{"image add FILE..."};
  return EngineCall([&] {
    ssruntime::TXLSErrorManager errors;
    std::vector<std::string> warnings;
    errors.SetOnError([&](ssruntime::TXLSErrorManager&, ssruntime::TXLSErrorLevel,
                          const std::string& text) { warnings.push_back(text); });
    TXc12GraphicImages images(&errors);
    for (std::size_t i = 1; i < args.size(); ++i) {
      ssruntime::TMemoryStream stream;
      stream.LoadFromFile(args[i]);
      warnings.clear();
      const TXc12GraphicImage* image = images.AddImageFile(stream, args[i]);
      // "W3006: text" becomes "warning 3006: text".
      for (const std::string& warning : warnings)
        std::cout << "warning " << warning.substr(1) << "\n";
      if (image != nullptr)
        std::cout << image->GetName() << "\t" << image->GetWidth() << "\t" << image->GetHeight()
                  << "\n";
    }
    return 0;
  });
}

const bool registeredImage = tools::RegisterCommand({"image", "image add FILE...", RunImage});

}  // namespace
