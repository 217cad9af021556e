// A query on a connection: runs its SQL text and reads the result forward only, in blocks, so
// that a result of any size is read in bounded memory.
#pragma once

#include "database/UDataSet.h"

#include <cstdint>
#include <memory>
#include <string>

namespace database {

class TConnection;

class TQuery : public TDataSet {
 public:
  explicit TQuery(TConnection* connection = nullptr) : FConnection(connection) {}
  ~TQuery() override;

  TConnection* Connection() const { return FConnection; }
  void SetConnection(TConnection* connection);
  const std::string& SQL() const { return FSQL; }
  // Closes an open result first.
  void SetSQL(std::string sql);

  // Runs the SQL and stands on the first row (Eof when there is none). A statement that
  // returns no rows opens an empty result. A prepared statement runs as prepared. Throws
  // EDatabase with the server's message.
  void Open() override;
  // Prepares the SQL without running it: the fields describe its result, no row is read
  // (the query is not Active). Throws EDatabase with the server's message.
  void Prepare();
  bool Prepared() const { return FPrepared; }
  // Runs a statement that returns no result set.
  void ExecSQL();
  void Close() override;
  void Next() override;

  // Rows per block fetch of the next Open; 0: the driver layer's own choice.
  void SetFetchRows(int rows) { FFetchRows = rows; }
  int FetchRows() const { return FFetchRows; }
  // Rows per block fetch of the open result (0 when none is open).
  std::size_t BlockRows() const;
  // Results of the next Open are fetched ahead by a thread of their own while the caller works
  // through the rows (platform::TOdbcStatement::SetFetchAhead): for a result read through
  // with nothing else on the connection meanwhile.
  void SetFetchAhead(bool on) { FFetchAhead = on; }

  // Rows changed by the last ExecSQL; -1 when unknown.
  std::int64_t RowsAffected() const { return FRowsAffected; }

 protected:
  bool ValueIsNull(std::size_t index) const override;
  std::string_view ValueText(std::size_t index) const override;
  bool ReadValueText(std::size_t index, std::string& out) const override;
  bool ReadValueNumber(std::size_t index, double& value) const override;

 private:
  platform::TOdbcStatement& Statement();

  TConnection* FConnection;
  std::string FSQL;
  std::unique_ptr<platform::TOdbcStatement> FStatement;
  std::int64_t FRowsAffected = -1;
  bool FPrepared = false;
  int FFetchRows = 0;  // FStatement holds FSQL prepared and not yet run
  bool FFetchAhead = false;
};

}  // namespace database
