// The database reader: runs the source's SELECT on a connection and reads its result forward
// only, a block of rows per round trip, handing each value out as text. The DB2 reader
// (UDB2Reader) differs only in how it counts rows.
//
// A reader never changes the database, whatever its SQL says: from the first statement it runs
// to the end of the read (EndRead or Close), the connection works in a transaction of its own
// that is rolled back then, and a statement that would control that transaction or make a
// change no rollback takes back is refused before anything runs.
#pragma once

#include "conversion/UDataReader.h"

#include "database/UQuery.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace database {
class TConnection;
class TDBHelper;
}  // namespace database

namespace conversion {

class TUniDBReader : public TDBReader {
 public:
  TUniDBReader();
  // Rolls back what an unclosed reader ran.
  ~TUniDBReader() override;

  // Runs Sql once (statements before the last run as a script; the last one's rows are
  // read), fills FieldNames, counts the rows (at most one counting statement) and stands on
  // row 1. An Open that follows OpenForRun keeps the result that one opened, as long as no row
  // was moved past and Sql is the same: the statements run once per run. Throws EDatabase with
  // the server's message, EConversion for a statement refused (see above).
  void Open() override;
  // Open without counting, for the run's own Open that follows (the source learns the columns
  // of a query from the statements before the last one only by running them).
  void OpenForRun();
  // Fills FieldNames from the prepared and described last statement without running anything:
  // the statements before it do not run either (they run once, with the rows), so a last
  // statement that needs what they make describes nothing here. The total is unknown and no
  // row follows. A failure leaves the reader closed and is logged.
  void OpenFirst(std::int64_t rowCount) override;
  // Ends the read before the output is finished: closes the result and rolls the reader's
  // transaction back. Throws EDatabase when that fails (a server that stalls in the rollback):
  // what the read ran may not have been taken back, and the item fails.
  void EndRead() override;
  void Close() override;
  // Moves forward to the row; never backwards. Index 1 on a moved reader throws "Query is nil",
  // "Query is not active" or "Query is end".
  void GotoIndex(std::int64_t index) override;
  bool HasNext() override { return FQuery.Active() && !FQuery.Eof(); }
  void Next() override;
  std::string GetFieldName(int column) const override;
  std::string GetValue(int column) const override { return FieldToText(column, false); }
  std::string FilteredValue(int column) const override { return FieldToText(column, true); }
  void ReadFilteredValue(int column, std::string& value) const override;
  bool IsNull(int column) const override;
  bool ReadCell(int column, std::string& value) const override;
  bool ReadNumber(int column, double& value) const override;
  // "ReadBuffer" of config.ini: the rows a reader opened for its first rows asks for. The run's
  // own reads fetch blocks sized to the row's width (a few hundred rows), whatever this and
  // the driver's own prefetch say.
  void SetFetchRows(int rows) override { FFetchRows = rows; }
  int GetFetchRows() const override { return FFetchRows; }
  // Rows per block fetch of the open result.
  std::size_t BlockRows() const { return FQuery.BlockRows(); }

  // The large-object files written since the reader was opened.
  void RemoveWrittenFiles() noexcept override;

  virtual void SetConnection(database::TConnection* connection);
  // TotalRows := the rows of a counting query over Sql; -1 when it fails.
  virtual void CalcTotalRows();

  database::TConnection* Connection() const { return FConnection; }

  // The result columns (name, type) of the statement the last OpenFirst or Open described, and
  // that statement; they outlast Close. Described after the statements before it ran, in the
  // same transaction: what those made (a temporary table, a setting) is gone again afterwards.
  using TDescribedFields = std::vector<std::pair<std::string, foundation::TFieldType>>;
  const TDescribedFields& DescribedFields() const { return FDescribedFields; }
  const std::string& DescribedStatement() const { return FDescribedStatement; }

 protected:
  std::int64_t CountRowsByQuery();

 private:
  std::string FieldToText(int column, bool filtered) const;
  // Whether large objects go to files of their own (the blob options say so).
  bool LobsToFiles() const;
  // The large object of the current row written to its own file; the value is the path.
  std::string LobFieldToText(const database::TField& field) const;
  void RunLeadingStatements(const std::vector<std::string>& statements);
  // Refuses the statements, then runs the leading ones and the last (run) or prepares the last
  // alone, and fills FieldNames.
  void OpenQuery(bool run);
  void OpenRows(bool count);
  // Autocommit off until EndReading, when the connection had it on (otherwise a transaction
  // that is not the reader's is open, and the reader leaves it alone).
  void BeginReading();
  // Rolls back everything run since BeginReading and turns autocommit on again; throws
  // EDatabase when that fails.
  void RollBackReading();
  // RollBackReading, its failure only logged.
  void EndReading() noexcept;

  database::TConnection* FConnection = nullptr;  // not owned
  bool FInTransaction = false;                   // between BeginReading and EndReading
  bool FKeptForRun = false;                      // OpenForRun's result waits for the run's Open
  std::string FKeptSql;                          // the Sql it ran
  TDescribedFields FDescribedFields;
  std::string FDescribedStatement;
  database::TQuery FQuery;
  int FFetchRows;
  std::vector<char> FLobColumnFlags;  // by column: it holds large objects
  std::unique_ptr<database::TDBHelper> FDBHelper;
  // Large-object files written since Open: records first..last, one file per column named.
  // Their names follow from these, so a long run keeps no list of paths.
  mutable std::int64_t FLobFirstRecord = -1;
  mutable std::int64_t FLobLastRecord = -1;
  mutable std::vector<std::string> FLobColumns;
};

}  // namespace conversion
