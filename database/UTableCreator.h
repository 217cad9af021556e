// Turns a table description into CREATE TABLE and CREATE INDEX statements of one engine, runs
// them through an SQL executor, and offers the name rules the create-table dialog applies
// while the user edits. Engine subclasses supply the dialect, the column types, the default
// and identity clauses and the name case; they are created by name
// ("UDB2TableCreator.TDB2TableCreator").
#pragma once

#include "database/UDBHelper.h"
#include "database/UFieldInfo.h"
#include "database/USqlExecutor.h"
#include "database/UTableInfo.h"
#include "foundation/URttiUtil.h"

#include <memory>
#include <string>
#include <vector>

namespace database {

class TTableCreator : public foundation::TObject {
 public:
  TTableCreator(const TTableCreator&) = delete;
  TTableCreator& operator=(const TTableCreator&) = delete;

  void SetTableInfo(TTableInfo* tableInfo) { FTableInfo = tableInfo; }
  TTableInfo* TableInfo() const { return FTableInfo; }
  virtual void SetSqlExecutor(TSqlExecutor* sqlExecutor) { FSqlExecutor = sqlExecutor; }
  TSqlExecutor* SqlExecutor() const { return FSqlExecutor; }
  const TDBHelper& DBHelper() const { return *FDBHelper; }

  // BuildSql, then RunSql; RunSql's result.
  [[nodiscard]] bool Execute();
  // MarkUniqueKeys, BuildCreateTableSql, BuildIndexSql. Throws EDatabase without a
  // description.
  void BuildSql();
  // Runs the CREATE TABLE statement and, only when it succeeded, the index statements (their
  // results are not looked at), all or nothing: in one transaction where the engine undoes
  // table statements (DdlInTransaction) and the executor offers one, else a table made before a
  // failing index is dropped again. A failing statement raises EDatabase saying what was
  // created and what was undone, the executor's message after it; throws EDatabase without an
  // executor.
  [[nodiscard]] bool RunSql();
  // The columns of every primary key and of every single-column unique index become NOT NULL
  // in the description.
  void MarkUniqueKeys();
  void BuildCreateTableSql();
  void BuildIndexSql();
  // CreateTableSql + CR LF, then every index statement followed by CR LF.
  std::string GetSqlText() const;

  const std::string& CreateTableSql() const { return FCreateTableSql; }
  const std::vector<std::string>& IndexSqls() const { return FIndexSqls; }
  // The column names of the last statement, cut to the length limit and made unique.
  const std::vector<std::string>& UniqueFieldNames() const { return FUniqueFieldNames; }

  // Name rules of the create-table dialog. Normalising trims, removes quote characters and
  // "(", ")", "'", "#", "$", turns separators into "_", cuts to the length limit and applies
  // the engine's name case; field names also lose redundant parts of a dotted path.
  std::string NormalizeTableName(const std::string& text) const;
  std::string NormalizeFieldName(const std::string& text) const;
  // Empty for a valid name, else the message ("Table Name length can not > 255.",
  // "Field Name can not contain char \" # \".").
  std::string CheckTableName(const std::string& name) const;
  std::string CheckFieldName(const std::string& name) const;
  std::string CheckIndexName(const std::string& name) const;

  const std::vector<std::string>& FieldTypeList() const { return FFieldTypeList; }
  const std::vector<std::string>& FieldTypeModes() const { return FFieldTypeModes; }
  const std::vector<std::string>& LobTypes() const { return FLobTypes; }
  const std::string& DefaultFieldType() const { return FDefaultFieldType; }

  virtual int GetMaxTableNameLength() const { return 255; }
  // Also the limit of index names.
  virtual int GetMaxFieldNameLength() const { return 255; }
  virtual std::string NormalizeNameCase(const std::string& name) const { return name; }
  virtual bool SupportsAutoIncrement() const { return false; }
  virtual bool SupportsDefaultValue() const { return true; }
  virtual bool SupportsNotNull() const { return true; }
  virtual bool SupportsIndexes() const { return true; }
  // The engine undoes CREATE TABLE and CREATE INDEX with a rollback.
  virtual bool DdlInTransaction() const { return false; }

 protected:
  TTableCreator();
  // The rest of construction, which needs the subclass's overrides: every subclass's
  // constructor calls it once.
  void Initialize();

  virtual void BeforeCreate() {}
  virtual void AfterCreate() {}
  virtual std::unique_ptr<TDBHelper> CreateDBHelper() const = 0;
  virtual std::string GetQualifiedTableName() const;
  virtual std::string MapFieldType(const std::string& type) const { return type; }
  // Written after the column's type when FieldInfo().DefaultValue is not empty.
  virtual std::string GetDefaultClause() const = 0;
  virtual std::string GetAutoIncrementClause() const = 0;
  virtual std::string GetTableSuffix() const { return {}; }
  // False: index names get "_" + the table name appended, as the engine's index names are
  // scoped to the schema.
  virtual bool IndexNameScopedToTable() const { return true; }
  // Fill FieldTypeList and DefaultFieldType, and LobTypes.
  virtual void FillFieldTypes() = 0;
  virtual void FillLobTypes() = 0;

  const TFieldInfo& FieldInfo() const { return FFieldInfo; }
  std::vector<std::string>& MutableFieldTypeList() { return FFieldTypeList; }
  std::vector<std::string>& MutableLobTypes() { return FLobTypes; }
  void SetDefaultFieldType(std::string type) { FDefaultFieldType = std::move(type); }

 private:
  void MakeUniqueFieldNames();
  void LoadFieldInfo(const std::string& uniqueName, const std::string& describedName);
  std::string IndexName(const std::string& name, const std::vector<std::string>& used) const;
  std::string CheckName(const std::string& name, int maxLength, const std::string& kind) const;
  std::string RemoveRefusedChars(const std::string& text) const;
  std::string ReplaceSeparators(const std::string& text) const;
  // The description; throws EDatabase when none is set.
  TTableInfo& RequireTableInfo() const;

  // Why the table is not there and what was undone, for a statement (the table when index is
  // negative) that failed with message.
  std::string FailedCreateText(int index, bool transaction, bool tableMade,
                               const std::string& message);

  std::string FCreateTableSql;
  std::vector<std::string> FIndexSqls;
  std::vector<std::string> FIndexNames;      // of FIndexSqls
  std::vector<std::string> FQuoteChars;      // removed from names
  std::vector<std::string> FRemovedChars;    // removed from names, refused by the checks
  std::vector<std::string> FSeparatorChars;  // "_" in names, refused by the checks
  std::vector<std::string> FWideChars;       // "_" in names
  TTableInfo* FTableInfo = nullptr;
  TFieldInfo FFieldInfo;
  TSqlExecutor* FSqlExecutor = nullptr;
  std::unique_ptr<TDBHelper> FDBHelper;
  std::vector<std::string> FUniqueFieldNames;
  std::string FDefaultFieldType;
  std::vector<std::string> FFieldTypeList;
  std::vector<std::string> FFieldTypeModes;
  std::vector<std::string> FLobTypes;
};

}  // namespace database
