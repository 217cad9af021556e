#include "database/UTableCreator.h"

#include "database/EDatabase.h"
#include "database/UDBImportSettings.h"
#include "foundation/UTextUtil.h"

#include "platform/TextCase.h"
#include "platform/Utf16.h"

#include <algorithm>

namespace database {

namespace {

const char* const kLineEnd = "\r\n";

bool ContainsIgnoringCase(const std::vector<std::string>& list, const std::string& text) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& item) {
    return platform::SameTextIgnoringCase(item, text);
  });
}

// The first maxLength UTF-16 units of the text.
std::string CutTo(const std::string& text, int maxLength) {
  return std::string(platform::Utf16Left(text, static_cast<std::size_t>(std::max(maxLength, 0))));
}

int Utf16Size(const std::string& text) {
  return static_cast<int>(platform::Utf16Length(text));
}

std::string ReplaceAll(const std::string& text, const std::string& old,
                       const std::string& replacement) {
  return foundation::FastStringReplace(text, old, replacement, foundation::kReplaceAll);
}

bool EndsWithIgnoringCase(const std::string& text, const std::string& ending) {
  if (ending.size() > text.size()) return false;
  return platform::SameTextIgnoringCase(text.substr(text.size() - ending.size()), ending);
}

// Names of nested sources ("orders.order.id", "item-list.list.x") lose the parts that only
// repeat the next one: a plural container before its element, or a prefix-"-"-name whose
// name part the next element starts with.
std::string SimplifyDottedPath(const std::string& name) {
  if (name.find('.') == std::string::npos) return name;
  const std::vector<std::string> parts = foundation::SplitString(name, '.');
  std::string current = name;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string& part = parts[i];
    const std::string& next = parts[i + 1];
    if (part == next + "s") {
      const std::size_t at = current.find(part + ".");
      if (at != std::string::npos) current.erase(0, at + part.size() + 1);
      continue;
    }
    const std::size_t dash = part.find('-');
    if (dash == std::string::npos) continue;
    if (next.rfind(part.substr(dash + 1), 0) != 0) continue;
    const std::size_t at = current.find(part);
    if (at != std::string::npos) current.replace(at, part.size(), part.substr(0, dash));
  }
  return current;
}

}  // namespace

TTableCreator::TTableCreator() = default;

void TTableCreator::Initialize() {
  FillFieldTypes();
  FillLobTypes();
  FQuoteChars = {"\"", "[", "]"};
  FRemovedChars = {"(", ")", "'", "#", "$"};
  FSeparatorChars = {" ", "\t", "|", "/", ".", ",", ";", ":", "-", "+", "<br/>", "<br>"};
  FWideChars = {"\xEF\xBC\x88", "\xEF\xBC\x89"};  // U+FF08, U+FF09: full-width parentheses
  FDBHelper = CreateDBHelper();
  // The modes are the engine's own default and text types, taken before a configured default
  // replaces the engine's.
  FFieldTypeModes = {platform::LowerCaseText(FDefaultFieldType),
                     platform::LowerCaseText(FDBHelper->GetClobTypeName())};
  if (!TDBImportSettings::DefaultFieldType().empty())
    FDefaultFieldType = TDBImportSettings::DefaultFieldType();
}

bool TTableCreator::Execute() {
  BuildSql();
  return RunSql();
}

void TTableCreator::BuildSql() {
  MarkUniqueKeys();
  BuildCreateTableSql();
  BuildIndexSql();
}

bool TTableCreator::RunSql() {
  if (FSqlExecutor == nullptr)
    throw EDatabase("create table " + GetQualifiedTableName() + ": no SQL executor is set");
  BeforeCreate();
  // Half a table (one whose index failed) is no table: an OK again would find it there.
  const bool transaction = DdlInTransaction() && FSqlExecutor->BeginTransaction();
  bool created = false;
  int index = -1;
  try {
    created = FSqlExecutor->Execute(FCreateTableSql);
    if (created) {
      for (index = 0; index < static_cast<int>(FIndexSqls.size()); ++index) {
        // A false result of an index leaves the created table as it is.
        static_cast<void>(FSqlExecutor->Execute(FIndexSqls[static_cast<std::size_t>(index)]));
      }
    }
    if (transaction) {
      index = static_cast<int>(FIndexSqls.size());
      FSqlExecutor->Commit();
    }
  } catch (const std::exception& error) {
    if (transaction) FSqlExecutor->Rollback();
    throw EDatabase(FailedCreateText(index, transaction, index >= 0, error.what()));
  }
  AfterCreate();
  return created;
}

