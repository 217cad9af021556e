// dbtool dbwrite SOURCE --target CONNSTR --engine ENGINE --table [SCHEMA.]TABLE
//   [--columns C1,C2,...] [--mode Insert|Replace|Update|Upsert] [--key COLUMN]
//   [--write-mode WRITEMODE] [--errors N] [--log FILE]
// SOURCE is "--params WORDS --sql SQL" (the DB2 reader on a logon) or "--file FILE" with the
// options of "filesource read". Runs the record loop into the table through TDB2Writer (engine
// DB2) or TUniDBWriter and prints the status word, the converted and the failed rows
// ("Partly 6 1"); exits 0 (Success), 2 (Partly) or 1 (Failed, or any error: message on
// stderr).
#include "conversion/UConvertItem.h"
#include "conversion/UDB2Reader.h"
#include "conversion/UDBWriter.h"
#include "conversion/UDestOptions.h"
#include "conversion/UFileReader.h"
#include "conversion/UGridDataConverter.h"
#include "conversion/URunOptions.h"
#include "conversion/USourceOptions.h"
#include "conversion/UTableStruct.h"
#include "database/UConnection.h"
#include "database/UDataSet.h"
#include "foundation/UFileLogAppender.h"
#include "foundation/ULog.h"
#include "foundation/UTextUtil.h"
#include "platform/TextCase.h"
#include "tools/common/ToolCommands.h"
#include "tools/dbtool/DbParams.h"

#include <algorithm>
#include <charconv>

namespace {

using conversion::TDataReader;

// The reader of the command line as the item's source.
class TReaderSource : public conversion::TSourceOptions {
 public:
  explicit TReaderSource(TDataReader& reader) : FReader(&reader) {}
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  bool SameAs(const conversion::TDataConvertModel&) const override { return false; }
  void Refresh() override {}
  TDataReader* DataReader() override { return FReader; }
  std::unique_ptr<TDataReader> CreateDataReader() override { return nullptr; }
  void SetupDataReader() override {}
  std::string GetSourceDescription() const override { return FReader->GetSourceDescription(); }
  std::string GetItemName() const override { return "dbwrite"; }
  void SetItemName(const std::string&) override {}
  void SetSourceStoreValue(const std::string&, const std::string&) override {}
  std::string GetSourceStoreValue(const std::string&) const override { return ""; }

 private:
  TDataReader* FReader;
};

// The database writer as the item's destination.
class TWriterDest : public conversion::TDestOptions {
 public:
  explicit TWriterDest(conversion::TUniDBWriter& writer) : FWriter(&writer) {}
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  void InitParts() override {}
  void CreateDataWriter() override { SetDataWriter(FWriter); }
  std::string GetDestDescription() const override { return FWriter->GetDestDescription(); }
  std::string GetItemName() const override { return "dbwrite"; }
  void SetItemName(const std::string&) override {}

 private:
  conversion::TUniDBWriter* FWriter;
};

// The options of the command, in the order they are met.
struct TOptions {
  std::string Sql, File, Target, Engine, Table, Columns, Mode = "Insert", Key, WriteMode, Log;
  int Errors = 0;
  std::vector<std::string> ReadOptions;  // the filesource read options, as given
};

char OneCharacter(const std::string& option, const std::string& value) {
  if (value == "TAB") return '\t';
  if (value.size() != 1)
    throw tools::EUsage{option + " must be one character or TAB: '" + value + "'"};
  return value[0];
}

TOptions ParseOptions(std::vector<std::string>& args) {
  TOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option == "--filename-column" || option == "--no-ext") {
      options.ReadOptions.push_back(option);
      continue;
    }
    if (i + 1 >= args.size()) throw tools::EUsage{option + " needs a value"};
    const std::string& value = args[++i];
    if (option == "--sql") {
      options.Sql = value;
    } else if (option == "--file") {
      options.File = value;
    } else if (option == "--target") {
      options.Target = value;
    } else if (option == "--engine") {
      options.Engine = value;
    } else if (option == "--table") {
      options.Table = value;
    } else if (option == "--columns") {
      options.Columns = value;
    } else if (option == "--mode") {
      const std::string lower = platform::LowerCaseText(value);
      if (lower != "insert" && lower != "replace" && lower != "update" && lower != "upsert")
        throw tools::EUsage{"--mode must be Insert, Replace, Update or Upsert: '" + value + "'"};
      options.Mode = value;
    } else if (option == "--key") {
      options.Key = value;
    } else if (option == "--write-mode") {
      options.WriteMode = value;
    } else if (option == "--errors") {
      const auto [end, error] =
          std::from_chars(value.data(), value.data() + value.size(), options.Errors);
      if (value.empty() || error != std::errc() || end != value.data() + value.size())
        throw tools::EUsage{"--errors must be a whole number: '" + value + "'"};
    } else if (option == "--log") {
      options.Log = value;
    } else if (option == "--delimiter" || option == "--quote" || option == "--header" ||
               option == "--encoding") {
      options.ReadOptions.push_back(option);
      options.ReadOptions.push_back(value);
    } else {
      throw tools::EUsage{"unknown option '" + option + "'"};
    }
  }
  if (options.Target.empty() || options.Engine.empty() || options.Table.empty())
    throw tools::EUsage{"--target, --engine and --table are required"};
  if (options.File.empty() == options.Sql.empty())
    throw tools::EUsage{"give either --file FILE or --params WORDS --sql SQL"};
  return options;
}

