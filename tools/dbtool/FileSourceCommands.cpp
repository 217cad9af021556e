// dbtool filesource read FILE [--delimiter D] [--quote Q|None] [--header 0|1] [--encoding NAME]
// [--filename-column [--no-ext]]: the column names as a JSON array on the first line, then one
// JSON array of strings per row.
// dbtool filesource load INI [--log FILE]: loads the "Unload" section as a command-line run does
// and prints its source file, URL, item name and description; --log sends "cmdline" to FILE.
#include "conversion/UFileReader.h"
#include "conversion/UFileSourceOptions.h"
#include "exporters/UJsonWriter.h"
#include "foundation/UFileLogAppender.h"
#include "foundation/ULog.h"
#include "foundation/ULogger.h"
#include "tools/common/ToolCommands.h"

namespace {

void PrintJsonArray(const std::vector<std::string>& values) {
  std::string line = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line += ", ";
    line += '"';
    exporters::AppendJsonEscaped(line, values[i]);
    line += '"';
  }
  line += "]\n";
  std::cout << line;
}

char OneCharacter(const std::string& option, const std::string& value) {
  if (value == "TAB") return '\t';
  if (value.size() != 1)
    throw tools::EUsage{option + " must be one character or TAB: '" + value + "'"};
  return value[0];
}

int RunRead(const std::vector<std::string>& args) {
  if (args.empty()) throw tools::EUsage{"wrong number of arguments"};
  conversion::TTxtFileReader reader;
  reader.SetFileName(args[0]);
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option == "--filename-column") {
      reader.SetAddFileNameColumn(true);
      continue;
    }
    if (option == "--no-ext") {
      reader.SetFileNameWithoutExt(true);
      continue;
    }
    if (i + 1 >= args.size()) throw tools::EUsage{option + " needs a value"};
    const std::string& value = args[++i];
    if (option == "--delimiter") {
      reader.SetDelimiter(OneCharacter(option, value));
    } else if (option == "--quote") {
      reader.SetQuote(value == "None" ? conversion::TTxtFileReader::kNoQuote
                                      : OneCharacter(option, value));
    } else if (option == "--header") {
      if (value != "0" && value != "1") throw tools::EUsage{"--header must be 0 or 1"};
      reader.SetHasHeader(value == "1");
    } else if (option == "--encoding") {
      reader.SetEncoding(value);
    } else {
      throw tools::EUsage{"unknown option '" + option + "'"};
    }
  }
  reader.Open();
  std::vector<std::string> values(static_cast<std::size_t>(reader.GetColumnCount()));
  for (int column = 0; column < reader.GetColumnCount(); ++column)
    values[static_cast<std::size_t>(column)] = reader.GetFieldName(column);
  PrintJsonArray(values);
  for (; reader.HasNext(); reader.Next()) {
    for (int column = 0; column < reader.GetColumnCount(); ++column)
      values[static_cast<std::size_t>(column)] = reader.GetValue(column);
    PrintJsonArray(values);
  }
  reader.Close();
  return 0;
}

// A delimited text file source.
class TTxtFileSourceOptions : public conversion::TFileSourceOptions {
 public:
  std::unique_ptr<conversion::TDataReader> CreateDataReader() override {
    auto reader = std::make_unique<conversion::TTxtFileReader>();
    reader->SetFileName(GetSourceFile());
    return reader;
  }
};

int RunLoad(const std::vector<std::string>& args) {
  if (args.size() != 1 && !(args.size() == 3 && args[1] == "--log"))
    throw tools::EUsage{"wrong arguments"};
  std::shared_ptr<foundation::TFileLogAppender> appender;
  foundation::TLogger& log = foundation::TLog::GetLogger("cmdline");
  if (args.size() == 3) {
    appender = std::make_shared<foundation::TFileLogAppender>(args[2]);
    log.AddAppender(appender);
  }
  TTxtFileSourceOptions options;
  try {
    options.LoadFromFile(args[0], "Unload");
  } catch (...) {
    if (appender) log.RemoveAppender(appender.get());
    throw;
  }
  if (appender) log.RemoveAppender(appender.get());
  std::cout << "sourceFile: " << options.GetSourceFile() << "\n"
            << "sourceUrl: " << options.SourceUrl() << "\n"
            << "itemName: " << options.ItemName() << "\n"
            << "description: " << options.GetSourceDescription() << "\n";
  return 0;
}

int RunFileSource(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "read") return RunRead({args.begin() + 1, args.end()});
  if (!args.empty() && args[0] == "load") return RunLoad({args.begin() + 1, args.end()});
  throw tools::EUsage{"unknown filesource command"};
}

const bool registered = tools::RegisterCommand(
    {"filesource",
     "filesource read FILE [--delimiter D] [--quote Q|None] [--header 0|1] [--encoding NAME] "
     "[--filename-column [--no-ext]] | filesource load INI [--log FILE]",
     RunFileSource});

}  // namespace