std::string TTableCreator::FailedCreateText(int index, bool transaction, bool tableMade,
                                            const std::string& message) {
  const std::string table = GetQualifiedTableName();
  std::string what;
  if (index < 0)
    what = "The table " + table + " was not created.";
  else if (index < static_cast<int>(FIndexNames.size()))
    what = "The table " + table + " was not created: its index " +
           FIndexNames[static_cast<std::size_t>(index)] + " could not be made.";
  else
    what = "The table " + table + " was not created: its statements could not be committed.";
  if (!tableMade || transaction)
    return what + " Nothing was changed in the database.\n\n" + message;
  // The engine keeps a created table whatever follows: it is dropped again.
  try {
    static_cast<void>(FSqlExecutor->Execute("drop table " + table));
  } catch (const std::exception& error) {
    return "The table " + table + " was created, but its index " +
           FIndexNames[static_cast<std::size_t>(index)] +
           " could not be made, and dropping the table again failed: " + error.what() +
           "\nDrop the table before creating it again.\n\n" + message;
  }
  return what + " The table made before it was dropped again: nothing was changed in the " +
         "database.\n\n" + message;
}

TTableInfo& TTableCreator::RequireTableInfo() const {
  if (FTableInfo == nullptr) throw EDatabase("the table creator has no table description");
  return *FTableInfo;
}

void TTableCreator::MarkUniqueKeys() {
  TTableInfo& info = RequireTableInfo();
  for (const auto& [column, flag] : info.PrimaryKeys().Items())
    if (TTableInfo::FlagValue(flag)) info.NotNulls().SetValue(column, TTableInfo::FlagText(true));
  for (const auto& [index, kind] : info.IndexTypes().Items()) {
    if (kind != "UNIQUE") continue;
    const std::string columns = info.IndexColumns().Value(index);
    if (columns.find(',') != std::string::npos) continue;
    info.NotNulls().SetValue(columns, TTableInfo::FlagText(true));
  }
}

void TTableCreator::MakeUniqueFieldNames() {
  FUniqueFieldNames.clear();
  const int maxLength = GetMaxFieldNameLength();
  for (const std::string& described : RequireTableInfo().FieldNames()) {
    std::string name = CutTo(described, maxLength);
    if (ContainsIgnoringCase(FUniqueFieldNames, name)) {
      if (Utf16Size(name) == maxLength) name = CutTo(name, maxLength - 2);
      int number = 2;
      while (ContainsIgnoringCase(FUniqueFieldNames, name + "_" + std::to_string(number))) ++number;
      name += "_" + std::to_string(number);
    }
    FUniqueFieldNames.push_back(name);
  }
}

void TTableCreator::LoadFieldInfo(const std::string& uniqueName, const std::string& describedName) {
  // The description is read under the name it gives the column: a name cut to the length
  // limit would otherwise lose its type, flags and default.
  const TTableInfo& info = RequireTableInfo();
  FFieldInfo.FieldName = uniqueName;
  FFieldInfo.DataType = info.FieldTypes().Value(describedName);
  if (FFieldInfo.DataType.empty()) FFieldInfo.DataType = FDefaultFieldType;
  FFieldInfo.NotNull = TTableInfo::FlagValue(info.NotNulls().Value(describedName));
  FFieldInfo.PrimaryKey = TTableInfo::FlagValue(info.PrimaryKeys().Value(describedName));
  FFieldInfo.AutoIncrement = TTableInfo::FlagValue(info.AutoIncrements().Value(describedName));
  FFieldInfo.DefaultValue = foundation::TrimText(info.DefaultValues().Value(describedName));
}

void TTableCreator::BuildCreateTableSql() {
  const TTableInfo& info = RequireTableInfo();
  MakeUniqueFieldNames();
  std::string sql = "create table " + GetQualifiedTableName() + " (" + kLineEnd;
  std::string keys;
  for (std::size_t i = 0; i < FUniqueFieldNames.size(); ++i) {
    const std::string& name = FUniqueFieldNames[i];
    LoadFieldInfo(name, info.FieldNames()[i]);
    sql += FDBHelper->QuoteName(name) + " " + MapFieldType(FFieldInfo.DataType);
    if (!FFieldInfo.DefaultValue.empty()) sql += GetDefaultClause();
    if (FFieldInfo.NotNull) sql += " not null ";
    if (FFieldInfo.AutoIncrement) sql += GetAutoIncrementClause();
    sql += std::string(",") + kLineEnd;
    if (FFieldInfo.PrimaryKey) keys += FDBHelper->QuoteName(name) + ",";
  }
  // A type written as "integer primary key" already declares the key.
  if (!keys.empty() && platform::UpperCaseText(sql).find("PRIMARY KEY") == std::string::npos) {
    std::string constraintName = ReplaceAll(ReplaceAll(info.TableName(), " ", ""), "-", "_");
    constraintName = CutTo("pk_" + constraintName, GetMaxFieldNameLength());
    sql += "CONSTRAINT " + constraintName + " PRIMARY KEY(" +
           foundation::RemoveTrailingChar(keys, ',') + ")";
  } else {
    sql = foundation::RemoveTrailingChar(foundation::TrimText(sql), ',');
  }
  FCreateTableSql = sql + kLineEnd + ")" + GetTableSuffix();
}