std::unique_ptr<conversion::TTxtFileReader> FileReader(const TOptions& options) {
  auto reader = std::make_unique<conversion::TTxtFileReader>();
  reader->SetFileName(options.File);
  const std::vector<std::string>& args = options.ReadOptions;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--filename-column") {
      reader->SetAddFileNameColumn(true);
    } else if (args[i] == "--no-ext") {
      reader->SetFileNameWithoutExt(true);
    } else if (args[i] == "--delimiter") {
      reader->SetDelimiter(OneCharacter(args[i], args[i + 1]));
      ++i;
    } else if (args[i] == "--quote") {
      reader->SetQuote(args[i + 1] == "None" ? conversion::TTxtFileReader::kNoQuote
                                             : OneCharacter(args[i], args[i + 1]));
      ++i;
    } else if (args[i] == "--header") {
      if (args[i + 1] != "0" && args[i + 1] != "1") throw tools::EUsage{"--header must be 0 or 1"};
      reader->SetHasHeader(args[i + 1] == "1");
      ++i;
    } else if (args[i] == "--encoding") {
      reader->SetEncoding(args[i + 1]);
      ++i;
    }
  }
  return reader;
}

struct TCatalogColumn {
  std::string Name;
  int SqlType = 0;
  int Position = 0;
};

// The table's columns from the ODBC catalog, in table order.
std::vector<TCatalogColumn> ReadCatalogColumns(database::TConnection& connection,
                                               const std::string& schema,
                                               const std::string& table) {
  // SQLColumns: 4 COLUMN_NAME, 5 DATA_TYPE, 17 ORDINAL_POSITION (1-based numbers).
  platform::TOdbcStatement statement(connection.Odbc());
  statement.ReadColumns(schema, table);
  std::vector<TCatalogColumn> columns;
  while (statement.Fetch()) {
    TCatalogColumn column;
    column.Name = std::string(statement.Text(3));
    const std::string_view type = statement.Text(4);
    const std::string_view position = statement.Text(16);
    std::from_chars(type.data(), type.data() + type.size(), column.SqlType);
    std::from_chars(position.data(), position.data() + position.size(), column.Position);
    columns.push_back(std::move(column));
  }
  std::stable_sort(columns.begin(), columns.end(),
                   [](const auto& a, const auto& b) { return a.Position < b.Position; });
  if (columns.empty())
    throw database::EDatabase("Table " + (schema.empty() ? table : schema + "." + table) +
                              " has no columns in the destination's catalog (does it exist?)");
  return columns;
}

// The destination columns: the catalog's, or those --columns names in its order.
std::vector<TCatalogColumn> ChooseColumns(const std::vector<TCatalogColumn>& catalog,
                                          const std::string& list) {
  if (list.empty()) return catalog;
  std::vector<TCatalogColumn> chosen;
  for (const std::string& name : foundation::SplitString(list, ',')) {
    const auto found = std::find_if(catalog.begin(), catalog.end(), [&](const auto& column) {
      return platform::SameTextIgnoringCase(column.Name, name);
    });
    if (found == catalog.end())
      throw database::EDatabase("Column " + name + " is not a column of the destination table");
    chosen.push_back(*found);
  }
  return chosen;
}

