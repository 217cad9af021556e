// dbtool session show FILE       load a session file through the session object factory and
//                                print its model tree, one "name: value" line each
// dbtool session resave FILE     load the session file and save it back over itself (the old
//                                content goes to FILE.bak)
// dbtool session saveas FILE OUT load the session file and save it into OUT
// dbtool session checkname TEXT EXT
//                                the "Save Session" dialog's check with default extension EXT:
//                                prints the final name (the file exists afterwards), or prints
//                                the message on stderr and exits 1
// No database is connected: table and query sources load without columns.
#include "app/USessionManager.h"
#include "conversion/UConvertSession.h"
#include "conversion/UFileDestOptions.h"
#include "conversion/UFolderContainOptions.h"
#include "conversion/UQuerySourceOptions.h"
#include "conversion/USchemaChoiceOptions.h"
#include "conversion/USourceSetOptions.h"
#include "conversion/UTableSourceOptions.h"
#include "exporters/UTxtExportOptions.h"
#include "tools/common/ToolCommands.h"

#include "platform/TypeName.h"

#include <iostream>

namespace {

using namespace conversion;

std::string Join(const std::vector<std::string>& items) {
  return JoinTexts(items, "|");
}

// Line breaks shown as "\n", so that every value stays on its line.
std::string OneLine(const std::string& text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    result += text[i] == '\n' || text[i] == '\r' ? std::string("\\n") : std::string(1, text[i]);
  }
  return result;
}

void PrintExport(const TFileExportOptions& options) {
  std::cout << "export: " << platform::ShortClassName(typeid(options)) << "\n";
  if (const auto* txt = dynamic_cast<const exporters::TTxtExportOptions*>(&options)) {
    std::cout << "delimiter: " << txt->Delimiter() << "\nquotedBy: " << txt->QuotedBy()
              << "\nquotedNumber: " << txt->QuotedNumber() << "\nheader: " << txt->Header()
              << "\ntrailing: " << txt->Trailing() << "\nreplaceCRLF: " << txt->ReplaceCRLF()
              << "\n";
  }
}

void PrintSource(const TSourceOptions& source) {
  std::cout << "source: " << platform::ShortClassName(typeid(source))
            << "\nsetType: " << source.SetType() << "\nmapColumns: " << source.MapColumns()
            << "\nselectedNames: " << Join(source.SelectedNames()) << "\n";
  if (const auto* table = dynamic_cast<const TTableSourceOptions*>(&source))
    std::cout << "schema: " << table->GetSchema() << "\ntable: " << table->GetTable() << "\n";
  if (const auto* query = dynamic_cast<const TQuerySourceOptions*>(&source))
    std::cout << "sql: " << OneLine(query->Sql()) << "\n";
}

void PrintSession(const TConvertSession& session) {
  const TConvertTypeOptions& type = session.ConvertTypeOptions();
  std::cout << "convertType: " << type.ConvertType() << "\nsourceType: " << type.SourceType()
            << "\ndestType: " << type.DestType() << "\n";
  for (const TDataConvertModel* model : session.Models())
    std::cout << "model: " << platform::ShortClassName(typeid(*model)) << "\n";
  if (const auto* set = dynamic_cast<const TNItemSourceSetOptions*>(&session.SourceSetOptions()))
    std::cout << "items: " << Join(set->GetItems()) << "\n";
  PrintSource(session.SourceSetOptions().SourceOptions());
  if (const auto* dest =
          dynamic_cast<const TFileDestOptions*>(&session.DestSetOptions().DestOptions())) {
    std::cout << "destFile: " << dest->GetDestFile()
              << "\nencoding: " << dest->FileOptions().Encoding()
              << "\nfields: " << dest->FieldsText() << "\n";
  }
  if (const auto* set = dynamic_cast<const TNItemDestSetOptions*>(&session.DestSetOptions())) {
    auto& folder = dynamic_cast<TFolderContainOptions&>(set->ContainOptions());
    std::cout << "destFolder: " << folder.FolderOptions().DestFolder()
              << "\nencoding: " << folder.FolderOptions().Encoding() << "\n";
    PrintExport(folder.ExportOptions());
    // The extension matters only where the folder names the item files.
    std::cout << "defaultExt: " << folder.ExportOptions().GetDefaultExt() << "\n";
  } else if (const auto* dest =
                 dynamic_cast<const TFileDestOptions*>(&session.DestSetOptions().DestOptions())) {
    PrintExport(dest->ExportOptions());
  }
  std::cout << "itemCount: " << session.GetItemCount()
            << "\nloadRowsType: " << session.RowsSelectOptions().LoadRowsType()
            << "\nloadRows: " << session.RowsSelectOptions().LoadRows()
            << "\nskipRows: " << session.RowsSelectOptions().SkipRows()
            << "\nerrorsToAllow: " << session.MiscOptions().ErrorsToAllow()
            << "\nlogFile: " << session.MiscOptions().LogFile() << "\n";
}

int RunSession(const std::vector<std::string>& args) {
  tools::RequireArgs(args, 2, 3);
  if (args[0] == "checkname") {
    tools::RequireArgs(args, 3, 3);
    const app::TFileNameCheck check = app::CheckSessionFileName(args[1], args[2]);
    (check.Passed ? std::cout : std::cerr)
        << (check.Passed ? check.FileName : check.Message) << "\n";
    return check.Passed ? 0 : 1;
  }
  auto factory = TLombericSessionObjectFactory::Create();
  SetSessionObjectFactory(factory.get());
  const std::string& command = args[0];
  std::unique_ptr<TConvertSession> session = factory->NewSessionFromFile(args[1]);
  int result = 0;
  if (command == "show" && args.size() == 2) {
    PrintSession(*session);
  } else if (command == "resave" && args.size() == 2) {
    session->SaveToFile(args[1]);
  } else if (command == "saveas" && args.size() == 3) {
    session->SaveToFile(args[2]);
  } else {
    SetSessionObjectFactory(nullptr);
    throw tools::EUsage{"unknown session command '" + command + "'"};
  }
  session.reset();
  SetSessionObjectFactory(nullptr);
  return result;
}

const bool registered =
    tools::RegisterCommand({"session",
                            "session show FILE | session resave FILE | session saveas FILE OUT | "
                            "session checkname TEXT EXT",
                            RunSession});

}  // namespace
