#include "database/UQuery.h"

#include "database/EDatabase.h"
#include "database/UConnection.h"

namespace database {

TQuery::~TQuery() = default;

void TQuery::SetConnection(TConnection* connection) {
  Close();
  FConnection = connection;
}

void TQuery::SetSQL(std::string sql) {
  Close();
  FSQL = std::move(sql);
}

platform::TOdbcStatement& TQuery::Statement() {
  if (FConnection == nullptr) throw EDatabase("Connection is not defined");
  // A new statement per run: the connection may have been opened again since the last one.
  FStatement = std::make_unique<platform::TOdbcStatement>(FConnection->Odbc());
  if (FFetchRows > 0) FStatement->SetMaxBlockRows(static_cast<std::size_t>(FFetchRows));
  FStatement->SetFetchAhead(FFetchAhead);
  return *FStatement;
}

void TQuery::Prepare() {
  Close();
  try {
    platform::TOdbcStatement& statement = Statement();
    statement.Prepare(FSQL);
    std::vector<platform::TOdbcColumn> columns;
    for (std::size_t index = 0; index < statement.ColumnCount(); ++index)
      columns.push_back(statement.Column(index));
    SetColumns(columns);
    FPrepared = true;
  } catch (const platform::EOdbc& error) {
    Close();
    throw EDatabase(error.what());
  }
}

void TQuery::Open() {
  const bool prepared = FPrepared && FStatement != nullptr;
  if (!prepared) Close();
  FPrepared = false;
  try {
    platform::TOdbcStatement& statement = prepared ? *FStatement : Statement();
    if (prepared)
      statement.ExecutePrepared();
    else
      statement.Execute(FSQL);
    std::vector<platform::TOdbcColumn> columns;
    for (std::size_t index = 0; index < statement.ColumnCount(); ++index)
      columns.push_back(statement.Column(index));
    SetColumns(columns);
    SetActive(true);
    SetEof(!statement.Fetch());
  } catch (const platform::EOdbc& error) {
    Close();
    throw EDatabase(error.what());
  }
}

void TQuery::ExecSQL() {
  Close();
  try {
    platform::TOdbcStatement& statement = Statement();
    statement.Execute(FSQL);
    FRowsAffected = statement.AffectedRows();
    FStatement.reset();
  } catch (const platform::EOdbc& error) {
    FStatement.reset();
    throw EDatabase(error.what());
  }
}

std::size_t TQuery::BlockRows() const {
  return Active() && FStatement ? FStatement->BlockRows() : 0;
}

void TQuery::Close() {
  FStatement.reset();
  FPrepared = false;
  ClearFields();
  SetActive(false);
  SetEof(true);
}

void TQuery::Next() {
  if (!Active() || Eof()) return;
  try {
    SetEof(!FStatement->Fetch());
  } catch (const platform::EOdbc& error) {
    throw EDatabase(error.what());
  }
}

bool TQuery::ValueIsNull(std::size_t index) const {
  if (!Active() || Eof()) return true;
  return FStatement->IsNull(index);
}

std::string_view TQuery::ValueText(std::size_t index) const {
  if (!Active() || Eof()) return {};
  try {
    return FStatement->Text(index);
  } catch (const platform::EOdbc& error) {
    throw EDatabase(error.what());
  }
}

bool TQuery::ReadValueNumber(std::size_t index, double& value) const {
  if (!Active() || Eof()) return false;
  return FStatement->ReadNumber(index, value);
}

bool TQuery::ReadValueText(std::size_t index, std::string& out) const {
  if (!Active() || Eof()) {
    out.clear();
    return false;
  }
  try {
    return FStatement->ReadText(index, out);
  } catch (const platform::EOdbc& error) {
    throw EDatabase(error.what());
  }
}

}  // namespace database
