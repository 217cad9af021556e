// The DB2 table creator: DB2's column types and large objects, DEFAULT clauses by type,
// identity columns, index names carrying the table name, and upper-case names.
#pragma once

#include "database/UTableCreator.h"

namespace db2 {

class TDB2TableCreator : public database::TTableCreator {
 public:
  TDB2TableCreator();

  std::string NormalizeNameCase(const std::string& name) const override;
  bool SupportsAutoIncrement() const override { return true; }
  // DB2 undoes CREATE TABLE and CREATE INDEX with a rollback.
  bool DdlInTransaction() const override { return true; }

 protected:
  std::unique_ptr<database::TDBHelper> CreateDBHelper() const override;
  // By the column's type as described (compared exactly): "timestamp" defaults to
  // CURRENT_TIMESTAMP, "smallint" takes true/false as 1/0 and other values unquoted, every
  // other type a quoted literal.
  std::string GetDefaultClause() const override;
  std::string GetAutoIncrementClause() const override;
  // DB2 index names are scoped to the schema: they get the table name appended.
  bool IndexNameScopedToTable() const override { return false; }
  void FillFieldTypes() override;
  void FillLobTypes() override;
};

}  // namespace db2