std::string TTableCreator::IndexName(const std::string& name,
                                     const std::vector<std::string>& used) const {
  const TTableInfo& info = RequireTableInfo();
  std::string result = name;
  if (!IndexNameScopedToTable() && !EndsWithIgnoringCase(result, info.TableName()))
    result += "_" + info.TableName();
  result = ReplaceAll(result, " ", "");
  result = CutTo(result, GetMaxFieldNameLength());
  result = ReplaceAll(result, ".", "_");
  if (!ContainsIgnoringCase(used, result)) return result;
  // A taken name loses its last three characters for "_2", "_3", ...: the same statements
  // come out of every run.
  const std::string stem = Utf16Size(result) > 3 ? CutTo(result, Utf16Size(result) - 3) : result;
  for (int number = 2;; ++number) {
    const std::string suffix = "_" + std::to_string(number);
    const int room = GetMaxFieldNameLength() - Utf16Size(suffix);
    const std::string candidate = CutTo(stem, room) + suffix;
    if (!ContainsIgnoringCase(used, candidate)) return candidate;
  }
}

void TTableCreator::BuildIndexSql() {
  const TTableInfo& info = RequireTableInfo();
  FIndexSqls.clear();
  FIndexNames.clear();
  std::vector<std::string> used;
  for (const auto& [index, columnList] : info.IndexColumns().Items()) {
    const std::vector<std::string> columns = foundation::SplitString(columnList, ',');
    const bool overKey = std::any_of(columns.begin(), columns.end(), [&](const std::string& c) {
      return TTableInfo::FlagValue(info.PrimaryKeys().Value(c));
    });
    if (overKey) continue;  // the primary key's own index exists already
    const std::string kind = info.IndexTypes().Value(index);
    const std::string name = IndexName(index, used);
    used.push_back(name);
    FIndexNames.push_back(name);
    FIndexSqls.push_back("create " + std::string(kind == "UNIQUE" ? "unique " : "") + "index " +
                         name + " on " + GetQualifiedTableName() + " (" +
                         FDBHelper->QuoteNameList(columns) + ")");
  }
}

std::string TTableCreator::GetSqlText() const {
  std::string text = FCreateTableSql + kLineEnd;
  for (const std::string& indexSql : FIndexSqls) text += indexSql + kLineEnd;
  return text;
}

std::string TTableCreator::GetQualifiedTableName() const {
  const TTableInfo& info = RequireTableInfo();
  return FDBHelper->QualifiedName(info.Schema(), info.TableName());
}

std::string TTableCreator::RemoveRefusedChars(const std::string& text) const {
  std::string result = text;
  for (const std::string& quote : FQuoteChars) result = ReplaceAll(result, quote, "");
  for (const std::string& removed : FRemovedChars) result = ReplaceAll(result, removed, "");
  return result;
}

std::string TTableCreator::ReplaceSeparators(const std::string& text) const {
  std::string result = text;
  for (const std::string& separator : FSeparatorChars) result = ReplaceAll(result, separator, "_");
  for (const std::string& wide : FWideChars) result = ReplaceAll(result, wide, "_");
  return result;
}

std::string TTableCreator::NormalizeTableName(const std::string& text) const {
  std::string name = ReplaceSeparators(RemoveRefusedChars(foundation::TrimText(text)));
  return NormalizeNameCase(CutTo(name, GetMaxTableNameLength()));
}

std::string TTableCreator::NormalizeFieldName(const std::string& text) const {
  std::string name = SimplifyDottedPath(RemoveRefusedChars(foundation::TrimText(text)));
  return NormalizeNameCase(CutTo(ReplaceSeparators(name), GetMaxFieldNameLength()));
}

std::string TTableCreator::CheckName(const std::string& name, int maxLength,
                                     const std::string& kind) const {
  if (Utf16Size(name) > maxLength)
    return kind + " length can not > " + std::to_string(maxLength) + ".";
  std::string found;
  for (const auto* list : {&FRemovedChars, &FSeparatorChars})
    for (const std::string& refused : *list)
      if (name.find(refused) != std::string::npos) found += refused + " ";
  if (found.empty()) return {};
  return kind + " can not contain char \" " + found + " \".";
}

std::string TTableCreator::CheckTableName(const std::string& name) const {
  return CheckName(name, GetMaxTableNameLength(), "Table Name");
}

std::string TTableCreator::CheckFieldName(const std::string& name) const {
  return CheckName(name, GetMaxFieldNameLength(), "Field Name");
}

std::string TTableCreator::CheckIndexName(const std::string& name) const {
  return CheckName(name, GetMaxFieldNameLength(), "Index Name");
}

}  // namespace database