int RunDbWrite(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  std::vector<std::string> params;
  if (std::find(args.begin(), args.end(), "--params") != args.end())
    params = dbtool::TakeParams(args);
  const TOptions options = ParseOptions(args);
  if (!options.Sql.empty() && params.empty()) throw tools::EUsage{"--sql needs --params"};

  std::shared_ptr<foundation::TFileLogAppender> appender;
  if (!options.Log.empty()) {
    appender = std::make_shared<foundation::TFileLogAppender>(options.Log);
    foundation::TLog::Global().AddAppender(appender);
  }
  struct TRemoveAppender {
    std::shared_ptr<foundation::TFileLogAppender>& Appender;
    ~TRemoveAppender() {
      if (Appender) foundation::TLog::Global().RemoveAppender(Appender.get());
    }
  } removeAppender{appender};

  // The source.
  std::unique_ptr<database::TDBObjectFactory> factory;
  std::unique_ptr<TDataReader> reader;
  if (!options.File.empty()) {
    reader = FileReader(options);
  } else {
    factory = dbtool::LogOn(params);
    auto db2 = std::make_unique<conversion::TDB2Reader>();
    db2->SetConnection(&factory->GetConnection());
    db2->SetSourceKind("Query");
    db2->SetSql(options.Sql);
    reader = std::move(db2);
  }

  // The destination: the connection string as given, the engine's dialect.
  database::TConnection target;
  target.SetProviderName(options.Engine);
  target.ConnectWith(options.Target);
  const std::size_t dot = options.Table.find('.');
  const std::string schema = dot == std::string::npos ? "" : options.Table.substr(0, dot);
  const std::string table =
      dot == std::string::npos ? options.Table : options.Table.substr(dot + 1);
  const std::vector<TCatalogColumn> columns =
      ChooseColumns(ReadCatalogColumns(target, schema, table), options.Columns);

  conversion::TTableStruct structure;
  structure.SetDBType(options.Engine);
  structure.SetSchema(schema);
  structure.SetTableName(table);
  structure.SetDestMode(options.Mode);
  structure.SetUpdateKey(options.Key);
  std::vector<std::string> names;
  for (const TCatalogColumn& column : columns) {
    names.push_back(column.Name);
    structure.FieldTypes()[column.Name] = database::FieldTypeOfSqlType(column.SqlType);
  }
  structure.SetFieldNames(names);

  std::unique_ptr<conversion::TUniDBWriter> writer;
  if (platform::LowerCaseText(options.Engine) == "db2")
    writer = foundation::TRttiUtil::CreateAs<conversion::TUniDBWriter>("UDB2Writer.TDB2Writer");
  else
    writer = std::make_unique<conversion::TUniDBWriter>();
  writer->SetTableStruct(&structure);
  writer->SetConnection(&target);
  if (!options.WriteMode.empty()) writer->SetWriteMode(options.WriteMode);

  TReaderSource source(*reader);
  TWriterDest dest(*writer);
  conversion::TConvertRowsSelectOptions rows;
  conversion::TConvertMiscOptions misc;
  misc.SetErrorsToAllow(options.Errors);
  conversion::TConvertItem item;
  item.SetSourceOptions(&source);
  item.SetDestOptions(&dest);
  item.SetRowsSelectOptions(&rows);
  item.SetMiscOptions(&misc);
  conversion::TGridDataConverter converter;
  converter.SetItem(&item);
  try {
    converter.Execute();
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    std::cout << "Failed " << converter.Status().ConvertedRows() << " "
              << converter.Status().ErrorCount() << "\n";
    return 1;
  }
  const conversion::TConvertStatus& status = converter.Status();
  const bool partly = status.ErrorCount() > 0 || converter.IsStopped();
  std::cout << (partly ? "Partly " : "Success ") << status.ConvertedRows() << " "
            << status.ErrorCount() << "\n";
  target.Odbc().Close();
  return partly ? 2 : 0;
}

const bool registered = tools::RegisterCommand(
    {"dbwrite",
     "dbwrite (--params WORDS --sql SQL | --file FILE [--delimiter D] [--quote Q|None] "
     "[--header 0|1] [--encoding NAME] [--filename-column [--no-ext]]) --target CONNSTR "
     "--engine ENGINE --table [SCHEMA.]TABLE [--columns C1,C2,...] "
     "[--mode Insert|Replace|Update|Upsert] [--key COLUMN] [--write-mode WRITEMODE] "
     "[--errors N] [--log FILE]",
     RunDbWrite});

}  // namespace
