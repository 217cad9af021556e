// The SQL dialect of a database engine: quoting of names and literals, row limits, upserts,
// date functions, large-object type names and a few switches. The base holds the defaults;
// each engine's subclass overrides what differs. Dialects are stateless and are created by
// name from the engine key ("UDB2DBHelper.TDB2DBHelper").
#pragma once

#include "foundation/UDataTypeUtil.h"
#include "foundation/URttiUtil.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace database {

class TConnection;

// The float values that have no number literal.
enum class TNonFinite { NaN, Infinity, NegativeInfinity };

class TDBHelper : public foundation::TObject {
 public:
  // Quotes a schema, table or column name for statements. Base: unchanged.
  virtual std::string QuoteName(const std::string& name) const;
  // The content of a string literal (without the enclosing quotes): every "'" doubled.
  std::string QuoteValue(const std::string& text) const;
  // The same content appended to out, where a writer builds its statements.
  virtual void AppendQuotedValue(std::string& out, std::string_view text) const;
  virtual bool UseTransaction() const { return true; }
  virtual int GetCommitInterval() const { return 1000; }
  // Whether a table emptied with DELETE stays as it was until the transaction commits (no
  // implicit commit, no immediate truncate): a Replace then empties and refills it as one
  // transaction. Base: false.
  virtual bool EmptiesTableInTransaction() const { return false; }
  // Asked after a failed statement within a transaction that holds written rows: whether the
  // engine kept the transaction with all but the failed statement (true) or ended or aborted it
  // (false); nothing where the engine cannot tell, and the writer takes its rows back and
  // writes them again. Base: nothing.
  virtual std::optional<bool> TransactionKept(TConnection& /*connection*/) const {
    return std::nullopt;
  }
  // The statement that keeps a second Replace off the table until this transaction ends
  // (without wait: failing at once when another holds it); empty where the DELETE itself locks
  // enough. Base: empty.
  virtual std::string GetReplaceLockSql(const std::string& /*qualifiedTable*/,
                                        bool /*wait*/) const {
    return {};
  }
  // One insert-or-update statement; values are complete SQL expressions in column order.
  // Base: throws EDatabase "Abstract Error".
  virtual std::string GetUpsertSql(const std::string& schema, const std::string& table,
                                   const std::string& keyColumn,
                                   const std::vector<std::string>& columnNames,
                                   const std::vector<std::string>& values) const;
  virtual std::string GetParamExpression(const std::string& paramName,
                                         const std::string& dbTypeName) const;
  virtual std::string GetLobParamExpression(const std::string& paramName,
                                            const std::string& dbTypeName) const;
  virtual std::string GetCurrentTimeKeyword() const { return {}; }
  // Base: throws EDatabase "Abstract Error".
  virtual bool HasStringToDateFunction() const;
  // Base: empty when HasStringToDateFunction is false; otherwise throws
  // "Class: <class> Should implement GetStringToDateFunction".
  virtual std::string GetStringToDateFunction(foundation::TFieldType fieldType) const;
  // A cheap one-row query that tells whether a connection is alive; empty: none.
  virtual std::string GetCurrentTimeSql() const { return {}; }
  virtual std::string LimitRows(const std::string& sql, int rowCount) const;
  virtual std::string GetDateColumnExpr(const std::string& column, const std::string& format) const;
  virtual std::string GetNumberColumnExpr(const std::string& column,
                                          const std::string& format) const;
  // The literal of binary data given as hexadecimal text. Base: X'<hex>' (DB2, MySQL,
  // SQLite). Throws EDatabase where the engine's scripts cannot hold binary values.
  virtual std::string BinaryLiteral(std::string_view hex) const;
  // The literal of a float that is no finite number; empty where the engine cannot hold it.
  // Base: empty.
  virtual std::string NonFiniteLiteral(TNonFinite /*value*/) const { return {}; }
  virtual std::string GetBlobTypeName() const { return "BLOB"; }
  virtual std::string GetClobTypeName() const { return "CLOB"; }
  virtual bool CanUseDirectLoad(TConnection& connection) const;
  // Whether a query's row count may be taken from the open result's own count.
  virtual bool CanUseRecordCount(TConnection& connection, const std::string& sql) const;
  virtual bool DialectFlagA() const { return false; }
  virtual bool DialectFlagB() const { return false; }
  virtual bool DialectFlagC() const { return false; }
  // Rewrites the types of column=type pairs into types the engine accepts. Base: nothing.
  virtual void AdjustFieldTypes(std::vector<std::pair<std::string, std::string>>& fieldTypes) const;

  // QuoteName(trimmed table), preceded by QuoteName(trimmed schema) + "." when the schema is
  // not blank.
  std::string QualifiedName(const std::string& schema, const std::string& table) const;
  // Every name through QuoteName, joined by ",".
  std::string QuoteNameList(const std::vector<std::string>& names) const;

 protected:
  // A well-formed quoted identifier (open ... close, every inner close doubled) is returned
  // as it is; any other name gets its close characters doubled and is enclosed.
  static std::string QuoteIdentifier(const std::string& name, char open, char close);

  // The pieces the upsert forms are written from; every list is joined by "," without blanks.
  struct TUpsertParts {
    std::string Target;        // QualifiedName(schema, table)
    std::string Columns;       // the quoted column names
    std::string Values;        // the values as given
    std::string KeyCondition;  // QuoteName(key) + "=" + the key's value
    std::string Sets;          // QuoteName(column) + "=" + value for every column but the key
    std::string Assignments;   // the same for every column, the key included
  };
  // Throws EDatabase when the column and value counts differ, or (withKey) when the key is
  // not one of the columns.
  TUpsertParts BuildUpsertParts(const std::string& schema, const std::string& table,
                                const std::string& keyColumn,
                                const std::vector<std::string>& columnNames,
                                const std::vector<std::string>& values, bool withKey) const;
};

}  // namespace database
