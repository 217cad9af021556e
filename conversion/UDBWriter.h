// The database writers: rows into a table of the destination connection, through the statement
// builder and one of the write strategies. TDB2Writer is created by its registered name.
#pragma once

#include "conversion/UDBWriteExecutor.h"
#include "conversion/UDataWriter.h"
#include "conversion/USqlCreator.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace database {
class TConnection;
}

namespace conversion {

class TTableStruct;

class TDBWriter : public TDataWriter {
 public:
  TDBWriter();
  ~TDBWriter() override;

  // The destination table's column names.
  const std::vector<std::string>& GetFieldNames() const override;
  bool NeedInitBySourceTableStruct() const override { return false; }
  bool NeedReadSourceSample() const override;
  void ReadSourceSample(const std::vector<std::vector<std::string>>& rows) override;
  const std::string& GetDestMode() const;

  // The destination table's structure (not owned); the statement builder works on it.
  void SetTableStruct(TTableStruct* structure);
  TTableStruct* TableStruct() const { return FTableStruct; }
  TSqlCreator& SqlCreator() { return *FSqlCreator; }
  const TSqlCreator& SqlCreator() const { return *FSqlCreator; }

 private:
  TTableStruct* FTableStruct = nullptr;  // not owned
  std::unique_ptr<TSqlCreator> FSqlCreator;
};

class TUniDBWriter : public TDBWriter {
 public:
  TUniDBWriter();
  ~TUniDBWriter() override;

  // Throws "FieldNames is not init." without destination columns; with DestMode "Replace"
  // empties the table: where the dialect's engine can, with a DELETE in the transaction that
  // the run's rows are written in (committed by AfterWork, rolled back by AbortWork); elsewhere
  // at once (truncate, else delete). A failing delete raises its statement and the database's
  // message. Creates the strategy of GetWriteMode and starts it.
  void BeforeWork() override;
  // Finishes the strategy (what it holds is written and committed) and frees it; commits the
  // Replace's transaction.
  void AfterWork() override;
  // Rolls back what is not yet committed. Never throws.
  void AbortWork() noexcept override;
  std::int64_t RowsNotDurable() const override;
  void SetValue(int columnIndex, const std::string& value) override;
  void SetNull(int columnIndex) override;
  void Write() override;
  // "To Table: " + the qualified table name.
  std::string GetDestDescription() const override;

  // The destination connection (not owned); its provider name is the engine of the dialect.
  void SetConnection(database::TConnection* connection) { FConnection = connection; }
  database::TConnection* Connection() const { return FConnection; }
  const std::string& WriteMode() const { return FWriteMode; }
  // A strategy chosen by its WriteMode text ahead of the writer's own.
  void SetWriteMode(std::string mode) { FWriteMode = std::move(mode); }
  std::int64_t RowIndex() const { return FRowIndex; }

 protected:
  // Sets WriteMode: "one_by_one" unless one was chosen.
  virtual void GetWriteMode();
  // Hooks around the table preparation; BeforePrepare may set SkipWork.
  virtual void BeforePrepare() {}
  virtual void AfterPrepare() {}
  virtual void AfterFinish() {}
  void SetSkipWork(bool value) { FSkipWork = value; }

 private:
  void PrepareTable();
  // Replace where the engine can: the table locked against a second Replace (waiting for one
  // that holds it) and emptied inside the transaction its rows are written in.
  void EmptyInTransaction();
  std::unique_ptr<TDBWriteExecutor> CreateExecutor() const;

  database::TConnection* FConnection = nullptr;  // not owned
  std::unique_ptr<TDBWriteExecutor> FExecutor;
  std::int64_t FRowIndex = 0;  // 0-based index of the current row
  bool FSkipWork = false;
  bool FEnclosed = false;       // the run's rows and the emptying commit as one transaction
  bool FEmptiedAtOnce = false;  // the table was emptied and committed before the first row
  std::string FWriteMode;
};

class TDB2Writer : public TUniDBWriter {
 protected:
  void GetWriteMode() override;
};

}  // namespace conversion
