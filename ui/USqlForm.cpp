/*
 * Runs SQL typed in an editor against an ODBC database and shows either a grid of rows or a panel
 * of messages. RunSql takes the script through define replacement, splitting and execution; the
 * last statement's open result moves into the result model, which reads further rows on demand and
 * keeps each row as one packed record. When a single plain select names one table, PrepareEditing
 * names it to the model for editing: edits stay in memory until ApplyUpdates posts them in one
 * transaction or CancelUpdates drops them. Init has to supply the factory before a run.
 */
#include "ui/USqlForm.h"

#include "app/UAppSettings.h"
#include "database/EDatabase.h"
#include "database/UConnection.h"
#include "database/UDBObjectFactory.h"
#include "database/UDataSet.h"
#include "database/UScript.h"
#include "database/UTableInfo.h"
#include "database/db2/UDB2RecordCounter.h"
#include "foundation/UDataTypeUtil.h"
#include "foundation/ULog.h"
#include "ui/EUi.h"
#include "ui/UCodeEditor.h"
#include "ui/UControls.h"
#include "ui/UDialogs.h"
#include "ui/UGuard.h"
#include "ui/UWizardLauncher.h"

#include "platform/Odbc.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

namespace ui {

namespace {

constexpr int kMaxColumnWidth = 200;          // a wide column is cut to this on showing a result
constexpr std::int64_t kProgressStep = 1000;  // affected rows between progress texts

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char may give for UTF-8 bytes above 127.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Strips white space at the front only; text made of nothing else gives an empty string. "\n
// SELECT 1 " becomes "select 1 ".
std::string TrimmedLower(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  return first == std::string::npos ? std::string() : Lower(text.substr(first));
}

// rfind with position 0 can match at the very start only, so a long script is not searched
// through.
bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

}  // namespace

// ---------------------------------------------------------------- result model

TSqlResultModel::TSqlResultModel(QObject* parent) : QAbstractTableModel(parent) {}

TSqlResultModel::~TSqlResultModel() = default;

// Takes over a statement, or null to empty the grid. Everything tied to the former result goes,
// pending edits and the base table included, so SetBaseTable has to be called again for the new
// one. Each TRecord pointer taken before is invalid afterwards, because the blocks that hold the
// records are released.
void TSqlResultModel::Reset(std::unique_ptr<platform::TOdbcStatement> statement) {
  beginResetModel();
  FStatement = std::move(statement);
  FColumns.clear();
  FKinds.clear();
  FNumeric.clear();
  FRows.clear();
  FDeleted.clear();
  FBaseTable.clear();
  FKeyColumns.clear();
  // clear() alone keeps the capacity, which after a result of millions of rows is a large array.
  FRows.shrink_to_fit();
  FBlocks.clear();
  // The free pointer led into a block just released; with no free words left, the next NewRecord
  // has to start a new block.
  FFree = nullptr;
  FFreeWords = 0;
  if (FStatement) {
    for (std::size_t index = 0; index < FStatement->ColumnCount(); ++index) {
      FColumns.push_back(FStatement->Column(index).Name);
      FKinds.push_back(static_cast<int>(FStatement->Column(index).Kind));
      // Decimals arrive as text: the column's SQL type says it holds numbers.
      FNumeric.push_back(foundation::IsNumberType(
          database::FieldTypeOfSqlType(FStatement->Column(index).SqlType)));
    }
    // A statement without columns has no rows to give. Dropping it keeps canFetchMore false, so
    // the view never asks it for any.
    if (FColumns.empty()) FStatement.reset();
  }
  endResetModel();
}

// Reserves one record: a word per column, then the text of all values end to end. Each column word
// holds the offset where its value ends, with kNullMark added for NULL. Three columns and 5 bytes
// of text take 3 + (5 + 3) / 4 = 5 words. The memory comes unfilled, so the caller must write
// every column word. Records are neither moved nor released one by one, which lets rows and saved
// originals hold bare pointers.
std::uint32_t* TSqlResultModel::NewRecord(std::size_t textSize) {
  constexpr std::size_t kBlockWords = std::size_t{1} << 18;  // 1 MB
  const std::size_t words = FColumns.size() + (textSize + 3) / 4;
  // What is left of the current block stays unused when the record does not fit; the older blocks
  // remain in FBlocks, as rows still point into them.
  if (words > FFreeWords) {
    // A record larger than a block (long memo text) gets a block of its own.
    const std::size_t size = std::max(words, kBlockWords);
    FBlocks.push_back(std::make_unique_for_overwrite<std::uint32_t[]>(size));
    FFree = FBlocks.back().get();
    FFreeWords = size;
  }
  std::uint32_t* record = FFree;
  FFree += words;
  FFreeWords -= words;
  return record;
}

// A value begins where the one before it ends. "ab", NULL and "cde" are stored as the ends 2, 2
// with the mark, and 5, so the third value starts at 2 and has 5 - 2 = 3 bytes. NULL and empty
// text both come out empty; only the mark tells them apart. The view points into the store and
// holds until Reset.
std::string_view TSqlResultModel::TextOf(TRecord record, std::size_t column) const {
  const std::uint32_t start = column == 0 ? 0 : record[column - 1] & ~kNullMark;
  return {reinterpret_cast<const char*>(record + FColumns.size()) + start,
          (record[column] & ~kNullMark) - start};
}

// Reads up to count rows, or all that remain when count is negative. The rows are gathered first
// and added in one insert, so the views get one signal per call and not one per row. At the end of
// the data the statement is released, which is also what turns canFetchMore false.
void TSqlResultModel::Fetch(int count) {
  if (!FStatement) return;
  // Each value is copied once, into the store, with no allocation per row.
  const std::size_t columns = FColumns.size();
  std::vector<std::string_view> values(columns);
  std::vector<unsigned char> nulls(columns);
  std::vector<TRow> rows;
  if (count > 0) rows.reserve(static_cast<std::size_t>(count));
  const auto add = [&] {
    // beginInsertRows needs a range of at least one row, so a call that read nothing sends no
    // signal.
    if (rows.empty()) return;
    const int first = static_cast<int>(FRows.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    FRows.insert(FRows.end(), rows.begin(), rows.end());
    endInsertRows();
  };
  try {
    while (count < 0 || static_cast<int>(rows.size()) < count) {
      if (!FStatement->Fetch()) {
        FStatement.reset();
        break;
      }
      // Each row is passed over twice: NewRecord must know the whole text size first, so the first
      // pass collects views and lengths and the second copies them, before the next row is
      // fetched.
      std::size_t textSize = 0;
      for (std::size_t column = 0; column < columns; ++column) {
        nulls[column] = FStatement->IsNull(column) ? 1 : 0;
        values[column] = nulls[column] != 0 ? std::string_view() : FStatement->Text(column);
        textSize += values[column].size();
      }
      std::uint32_t* record = NewRecord(textSize);
      char* text = reinterpret_cast<char*>(record + columns);
      std::uint32_t end = 0;
      for (std::size_t column = 0; column < columns; ++column) {
        const std::string_view value = values[column];
        // memcpy must not be given a null pointer even for zero bytes, and an empty view, as used
        // for NULL, carries one.
        if (!value.empty()) std::memcpy(text + end, value.data(), value.size());
        end += static_cast<std::uint32_t>(value.size());
        // The end is written for a NULL too, unchanged from the column before, because TextOf
        // takes the start of the next value from it.
        record[column] = end | (nulls[column] != 0 ? kNullMark : 0);
      }
      rows.push_back({record});
    }
  } catch (const platform::EOdbc& error) {
    FStatement.reset();  // the rows read so far stay; the failure goes to the window
    add();
    throw database::EDatabase(error.what());
  }
  add();
}

void TSqlResultModel::FetchAll() {
  Fetch(-1);
}

// The last column's end offset is the length of the whole record's text, so one word per row is
// enough. Separators are not included; CopyText adds its own allowance for them.
std::size_t TSqlResultModel::TextSize() const {
  std::size_t size = 0;
  if (FColumns.empty()) return 0;
  for (const TRow& row : FRows) size += row.Values[FColumns.size() - 1] & ~kNullMark;
  return size;
}

// A column out of range gives an empty name instead of an error.
std::string TSqlResultModel::ColumnName(int column) const {
  return column >= 0 && column < static_cast<int>(FColumns.size()) ? FColumns[column]
                                                                   : std::string();
}

bool TSqlResultModel::IsMemoColumn(int column) const {
  return column >= 0 && column < static_cast<int>(FKinds.size()) &&
         FKinds[column] == static_cast<int>(platform::TOdbcValueKind::LongText);
}

// Covers short and long binary values. Such columns cannot be edited, are left out of the WHERE
// clause unless they belong to the key, and open in the text viewer on a double click.
bool TSqlResultModel::IsBytesColumn(int column) const {
  return column >= 0 && column < static_cast<int>(FKinds.size()) &&
         (FKinds[column] == static_cast<int>(platform::TOdbcValueKind::Binary) ||
          FKinds[column] == static_cast<int>(platform::TOdbcValueKind::LongBinary));
}

bool TSqlResultModel::IsNumericColumn(int column) const {
  return column >= 0 && column < static_cast<int>(FNumeric.size()) && FNumeric[column];
}

// There is no range check here or in Value: the row must have been fetched and the column must
// exist.
bool TSqlResultModel::IsNull(int row, int column) const {
  return (FRows[row].Values[column] & kNullMark) != 0;
}

std::string_view TSqlResultModel::Value(int row, int column) const {
  return TextOf(FRows[row].Values, static_cast<std::size_t>(column));
}

// Counts the rows fetched so far, not those the query has; the count grows with each Fetch. A
// valid parent gives 0, as a table has no child rows.
int TSqlResultModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TSqlResultModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

// Alignment follows the column's SQL type and not the text in the cell, so a NULL in a number
// column stands at the right as well.
QVariant TSqlResultModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int row = index.row();
  const int column = index.column();
  switch (role) {
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(
          (IsNumericColumn(column) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    case Qt::ForegroundRole:
      if (IsNull(row, column)) return QColor(Qt::gray);
      return {};
    case Qt::FontRole:
      if (IsNull(row, column)) {
        QFont font;
        font.setItalic(true);
        return font;
      }
      return {};
    case Qt::DisplayRole:
      // NULL is told apart from an empty text; the editor still opens empty on it.
      if (IsNull(row, column)) return QString(kNullText);
      [[fallthrough]];
    case Qt::EditRole: {
      const std::string_view value = Value(row, column);
      return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
    }
    default:
      return {};
  }
}

// Row titles count from 1, which is also how RowList names rows in messages.
QVariant TSqlResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) return Q(ColumnName(section));
  return section + 1;
}

// An open statement is the sign that rows may remain: Fetch releases it at the end of the data and
// on a failure, so a broken read is not tried again.
bool TSqlResultModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && FStatement != nullptr;
}

// The view calls this by itself while scrolling, where no caller could take an exception, so the
// failure is reported here. FetchAll throws to its caller instead.
void TSqlResultModel::fetchMore(const QModelIndex& parent) {
  if (parent.isValid()) return;
  try {
    Fetch(kFetchRows);
  } catch (const std::exception& error) {
    HandleUiException(error);
  }
}

// Gives the table of a plain select as written, or an empty string when the rows cannot be traced
// to one table. "select * from hr.emp where id = 1" gives "hr.emp". An alias or a second table
// after a comma fails the pattern, since only where, order by, a semicolon or the end may follow
// the name.
std::string SingleBaseTable(const std::string& sql) {
  // Static, so the pattern is compiled on the first call only. Group 1 is the column list, group 2
  // the table or its schema, group 3 the dot and the name after it. The tail uses [\s\S] because a
  // dot does not match a line break.
  static const std::regex kSelect(
      R"(^\s*select\s+(.+?)\s+from\s+("[^"]+"|[\w$#@]+)(\s*\.\s*("[^"]+"|[\w$#@]+))?)"
      R"((\s+(where|order\s+by)\b[\s\S]*)?\s*;?\s*$)",
      std::regex::icase);
  std::smatch match;
  if (!std::regex_match(sql, match, kSelect)) return {};
  const std::string columns = Lower(match[1].str());
  const std::string lower = Lower(sql);
  // A bracket in the column list means a function or a subquery, and distinct merges rows; in both
  // cases a shown value or row need not be one in the table.
  if (columns.find('(') != std::string::npos || columns.rfind("distinct", 0) == 0) return {};
  // The words are looked for in the whole statement, so one inside a text literal also turns
  // editing off: the check errs towards a read-only result.
  for (const char* word : {" join ", " union ", " group by ", " having ", " intersect ", " except ",
                           " fetch first "}) {
    if (lower.find(word) != std::string::npos) return {};
  }
  return match[2].str() + match[3].str();
}

// Ties the result to its table and turns key names into column positions, ignoring case: the keys
// ID and LINE in a result of ID, NAME, LINE become 0 and 2. It must come after Reset, which fills
// FColumns and clears both fields. With no keys given, WhereClause falls back to comparing the
// values.
void TSqlResultModel::SetBaseTable(std::string table, std::vector<std::string> keyColumns) {
  FBaseTable = std::move(table);
  FKeyColumns.clear();
  for (const std::string& key : keyColumns) {
    int found = -1;
    for (int column = 0; column < static_cast<int>(FColumns.size()); ++column) {
      if (QString::fromStdString(FColumns[column]).compare(Q(key), Qt::CaseInsensitive) == 0)
        found = column;
    }
    if (found < 0) {  // a key column the result lacks: every original value is the key
      FKeyColumns.clear();
      break;
    }
    FKeyColumns.push_back(found);
  }
}

// Gives a copy, nullopt for NULL and an empty string for empty text, so comparing two results also
// tells NULL from empty.
std::optional<std::string> TSqlResultModel::ValueOf(TRecord record, std::size_t column) const {
  if ((record[column] & kNullMark) != 0) return std::nullopt;
  return std::string(TextOf(record, column));
}

// Builds a whole new record with one value replaced, since the values lie packed and a longer one
// would not fit in place: with the ends 2 and 5, changing "ab" to "abcd" gives 4 and 7. The old
// record stays untouched in its block, and setData relies on that when it keeps it as Original.
void TSqlResultModel::SetValue(TRow& row, std::size_t column,
                               const std::optional<std::string>& value) {
  std::vector<std::optional<std::string>> values;
  std::size_t textSize = 0;
  for (std::size_t index = 0; index < FColumns.size(); ++index) {
    values.push_back(index == column ? value : ValueOf(row.Values, index));
    if (values.back()) textSize += values.back()->size();
  }
  std::uint32_t* record = NewRecord(textSize);
  char* text = reinterpret_cast<char*>(record + FColumns.size());
  std::uint32_t end = 0;
  for (std::size_t index = 0; index < values.size(); ++index) {
    if (values[index]) {
      std::memcpy(text + end, values[index]->data(), values[index]->size());
      end += static_cast<std::uint32_t>(values[index]->size());
    }
    record[index] = end | (values[index].has_value() ? 0 : kNullMark);
  }
  row.Values = record;
}

// A row edited back to its first values still counts as changed, because its state stays Modified;
// PendingUpdates then makes no statement for it.
bool TSqlResultModel::HasChanges() const {
  return !FDeleted.empty() || std::any_of(FRows.begin(), FRows.end(), [](const TRow& row) {
    return row.State != TRowState::Unchanged;
  });
}

Qt::ItemFlags TSqlResultModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (Editable() && index.isValid() && !IsBytesColumn(index.column())) flags |= Qt::ItemIsEditable;
  return flags;
}

// Repeats the conditions of flags(), because PasteClick calls it directly without an editor that
// would have checked them. Returns true when the text is the same as before, without marking the
// row.
bool TSqlResultModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!Editable() || !index.isValid() || role != Qt::EditRole || IsBytesColumn(index.column()))
    return false;
  TRow& row = FRows[static_cast<std::size_t>(index.row())];
  const std::string text = value.toString().toStdString();
  const auto column = static_cast<std::size_t>(index.column());
  // An optional without a value never equals a text, not even an empty one, so a NULL cell gets
  // past this line and needs the check that follows.
  if (ValueOf(row.Values, column) == text) return true;
  // An editor closed without typing on a NULL leaves the NULL.
  if (text.empty() && IsNull(index.row(), index.column())) return true;
  // The original is kept at the first edit only, so that later edits of the row are still compared
  // with the values as read. An inserted row stays Inserted: it has no original and needs an
  // insert, not an update.
  if (row.State == TRowState::Unchanged) {
    row.Original = row.Values;
    row.State = TRowState::Modified;
  }
  SetValue(row, column, text);
  emit dataChanged(index, index);
  return true;
}

// Adds a row that exists only in the grid until it is posted. The position is held between 0 and
// the row count, so a row number past the end appends.
void TSqlResultModel::InsertRow(int row) {
  if (!Editable()) return;
  row = std::clamp(row, 0, rowCount());
  std::uint32_t* record = NewRecord(0);
  // End offset 0 with the mark in every column makes a row of NULLs. Columns still NULL when
  // posting are left out of the insert and get their defaults.
  std::fill_n(record, FColumns.size(), kNullMark);
  const TRow fresh{record, nullptr, TRowState::Inserted};
  beginInsertRows({}, row, row);
  FRows.insert(FRows.begin() + row, fresh);
  endInsertRows();
}

// Takes the row out of the grid and remembers it for posting or cancelling; a row out of range is
// ignored, such as the -1 NavigatorClick passes when no cell is current.
void TSqlResultModel::DeleteRow(int row) {
  if (!Editable() || row < 0 || row >= rowCount()) return;
  TRow& doomed = FRows[static_cast<std::size_t>(row)];
  // A row inserted here never reached the database and is simply forgotten. For a modified row the
  // original values are remembered, because the WHERE clause of the delete must match what the
  // table holds.
  if (doomed.State != TRowState::Inserted) {
    FDeleted.push_back({row, {doomed.Original != nullptr ? doomed.Original : doomed.Values}});
  }
  beginRemoveRows({}, row, row);
  FRows.erase(FRows.begin() + row);
  endRemoveRows();
}

// Brings back the rows as read. Deleted rows return in reverse order, because each position was
// taken after the deletions before it: deleting B and then C from A, B, C stores position 1 twice,
// and putting back C at 1, then B at 1, gives A, B, C again.
void TSqlResultModel::CancelUpdates() {
  beginResetModel();
  for (auto it = FDeleted.rbegin(); it != FDeleted.rend(); ++it) {
    // A remembered position can lie past the end: a row inserted here and later deleted was
    // counted in it, but is not in FDeleted to come back.
    const auto position =
        std::min<std::size_t>(static_cast<std::size_t>(it->Position), FRows.size());
    FRows.insert(FRows.begin() + static_cast<std::ptrdiff_t>(position), it->Row);
  }
  FDeleted.clear();
  std::vector<TRow> kept;
  for (TRow& row : FRows) {
    // Inserted rows may go only now, as the positions used above were counted with them in place.
    if (row.State == TRowState::Inserted) continue;
    if (row.State == TRowState::Modified) {
      // Only Values is given, so the state and the original go back to their defaults.
      row = {row.Original};
    }
    kept.push_back(row);
  }
  FRows = std::move(kept);
  endResetModel();
}

// Puts a column name between double quotes and doubles those inside it, so that mixed case, blanks
// and reserved words reach the server unchanged.
std::string TSqlResultModel::Quoted(const std::string& name) const {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

namespace {
// Every value, a number too, is written as quoted text with its quotes doubled: O'Brien becomes
// 'O''Brien' and 5 becomes '5'. A missing value becomes the word NULL.
std::string Literal(const std::optional<std::string>& value) {
  if (!value) return "NULL";
  std::string out = "'";
  for (char c : *value) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}
}  // namespace

// Key columns come first, then the other comparable ones. With the key ID = 7 and an empty NAME
// column that is NULL, the result is: where "ID" = '7' and "NAME" is null.
std::string TSqlResultModel::WhereClause(TRecord original) const {
  // The key finds the row; every other value as read makes sure nobody changed it since. The
  // large values are left out, as most engines cannot compare them, and so are floating-point
  // ones beside a key: their text need not compare equal in the column's own precision.
  std::vector<int> columns = FKeyColumns;
  // Read before the loop, which appends to the same list; later on, a result without a key would
  // look keyed and lose its floating-point columns.
  const bool keyed = !columns.empty();
  for (int column = 0; column < static_cast<int>(FColumns.size()); ++column) {
    if (std::find(columns.begin(), columns.end(), column) != columns.end()) continue;
    if (IsMemoColumn(column) || IsBytesColumn(column)) continue;
    if (keyed && FKinds[static_cast<std::size_t>(column)] ==
                     static_cast<int>(platform::TOdbcValueKind::Float))
      continue;
    columns.push_back(column);
  }
  std::string where;
  for (int column : columns) {
    if (!where.empty()) where += " and ";
    // In SQL a comparison with NULL never holds, so a NULL needs "is null" to find its row.
    const auto value = ValueOf(original, static_cast<std::size_t>(column));
    where += Quoted(FColumns[column]) + (value ? " = " + Literal(value) : " is null");
  }
  return " where " + where;
}

// Turns the edits into statements without running them. Updates and inserts come in grid order,
// followed by the deletes, each with the row number that ApplyUpdates names in its message.
std::vector<TSqlResultModel::TUpdate> TSqlResultModel::PendingUpdates() const {
  std::vector<TUpdate> updates;
  for (std::size_t index = 0; index < FRows.size(); ++index) {
    const TRow& row = FRows[index];
    const int rowNumber = static_cast<int>(index);
    if (row.State == TRowState::Modified) {
      std::string set;
      for (std::size_t column = 0; column < FColumns.size(); ++column) {
        const auto value = ValueOf(row.Values, column);
        // Only columns whose value really differs are set. If none does, the SET list stays empty
        // and no update is made for the row.
        if (value == ValueOf(row.Original, column)) continue;
        if (!set.empty()) set += ", ";
        set += Quoted(FColumns[column]) + " = " + Literal(value);
      }
      if (!set.empty())
        updates.push_back(
            {"update " + FBaseTable + " set " + set + WhereClause(row.Original), rowNumber});
    } else if (row.State == TRowState::Inserted) {
      std::string names;
      std::string values;
      for (std::size_t column = 0; column < FColumns.size(); ++column) {
        const auto value = ValueOf(row.Values, column);
        if (!value) continue;  // the column's default
        names += (names.empty() ? "" : ", ") + Quoted(FColumns[column]);
        values += (values.empty() ? "" : ", ") + Literal(value);
      }
      // An empty column list is not valid in an insert, so a row with no value filled in uses the
      // "default values" form.
      updates.push_back(
          {names.empty() ? "insert into " + FBaseTable + " default values"
                         : "insert into " + FBaseTable + " (" + names + ") values (" + values + ")",
           rowNumber, true});
    }
  }
  // The original values were stored on deletion, so they serve for the WHERE clause directly.
  // Position is the row's place at the time it was deleted.
  for (const TDeleted& deleted : FDeleted)
    updates.push_back(
        {"delete from " + FBaseTable + WhereClause(deleted.Row.Values), deleted.Position});
  return updates;
}

// Gives the texts alone, from the same source ApplyUpdates runs, so they match what would be
// posted at this moment.
std::vector<std::string> TSqlResultModel::UpdateStatements() const {
  std::vector<std::string> statements;
  for (TUpdate& update : PendingUpdates()) statements.push_back(std::move(update.Sql));
  return statements;
}

namespace {

// "row 3", "rows 3 and 7", "rows 3, 5 and 7": as the grid numbers them.
std::string RowList(const std::vector<int>& rows) {
  std::string text = rows.size() == 1 ? "row " : "rows ";
  for (std::size_t index = 0; index < rows.size(); ++index) {
    if (index > 0) text += index + 1 == rows.size() ? " and " : ", ";
    text += std::to_string(rows[index] + 1);
  }
  return text;
}

}  // namespace

// Posts all edits in one transaction: either every statement takes effect or none does. Each
// update or delete must reach exactly one row. On failure the edits stay in the model and the
// error is thrown as EDatabase, so the user can correct them and post again.
void TSqlResultModel::ApplyUpdates(database::TConnection& connection) {
  const std::vector<TUpdate> updates = PendingUpdates();
  if (updates.empty()) return;
  platform::TOdbcConnection& odbc = connection.Odbc();
  const bool autoCommit = odbc.AutoCommit();
  odbc.SetAutoCommit(false);
  try {
    // Every row someone else changed is named at once, not only the first one met.
    std::vector<int> changedElsewhere;
    for (const TUpdate& update : updates) {
      platform::TOdbcStatement statement(odbc);
      statement.Execute(update.Sql);
      // An insert has no WHERE clause that could miss its row; if it fails, Execute throws.
      if (update.Insert) continue;
      const std::int64_t affected = statement.AffectedRows();
      // No row found means the stored values no longer match. The loop goes on to gather all such
      // rows, and the throw after it undoes what the other statements did meanwhile.
      if (affected == 0) {
        changedElsewhere.push_back(update.Row);
        continue;
      }
      // More than one row means the WHERE clause does not single out the row, as with duplicates
      // in a table without a key. A driver that reports no count, giving a negative number, ends
      // here too.
      if (affected != 1)
        throw database::EDatabase("The change would reach " + std::to_string(affected) +
                                  " rows: " + update.Sql);
    }
    // Thrown inside the try block, so the handler below rolls back here as for any other failure.
    if (!changedElsewhere.empty()) {
      std::sort(changedElsewhere.begin(), changedElsewhere.end());
      throw database::EDatabase("Nothing was posted: " + RowList(changedElsewhere) +
                                (changedElsewhere.size() == 1
                                     ? " was changed or deleted by another user since it was"
                                     : " were changed or deleted by another user since they were") +
                                " read; Refresh reads the rows again.");
    }
    odbc.Commit();
  } catch (const std::exception& error) {
    // A rollback that fails as well, for instance on a lost connection, is passed over so that the
    // first error is the one reported.
    try {
      odbc.Rollback();
    } catch (const std::exception&) {
    }
    // Restored only after the rollback: in ODBC, turning autocommit on commits a transaction that
    // is still open.
    odbc.SetAutoCommit(autoCommit);
    throw database::EDatabase(error.what());
  }
  odbc.SetAutoCommit(autoCommit);
  // The grid's current values are now the ones in the table, so the originals are dropped and the
  // next edit starts from here. No model signal is sent, which is why PostClick updates the
  // navigator itself.
  FDeleted.clear();
  for (TRow& row : FRows) {
    row.State = TRowState::Unchanged;
    row.Original = nullptr;
  }
}

// ---------------------------------------------------------------- selection and copy

void TDBGridSelectOptions::SelectColumn(int column) {
  // CopyText goes by the mode and these two indexes, not by the view's own selection, so each
  // select method sets all three. An index the mode does not use is -1.
  FSelectMode = smColumn;
  FSelectedColumn = column;
  FSelectedRow = -1;
  FGrid.setSelectionBehavior(QAbstractItemView::SelectItems);
  FGrid.selectColumn(column);
}

void TDBGridSelectOptions::SelectRow(int row) {
  FSelectMode = smRow;
  FSelectedColumn = -1;
  FSelectedRow = row;
  // Whole-row behaviour stays on until another select method sets it back to single items; a click
  // on a cell does so through SelectCell.
  FGrid.setSelectionBehavior(QAbstractItemView::SelectRows);
  FGrid.selectRow(row);
}

void TDBGridSelectOptions::SelectCell(int column, int row) {
  FSelectMode = smCell;
  FSelectedColumn = column;
  FSelectedRow = row;
  FGrid.setSelectionBehavior(QAbstractItemView::SelectItems);
  FGrid.setCurrentIndex(FGrid.model()->index(row, column));
}

void TDBGridSelectOptions::SelectAll() {
  if (FSelectMode == smAll) return;
  FSelectMode = smAll;
  FSelectedColumn = -1;
  FSelectedRow = -1;
  FGrid.setSelectionBehavior(QAbstractItemView::SelectItems);
  FGrid.selectAll();
}

namespace {

// A value as tab-separated clipboard text carries it: one that holds a tab or a line break (or
// begins with a quote) goes between double quotes, its quotes doubled, so that a pasted row
// keeps its columns; any other value as it is.
void AppendClipboardValue(std::string& text, std::string_view value) {
  // A quote further inside does not force quoting: a"b is copied as it is, while "a begins with a
  // quote and becomes """a".
  if (value.find_first_of("\t\r\n") == std::string_view::npos &&
      (value.empty() || value.front() != '"')) {
    text.append(value);
    return;
  }
  text += '"';
  for (char c : value) {
    if (c == '"') text += '"';
    text += c;
  }
  text += '"';
}

}  // namespace

// Gives nullopt when there is nothing to copy, which leaves the clipboard as it was. A column or
// the whole grid starts with the titles and ends each line with CR LF; a single row or cell has
// neither. For those two larger modes the rest of the result is read first, so the copy is not cut
// off at the rows scrolled to so far.
std::optional<std::string> TDBGridSelectOptions::CopyText() const {
  TSqlResultModel& model = FGrid.ResultModel();
  if (FSelectMode == smNone || !model.HasResult()) return std::nullopt;
  if (FSelectMode == smColumn || FSelectMode == smAll) model.FetchAll();
  // Counted only after FetchAll, which may have added rows.
  const int rows = model.rowCount();
  const int columns = model.columnCount();
  if (rows == 0) return std::nullopt;
  std::string text;
  const auto appendRow = [&](int row) {
    for (int column = 0; column < columns; ++column) {
      if (column > 0) text += '\t';
      AppendClipboardValue(text, model.Value(row, column));
    }
  };
  switch (FSelectMode) {
    case smColumn:
      if (FSelectedColumn < 0 || FSelectedColumn >= columns) return std::nullopt;
      AppendClipboardValue(text, model.ColumnName(FSelectedColumn));
      text += "\r\n";
      for (int row = 0; row < rows; ++row) {
        AppendClipboardValue(text, model.Value(row, FSelectedColumn));
        text += "\r\n";
      }
      return text;
    case smRow:
      if (FSelectedRow < 0 || FSelectedRow >= rows) return std::nullopt;
      appendRow(FSelectedRow);
      return text;
    case smCell:
      if (FSelectedRow < 0 || FSelectedRow >= rows || FSelectedColumn < 0 ||
          FSelectedColumn >= columns)
        return std::nullopt;
      AppendClipboardValue(text, model.Value(FSelectedRow, FSelectedColumn));
      return text;
    // Only smAll is left here, as smNone returned at the top. In the size reserved, a row of 3
    // columns needs 2 tabs and CR LF, which is 3 + 1 = 4 bytes. Quoted values take more, and the
    // string then grows as usual.
    default:
      for (int column = 0; column < columns; ++column) {
        if (column > 0) text += '\t';
        AppendClipboardValue(text, model.ColumnName(column));
      }
      text += "\r\n";
      // Room for the whole text at once: the values, a tab between them and CR LF after each row.
      text.reserve(text.size() + model.TextSize() +
                   static_cast<std::size_t>(rows) * (static_cast<std::size_t>(columns) + 1));
      for (int row = 0; row < rows; ++row) {
        appendRow(row);
        text += "\r\n";
      }
      return text;
  }
}

void TDBGridSelectOptions::Copy() const {
  if (auto text = CopyText()) Dialogs().SetClipboardText(std::move(*text));
}

// ---------------------------------------------------------------- grid

TPanDBGrid::TPanDBGrid(QWidget* parent)
    : QTableView(parent),
      FModel(new TSqlResultModel(this)),
      FSelectOptions(std::make_unique<TDBGridSelectOptions>(*this)) {
  // Set before the connections below: Qt calls slots in the order they were connected, so the view
  // has taken in new rows before their widths are measured.
  setModel(FModel);
  // These triggers open an editor only on cells that flags() marks as editable, so a read-only
  // result ignores them.
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
  verticalHeader()->setFixedWidth(FIndicatorWidth);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  connect(FModel, &QAbstractItemModel::rowsInserted, this, [this] {
    UpdateIndicatorWidth();
    WidenToShownRows();
  });
  // Rows scrolled into view may hold longer values than those shown first (a key of 999999
  // below a first screen of 1 to 30).
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { WidenToShownRows(); });
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
          Guarded([this](int column) { FSelectOptions->SelectColumn(column); }));
  connect(verticalHeader(), &QHeaderView::sectionClicked, this,
          Guarded([this](int row) { FSelectOptions->SelectRow(row); }));
  // The corner button is wired by Qt to the view's own selectAll. That link is cut so a click goes
  // through FSelectOptions, which has to know the mode for copying.
  if (auto* corner = findChild<QAbstractButton*>()) {
    corner->disconnect(this);
    connect(corner, &QAbstractButton::clicked, this,
            Guarded([this] { FSelectOptions->SelectAll(); }));
  }
  connect(this, &QAbstractItemView::clicked, this, Guarded([this](const QModelIndex& index) {
            FSelectOptions->SelectCell(index.column(), index.row());
          }));
}

// Offers a left double click on a cell to OnCellDoubleClick first; only if that shows nothing does
// the view get the event and perhaps open its editor.
void TPanDBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && index.isValid() && OnCellDoubleClick) {
    // Stays false unless the handler returns true, so without an answer from it the click is
    // treated as an ordinary one.
    bool shown = false;
    Guarded([this, &index, &shown] { shown = OnCellDoubleClick(index.column(), index.row()); })();
    // A value shown in its own window does not open the cell's editor as well.
    if (shown) {
      event->accept();
      return;
    }
  }
  QTableView::mouseDoubleClickEvent(event);
}

TPanDBGrid::~TPanDBGrid() = default;

// Select All and Copy are taken over from QTableView so that they follow the mode in
// FSelectOptions, and Paste goes to the window through OnPaste. Other keys keep their usual
// effect.
void TPanDBGrid::keyPressEvent(QKeyEvent* event) {
  // An open cell editor keeps its own keys.
  if (state() == QAbstractItemView::EditingState) {
    QTableView::keyPressEvent(event);
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    event->accept();
    Guarded([this] { FSelectOptions->SelectAll(); })();
    return;
  }
  if (event->matches(QKeySequence::Copy)) {
    event->accept();
    Guarded([this] {
      const QModelIndex current = currentIndex();
      // With a row, a column or everything selected the mode is left alone, so Copy takes that
      // selection and not just the current cell.
      const int mode = FSelectOptions->SelectMode();
      // The cell the keys moved to, not the one clicked before.
      if ((mode == TDBGridSelectOptions::smNone || mode == TDBGridSelectOptions::smCell) &&
          current.isValid())
        FSelectOptions->SelectCell(current.column(), current.row());
      FSelectOptions->Copy();
    })();
    return;
  }
  if (event->matches(QKeySequence::Paste)) {
    event->accept();
    if (OnPaste) Guarded(OnPaste)();
    return;
  }
  QTableView::keyPressEvent(event);
}

// Makes the row-number column wide enough for the highest number fetched. 1500 rows at font size 9
// need 4 * 9 + 11 = 47. The width only grows, so the grid does not jump when a smaller result
// follows.
void TPanDBGrid::UpdateIndicatorWidth() {
  const int rows = FModel->rowCount();
  if (rows == 0) return;
  const int digits = static_cast<int>(std::to_string(rows).size());
  // Qt gives a point size of -1 for a font that was set in pixels, so the pixel size is used then.
  const int fontSize = font().pointSize() > 0 ? font().pointSize() : font().pixelSize();
  const int wanted = digits * fontSize + 11;
  if (wanted <= FIndicatorWidth) return;
  FIndicatorWidth = wanted;
  verticalHeader()->setFixedWidth(FIndicatorWidth);
}

// Fits the columns to their contents, then cuts those above the limit. The limit is kept because
// WidenToShownRows holds to it later, when longer values come into view.
void TPanDBGrid::LimitColumnWidths(int maxWidth) {
  FMaxColumnWidth = maxWidth;
  resizeColumnsToContents();
  for (int column = 0; column < FModel->columnCount(); ++column) {
    if (columnWidth(column) > maxWidth) setColumnWidth(column, maxWidth);
  }
}

void TPanDBGrid::WidenToShownRows() {
  // Only the rows on the screen are measured: a result read whole (Copy, Last) has millions.
  if (!isVisible() || FModel->rowCount() == 0) return;
  // rowAt gives -1 where there is no row. At the bottom edge that means the rows end above it, so
  // the last row is the last one shown.
  const int first = std::max(0, rowAt(0));
  int last = rowAt(viewport()->height() - 1);
  if (last < 0) last = FModel->rowCount() - 1;
  const int gridLine = showGrid() ? 1 : 0;
  for (int column = 0; column < FModel->columnCount(); ++column) {
    if (isColumnHidden(column)) continue;
    int wanted = horizontalHeader()->sectionSizeHint(column);
    for (int row = first; row <= last; ++row)
      wanted = std::max(wanted, sizeHintForIndex(FModel->index(row, column)).width() + gridLine);
    // A column never narrows here: one the user widened stays as wide.
    wanted = std::min(wanted, FMaxColumnWidth);
    // FMaxColumnWidth limits only the growth done here: a column the user dragged wider than it is
    // left as it is.
    if (wanted > columnWidth(column)) setColumnWidth(column, wanted);
  }
}

// ---------------------------------------------------------------- text viewer

TTextViewerForm::TTextViewerForm(QWidget* parent)
    : QDialog(parent), FMemLog(new QPlainTextEdit(this)) {
  setObjectName("TextViewerForm");
  setWindowTitle("Text");
  FMemLog->setObjectName("memLog");
  FMemLog->setReadOnly(true);
  FMemLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FMemLog);
  resize(640, 420);
}

void TTextViewerForm::ShowText(const std::string& text) {
  // One viewer serves all cells, so the text of the cell shown before is replaced.
  FMemLog->setPlainText(Q(text));
  Dialogs().Exec(*this);
}

// ---------------------------------------------------------------- SQL file list

TSqlMruList::TSqlMruList() {
  FFiles.SetKey(std::string(app::kProductRegKey) + "\\SqlFileList");
}

// Fills the menu anew from the stored names. The entries hold a pointer to this list, so it must
// outlive them; each file name is held as a copy. OnOpenFile is looked up at the click, so it may
// be set after the menu is filled.
void TSqlMruList::Attach(QMenu* menu) {
  menu->clear();
  for (const std::string& file : FFiles.Files()) {
    // The caption is exactly the stored path: no accelerator marks.
    auto* entry = menu->addAction(Q(file).replace("&", "&&"));
    // The captured name is passed on, not the caption, in which every & is doubled: R&D.sql has
    // the caption R&&D.sql and is shown as R&D.sql.
    QObject::connect(entry, &QAction::triggered, menu, Guarded([this, file](bool) {
                       AddFile(file);
                       if (OnOpenFile) OnOpenFile(file);
                     }));
  }
}

void TSqlMruList::AddFile(const std::string& fileName) {
  FFiles.Add(fileName);
}

// ---------------------------------------------------------------- the window

TSqlForm::TSqlForm(QWidget* parent) : QWidget(parent), FTextViewer(new TTextViewerForm(this)) {
  setObjectName("SqlForm");
  setWindowTitle("Query");
  BuildControls();
}

TSqlForm::~TSqlForm() = default;

void TSqlForm::BuildControls() {
  auto* toolBar = new QToolBar(this);
  FToolBar = toolBar;
  toolBar->setObjectName("ToolBar2");
  toolBar->setOrientation(Qt::Vertical);
  toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  const auto button = [&](const char* name, const char* caption, const char* hint,
                          QStyle::StandardPixmap icon) {
    auto* tool = new QToolButton(toolBar);
    tool->setObjectName(name);
    tool->setText(caption);
    tool->setToolTip(hint);
    tool->setIcon(style()->standardIcon(icon));
    tool->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar->addWidget(tool);
    return tool;
  };
  auto* load = button("tbLoad", "Open", "Open Sql File", QStyle::SP_DialogOpenButton);
  auto* save = button("tbSave", "Save", "Save Sql", QStyle::SP_DialogSaveButton);
  auto* clear = button("tbClear", "Clear", "Clear Text", QStyle::SP_DialogResetButton);
  auto* run = button("tbRun", "Run", "Execute", QStyle::SP_MediaPlay);
  FBtnWrap = button("btnWrap", "Word Wrap", "Word Wrap", QStyle::SP_ArrowRight);
  FBtnWrap->setCheckable(true);

  auto* actClear = new QAction("Clear", this);
  actClear->setObjectName("actClear");
  actClear->setToolTip("Clear Text");
  auto* actRunSql = new QAction("Run", this);
  actRunSql->setObjectName("actRunSql");
  actRunSql->setToolTip("Execute");
  actRunSql->setShortcuts({QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_F5)});
  // The keys work only while the focus is within this window, so several query windows can use the
  // same ones without a clash.
  actRunSql->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(actClear);
  addAction(actRunSql);
  // A tool button takes its text, hint and icon from its default action. These actions have no
  // icon, so the style and the icon are set again below.
  clear->setDefaultAction(actClear);
  run->setDefaultAction(actRunSql);
  run->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  clear->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  run->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  clear->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));

  FEdtSql = new TCodeEditor(this, TTextLanguage::Sql);
  FEdtSql->setObjectName("edtSql");
  KeepAltLettersFromTyping(FEdtSql);
  auto* pmEdit = new QMenu(this);
  pmEdit->setObjectName("pmEdit");
  const auto editEntry = [&](const char* name, const char* caption, auto slot) {
    auto* action = pmEdit->addAction(caption);
    action->setObjectName(name);
    connect(action, &QAction::triggered, FEdtSql, [this, slot] { (FEdtSql->*slot)(); });
  };
  editEntry("Cut1", "Cu&t", &QsciScintilla::cut);
  editEntry("Copy1", "&Copy", &QsciScintilla::copy);
  editEntry("Paste1", "&Paste", &QsciScintilla::paste);
  editEntry("Undo1", "&Undo", &QsciScintilla::undo);
  auto* selectAll = pmEdit->addAction("Select &All");
  selectAll->setObjectName("SelectAll1");
  connect(selectAll, &QAction::triggered, FEdtSql, [this] { FEdtSql->selectAll(true); });
  SetContextPopup(FEdtSql, pmEdit);

  FPnlGrid = new QWidget(this);
  FPnlGrid->setObjectName("pnlGrid");
  FSqlGrid = new TPanDBGrid(FPnlGrid);
  FSqlGrid->setObjectName("SqlGrid");
  FSqlGrid->OnCellDoubleClick = [this](int column, int row) {
    return CellDoubleClick(column, row);
  };
  auto* pmGrid = new QMenu(this);
  pmGrid->setObjectName("pmGrid");
  auto* font = pmGrid->addAction("Font");
  font->setObjectName("Font1");
  connect(font, &QAction::triggered, this, Guarded([this](bool) { FontClick(); }));
  auto* copy = pmGrid->addAction("Copy");
  copy->setObjectName("actCopyGrid");
  copy->setToolTip("Copy From Grid");
  connect(copy, &QAction::triggered, this, Guarded([this](bool) {
            // Copying may first read a large result to its end, hence the wait cursor. The local
            // struct restores it on leaving, also when the copy throws.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            const struct TRestore {
              ~TRestore() { QApplication::restoreOverrideCursor(); }
            } restore;
            FSqlGrid->SelectOptions().Copy();
          }));
  // What a click on a column title, a row number, a cell or the corner selects, for the cell the
  // menu was opened on.
  pmGrid->addSeparator();
  // One handler for four entries: the method to call is passed as a member pointer and gets the
  // grid's current cell at the moment of the click.
  const auto selectEntry = [&](const char* name, const char* caption,
                               void (TSqlForm::*select)(const QModelIndex&)) {
    auto* action = pmGrid->addAction(caption);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this,
            Guarded([this, select](bool) { (this->*select)(FSqlGrid->currentIndex()); }));
  };
  selectEntry("actSelectColumn", "Select &Column", &TSqlForm::SelectColumnOf);
  selectEntry("actSelectRow", "Select &Row", &TSqlForm::SelectRowOf);
  selectEntry("actSelectCell", "Select C&ell", &TSqlForm::SelectCellOf);
  selectEntry("actSelectAll", "Select &All", &TSqlForm::SelectAllOf);
  SetContextPopup(FSqlGrid, pmGrid);
  FSqlGrid->OnPaste = [this] { PasteClick(); };
  auto* paste = pmGrid->addAction("Paste");
  paste->setObjectName("actPasteGrid");
  paste->setToolTip("Paste To Grid");
  connect(paste, &QAction::triggered, this, Guarded([this](bool) { PasteClick(); }));
  auto* gridLayout = new QVBoxLayout(FPnlGrid);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  // This creates FNavigator, so it has to run before the widget is added to the layout.
  BuildNavigator(FPnlGrid);
  gridLayout->addWidget(FNavigator);
  gridLayout->addWidget(FSqlGrid);
  // Edits, inserted rows, deleted rows and a reset each can change what may be edited or posted,
  // so all four signals update the buttons. The grid and the navigator must exist by now.
  connect(&FSqlGrid->ResultModel(), &QAbstractItemModel::dataChanged, this,
          [this] { UpdateNavigator(); });
  connect(&FSqlGrid->ResultModel(), &QAbstractItemModel::rowsInserted, this,
          [this] { UpdateNavigator(); });
  connect(&FSqlGrid->ResultModel(), &QAbstractItemModel::rowsRemoved, this,
          [this] { UpdateNavigator(); });
  connect(&FSqlGrid->ResultModel(), &QAbstractItemModel::modelReset, this,
          [this] { UpdateNavigator(); });

  FPnlInfo = new QWidget(this);
  FPnlInfo->setObjectName("pnlInfo");
  FMemInfo = new QPlainTextEdit(FPnlInfo);
  FMemInfo->setObjectName("memInfo");
  FMemInfo->setReadOnly(true);
  FMemInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* infoLayout = new QVBoxLayout(FPnlInfo);
  infoLayout->setContentsMargins(0, 0, 0, 0);
  infoLayout->addWidget(FMemInfo);
  SetInfoColor(false);

  auto* lower = new QWidget(this);
  auto* lowerLayout = new QVBoxLayout(lower);
  lowerLayout->setContentsMargins(0, 0, 0, 0);
  lowerLayout->addWidget(FPnlGrid);
  lowerLayout->addWidget(FPnlInfo);
  // The grid and the message panel share the lower part, and one of them is hidden at a time. The
  // window starts with the messages; ShowGrid and ShowInfo swap the two.
  FPnlGrid->hide();

  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName("Splitter1");
  splitter->addWidget(FEdtSql);
  splitter->addWidget(lower);
  // Spare height is divided 1 to 2 between the editor and the part below it.
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 2);

  FStatusBar = new QStatusBar(this);
  FStatusBar->setObjectName("SqlStatusBar");
  FStatusBar->setSizeGripEnabled(false);
  FStatusPanel = new QLabel(FStatusBar);
  FStatusPanel->setObjectName("SqlStatusPanel");
  FStatusBar->addWidget(FStatusPanel, 1);

  auto* body = new QHBoxLayout;
  body->addWidget(toolBar);
  body->addWidget(splitter, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(body, 1);
  layout->addWidget(FStatusBar);

  connect(load, &QToolButton::clicked, this, Guarded([this] { LoadClick(); }));
  connect(save, &QToolButton::clicked, this, Guarded([this] { SaveClick(); }));
  connect(actClear, &QAction::triggered, this, Guarded([this](bool) { FEdtSql->clear(); }));
  connect(actRunSql, &QAction::triggered, this, Guarded([this](bool) { RunSql(); }));
  connect(FBtnWrap, &QToolButton::toggled, this, [this](bool on) { FEdtSql->SetWordWrap(on); });
  // Focus given to the window goes on to the editor, so typing can start at once.
  setFocusProxy(FEdtSql);
}

void TSqlForm::BuildNavigator(QWidget* parent) {
  FNavigator = new QWidget(parent);
  FNavigator->setObjectName("dbnvgr1");
  auto* layout = new QHBoxLayout(FNavigator);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  // The object names double as keys: UpdateNavigator finds the buttons by them and NavigatorClick
  // compares them, so a name changed here must be changed there too.
  const struct {
    const char* Name;
    const char* Caption;
    const char* Hint;
  } buttons[] = {{"nbFirst", "|<", "First record"},  {"nbPrior", "<", "Prior record"},
                 {"nbNext", ">", "Next record"},     {"nbLast", ">|", "Last record"},
                 {"nbInsert", "+", "Insert record"}, {"nbDelete", "-", "Delete record"},
                 {"nbEdit", "^", "Edit record"},     {"nbPost", "Post", "Post edit"},
                 {"nbCancel", "x", "Cancel edit"},   {"nbRefresh", "Refresh", "Refresh data"}};
  for (const auto& entry : buttons) {
    auto* button = new QToolButton(FNavigator);
    button->setObjectName(entry.Name);
    button->setText(entry.Caption);
    button->setToolTip(entry.Hint);
    const std::string name = entry.Name;
    connect(button, &QToolButton::clicked, this, Guarded([this, name] { NavigatorClick(name); }));
    layout->addWidget(button);
  }
  layout->addStretch(1);
}

// Insert, delete and edit need an editable result; post and cancel also need a pending change. The
// moving buttons and Refresh are never disabled here.
void TSqlForm::UpdateNavigator() {
  TSqlResultModel& model = FSqlGrid->ResultModel();
  const bool editable = model.Editable();
  const bool changed = editable && model.HasChanges();
  // The result of findChild is used unchecked, so each name here must be one that BuildNavigator
  // creates.
  for (const char* name : {"nbInsert", "nbDelete", "nbEdit"})
    FNavigator->findChild<QToolButton*>(name)->setEnabled(editable);
  for (const char* name : {"nbPost", "nbCancel"})
    FNavigator->findChild<QToolButton*>(name)->setEnabled(changed);
}

// Handles every navigator button by its object name. Without a current cell the row is -1:
// "nbNext" then goes to row 0, while "nbPrior" aims at -2, which moveTo ignores.
void TSqlForm::NavigatorClick(const std::string& button) {
  TSqlResultModel& model = FSqlGrid->ResultModel();
  const QModelIndex current = FSqlGrid->currentIndex();
  const int row = current.isValid() ? current.row() : -1;
  const int column = current.isValid() ? current.column() : 0;
  const auto moveTo = [&](int target) {
    if (target < 0 || target >= model.rowCount()) return;
    FSqlGrid->setCurrentIndex(model.index(target, column));
  };
  if (button == "nbFirst") {
    moveTo(0);
  } else if (button == "nbPrior") {
    moveTo(row - 1);
  } else if (button == "nbNext") {
    // On the last fetched row the next portion is read before moving. If nothing more comes, the
    // target is still out of range and the current cell stays.
    if (row + 1 >= model.rowCount() && model.canFetchMore({})) model.fetchMore({});
    moveTo(row + 1);
  } else if (button == "nbLast") {
    // The last record is known only once everything is read, so this may take long on a large
    // result.
    model.FetchAll();
    moveTo(model.rowCount() - 1);
  } else if (button == "nbInsert") {
    // The new row goes below the current one, or at the end when no cell is current: from row 4 it
    // becomes row 5.
    const int at = row < 0 ? model.rowCount() : row + 1;
    model.InsertRow(at);
    moveTo(at);
  } else if (button == "nbDelete") {
    model.DeleteRow(row);
  } else if (button == "nbEdit") {
    if (current.isValid()) FSqlGrid->edit(current);
  } else if (button == "nbPost") {
    PostClick();
  } else if (button == "nbCancel") {
    model.CancelUpdates();
  } else if (button == "nbRefresh") {
    // The statement is kept only for a run of a single statement that gave a result. RunSql takes
    // its text from the editor, so the statement is put there first.
    if (FLastStatement.empty()) return;
    SetSqlText(FLastStatement);
    RunSql();
  }
}

// Makes sure the database answers before work is sent to it, opening the connection again if
// needed. On failure the reason is put in the message panel and false is returned, so callers just
// stop. FFactory must be set by then.
bool TSqlForm::Reconnect() {
  std::string why;
  if (FFactory->GetLogon().EnsureConnected(&why)) return true;
  ShowInfo();
  FMemInfo->setPlainText(Q(LostConnectionText(why)));
  SetInfoColor(true);
  FStatusPanel->setText("Failed: the database cannot be reached");
  return false;
}

void TSqlForm::PostClick() {
  // The changes stay in the grid while the database cannot be reached.
  if (!Reconnect()) return;
  try {
    FSqlGrid->ResultModel().ApplyUpdates(FFactory->GetConnection());
  } catch (const std::exception& error) {
    // Nothing was applied: the changes stay in the grid to be mended or cancelled.
    FMemInfo->setPlainText(QString::fromUtf8(error.what()));
    AddInfo("", true);
    FStatusPanel->setText(QString::fromUtf8(error.what()));
    // The red stays on the status text until the next run, where RunSql sets the default palette
    // again.
    QPalette palette = FStatusPanel->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    FStatusPanel->setPalette(palette);
    return;
  }
  // ApplyUpdates sends no model signal, so the post and cancel buttons would otherwise stay
  // enabled.
  UpdateNavigator();
}

// The clipboard text goes whole into the current cell and is not spread over several at its tabs.
// setData refuses it in a read-only result or a binary column.
void TSqlForm::PasteClick() {
  const QModelIndex current = FSqlGrid->currentIndex();
  if (!current.isValid()) return;
  FSqlGrid->ResultModel().setData(current, Q(Dialogs().ClipboardText()), Qt::EditRole);
}

// Makes the shown result editable if its statement reads one table, with the primary key to find
// rows by. Otherwise it returns without naming a base table. It has to run after the result is in
// the model.
void TSqlForm::PrepareEditing(const std::string& statement) {
  const std::string table = SingleBaseTable(statement);
  if (table.empty() || FFactory->GetDBType() == "Access") return;
  // The schema and name as the server keeps them: quoted parts as written, others upper case.
  std::vector<std::string> parts;
  // Splits the name at dots outside quotes: hr."My Table" gives HR and My Table. Blanks around the
  // dot are dropped, those within quotes are kept.
  std::string part;
  bool quoted = false;
  for (char c : table) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '.' && !quoted) {
      parts.push_back(part);
      part.clear();
    } else if (!std::isspace(static_cast<unsigned char>(c)) || quoted) {
      part += quoted ? c : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  parts.push_back(part);
  std::vector<std::string> keys;
  // A dictionary that cannot be read is only logged. The base table is still set, and the rows are
  // then found by comparing their values instead of a key.
  try {
    database::TTableInfo info;
    const std::string schema =
        parts.size() > 1 ? parts[0] : FFactory->GetDictionary().CurrentSchema();
    FFactory->GetDictionary().GetConstraints(schema, parts.back(), info);
    for (const auto& [name, flag] : info.PrimaryKeys().Items()) {
      if (database::TTableInfo::FlagValue(flag)) keys.push_back(name);
    }
  } catch (const std::exception& error) {
    foundation::TLog::Global().Info("TSqlForm.PrepareEditing: " + std::string(error.what()));
  }
  // The table is passed as the statement spells it, for use in the generated SQL; the parts taken
  // from it serve the dictionary lookup only.
  FSqlGrid->ResultModel().SetBaseTable(table, keys);
}

// Only the address is kept, so the factory must outlive the window or be replaced by another call.
void TSqlForm::Init(database::TDBObjectFactory& factory) {
  FFactory = &factory;
}

void TSqlForm::LoadSqlFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in && !in.eof()) throw EUi("Cannot read the file \"" + fileName + "\".");
  if (!in.is_open()) throw EUi("Cannot open the file \"" + fileName + "\".");
  FEdtSql->SetPlainText(QString::fromUtf8(text.str()));
  // The text now equals the file, so closing the window must not ask about saving. The file name
  // is stored last and later names the text in that question.
  FEdtSql->setModified(false);
  FFileName = fileName;
}

void TSqlForm::SetSqlText(const std::string& text) {
  FEdtSql->SetPlainText(Q(text));
  FEdtSql->setModified(false);  // the program's text (View Table Data), not the user's
}

std::string TSqlForm::SqlText() const {
  return FEdtSql->PlainText().toStdString();
}

// Runs on F5 and F8 when they arrive here as plain key presses and not through the shortcuts of
// actRunSql. With a modifier held, as in Ctrl+F5, the key is passed on.
void TSqlForm::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_F5 || event->key() == Qt::Key_F8) &&
      event->modifiers() == Qt::NoModifier) {
    event->accept();
    Guarded([this] { RunSql(); })();
    return;
  }
  QWidget::keyPressEvent(event);
}

// isHidden tells whether the grid itself was hidden, so the answer is right even while the whole
// window is not on the screen.
bool TSqlForm::GridShown() const {
  return !FPnlGrid->isHidden();
}

void TSqlForm::ShowGrid() {
  FPnlInfo->hide();
  FPnlGrid->show();
}

void TSqlForm::ShowInfo() {
  FPnlGrid->hide();
  FPnlInfo->show();
}

// The palette colours the whole panel, so after one error all of its text is red, earlier lines
// included.
void TSqlForm::SetInfoColor(bool error) {
  QPalette palette = FMemInfo->palette();
  palette.setColor(QPalette::Text, error ? QColor(Qt::red) : QColor(Qt::black));
  FMemInfo->setPalette(palette);
}

// The error flag only turns the colour to red; a later line without it does not turn it back. The
// next run does that.
void TSqlForm::AddInfo(const std::string& text, bool error) {
  FMemInfo->appendPlainText(Q(text));
  if (error) SetInfoColor(true);
}

// Takes the selected text, or all of it when nothing is selected, so a part of a script can be run
// alone. Line breaks become a single \n.
std::string TSqlForm::PrepareScript() const {
  QString text = FEdtSql->SelectedOrAll();
  text.replace("\r\n", "\n");
  return text.toStdString();
}

// Works in order: defines found in the text are collected, their variables replaced, and only for
// names still left is the user asked for a value. Collecting must come first, or defined names
// would be asked for as well.
std::string TSqlForm::ApplyDefines(const std::string& text) {
  FParser.CollectDefines(text);
  const std::string replaced = FParser.ReplaceVariables(text);
  std::vector<std::pair<std::string, std::string>> values;
  for (const std::string& name : FindMacros(replaced)) {
    const auto answer =
        Dialogs().Input(this, "Set Value", "Enter value for \"" + name + "\"", std::string());
    // A cancelled question counts as an empty value and does not stop the run.
    values.emplace_back(name, answer.value_or(std::string()));
  }
  return ReplaceMacros(replaced, values);
}

// Runs the editor's script and shows the outcome: the grid with a status line if there is a
// result, otherwise the messages with the count of changed rows and the time. Statement errors are
// already in the message panel when ExecuteSql returns.
void TSqlForm::RunSql() {
  if (FFactory == nullptr) throw EUi("The window is not on a database.");
  if (FRunning) return;  // Run again while the window pumps events during a run
  FRunning = true;
  FToolBar->setEnabled(false);
  // The destructor ends the run on each way out, the early return after a failed Reconnect and
  // exceptions included; without it the tool bar would stay disabled and no further run would
  // start.
  const struct TRunEnd {
    TSqlForm* Form;
    ~TRunEnd() {
      Form->FRunning = false;
      Form->FToolBar->setEnabled(true);
    }
  } runEnd{this};
  QElapsedTimer timer;
  timer.start();
  FTotalAffected = 0;
  FStatusPanel->clear();
  // Takes away the red that a failed PostClick may have left on the status text.
  FStatusPanel->setPalette(QPalette());
  FMemInfo->setPlainText("Executing...");
  SetInfoColor(false);
  // A connection the server dropped is opened again first, as the wizards and the tree do; the
  // grid lets go of its result before that, which belongs to the old connection.
  FSqlGrid->ResultModel().Reset(nullptr);
  if (!Reconnect()) return;
  const std::string script = PrepareScript();
  // The count is an extra: if the dictionary cannot say whether it is possible, the statement
  // still runs, just without a count.
  bool counting = false;
  try {
    counting = FFactory->GetDictionary().CanUseRecordCount(script);
  } catch (const std::exception&) {
    counting = false;
  }
  bool recordsCounted = false;
  std::int64_t recordCount = -1;
  ExecuteSql(counting, recordsCounted, recordCount);
  // The first line is "Executing..." or the last progress text.
  QTextCursor first(FMemInfo->document()->firstBlock());
  first.select(QTextCursor::BlockUnderCursor);
  // Extending the selection by one character takes in the line break, so no empty line is left at
  // the top.
  first.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
  first.removeSelectedText();
  const double seconds = static_cast<double>(timer.elapsed()) / 1000.0;
  const QString secondsText = QLocale().toString(seconds, 'f', 3);
  if (FSqlGrid->ResultModel().HasResult()) {
    ShowGrid();
    FSqlGrid->LimitColumnWidths(kMaxColumnWidth);
    QString status;
    // With a count the status reads, for example, "42 record(s)  0.125 second(s)"; without one,
    // the time alone. The decimal sign follows the user's locale.
    if (recordsCounted) status = QString::number(recordCount) + " record(s)  ";
    FStatusPanel->setText(status + secondsText + " second(s)");
    return;
  }
  ShowInfo();
  // A query that failed changed nothing: no count of changed rows.
  if (!(FStatementFailed && FRanQuery))
    FMemInfo->appendPlainText(QString::number(FTotalAffected) + " Affected");
  FMemInfo->appendPlainText(secondsText + " seconds. ");
}

// Prepares and runs the script, then sets up editing and, where possible, counts the rows.
// recordsCounted and recordCount are left as the caller set them when no count is made. The
// message panel is up during the run; RunSql switches to the grid afterwards.
void TSqlForm::ExecuteSql(bool countRecords, bool& recordsCounted, std::int64_t& recordCount) {
  std::string script = PrepareScript();
  foundation::TLog::Global().Debug(script);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const struct TRestore {
    ~TRestore() { QApplication::restoreOverrideCursor(); }
  } restore;
  SetInfoColor(false);
  ShowInfo();
  script = ApplyDefines(script);
  FSqlGrid->ResultModel().Reset(nullptr);
  // The kind of statement is judged after the replacements, because a replaced value may itself
  // supply the first word.
  const std::string lower = TrimmedLower(script);
  if (StartsWith(lower, "pragma") || lower.find(" pivot") != std::string::npos)
    countRecords = false;
  const bool query = StartsWith(lower, "select") || StartsWith(lower, "pragma");
  const std::vector<std::string> statements = database::SplitScript(script);
  FRanQuery = query && statements.size() == 1;
  FStatementFailed = false;
  RunStatements(statements, FRanQuery);
  // Kept for Refresh and for editing. A script of several statements or one without a result
  // clears it, so Refresh then does nothing.
  FLastStatement = statements.size() == 1 && FSqlGrid->ResultModel().HasResult()
                       ? statements.front()
                       : std::string();
  if (!FLastStatement.empty()) PrepareEditing(FLastStatement);
  UpdateNavigator();
  if (!query || statements.size() != 1 || !countRecords || !FSqlGrid->ResultModel().HasResult())
    return;
  db2::TDB2RecordCounter counter;
  counter.SetConnection(&FFactory->GetConnection());
  recordCount = counter.CountQueryRows(statements.front());
  recordsCounted = recordCount >= 0;  // a count the server refuses leaves the count off
}

// Opens a query and tries once more if the message, without white space around it, is exactly
// "Invalid expression". Any other error passes on unchanged. The function given may run twice, so
// it must start afresh each time.
void OpenQueryWithRetry(const std::function<void()>& open) {
  try {
    open();
    return;
  } catch (const std::exception& error) {
    const std::string message = error.what();
    const std::size_t first = message.find_first_not_of(" \t\r\n");
    const std::size_t last = message.find_last_not_of(" \t\r\n");
    if (first == std::string::npos ||
        message.substr(first, last - first + 1) != "Invalid expression")
      throw;
  }
  try {
    open();
  } catch (const std::exception& error) {
    // A type of its own lets RunStatements tell a failed second try from an ordinary error.
    throw ESqlReopenFailed(error.what());
  }
}

// Runs the statements in order and stops at the first that fails. Only a result of the last
// statement is shown; rows from an earlier one are dropped with its statement. Changed rows add up
// in FTotalAffected over the whole script.
void TSqlForm::RunStatements(const std::vector<std::string>& statements, bool query) {
  database::TConnection& connection = FFactory->GetConnection();
  for (std::size_t index = 0; index < statements.size(); ++index) {
    const bool last = index + 1 == statements.size();
    try {
      std::unique_ptr<platform::TOdbcStatement> statement;
      bool rows = false;
      // Makes a new statement object on each call, since OpenQueryWithRetry may call it again
      // after a failure.
      const auto open = [&] {
        statement = std::make_unique<platform::TOdbcStatement>(connection.Odbc());
        rows = statement->Execute(statements[index]);
      };
      if (query)
        OpenQueryWithRetry(open);
      else
        open();
      if (rows && statement->ColumnCount() > 0) {
        if (last) {
          // The model takes over the open statement, so further rows can be read after this method
          // ends. The first portion is fetched at once; a read error there is reported by
          // fetchMore itself.
          FSqlGrid->ResultModel().Reset(std::move(statement));
          FSqlGrid->ResultModel().fetchMore({});
        }
        continue;
      }
      const std::int64_t affected = statement->AffectedRows();
      // Zero or a negative count adds nothing to the total.
      if (affected <= 0) continue;
      const std::int64_t before = FTotalAffected;
      FTotalAffected += affected;
      // Compares whole steps, so a text appears when the total passes a multiple of 1000: going
      // from 950 to 1050 shows one, from 1050 to 1900 none.
      if (FTotalAffected / kProgressStep != before / kProgressStep) {
        FMemInfo->setPlainText("Executing... " + QString::number(FTotalAffected) + " Affected");
        // Lets the window repaint during a long script. This also delivers clicks and keys, which
        // is why RunSql guards itself with FRunning.
        QApplication::processEvents();
      }
    } catch (const ESqlReopenFailed&) {
      // Not written to the message panel like other errors, but passed on to the caller.
      throw;
    } catch (const std::exception& error) {
      FStatementFailed = true;
      // In a script, which statement it was: the message alone may not say.
      if (statements.size() > 1)
        AddInfo("Statement " + std::to_string(index + 1) + " of " +
                    std::to_string(statements.size()) + " failed: " + statements[index],
                true);
      AddInfo(error.what(), true);
      AddInfo("", true);
      ShowInfo();
      return;  // the first failing statement stops the script
    }
  }
}

void TSqlForm::LoadClick() {
  const auto file = Dialogs().OpenFile(this, "Open Sql File", "Sql file (*.sql)|*.sql", "sql");
  if (!file) return;
  LoadSqlFile(*file);
  // Added only after loading, which throws on failure, so a file that cannot be read does not get
  // into the list.
  FMruList.AddFile(*file);
}

void TSqlForm::SaveClick() {
  if (SqlText().empty()) return;
  (void)SaveText();
}

// Asks for a file and writes the text to it. Gives the file name, or nullopt if the user
// cancelled; a failed write throws. Marking the editor as unmodified is left to the caller.
std::optional<std::string> SaveSqlText(QWidget* parent, const std::string& text) {
  const auto file = Dialogs().SaveFile(parent, "Save Sql", "Sql file (*.sql)|*.sql", "sql");
  if (!file) return std::nullopt;
  {
    // The inner block closes the file before the list is updated and the success message appears.
    std::ofstream out(*file, std::ios::binary | std::ios::trunc);
    out << text;
    // Without the flush, an error such as a full disk could show up only on closing, after the
    // check below.
    out.flush();
    if (!out) throw EUi("Cannot write the file \"" + *file + "\".");
  }
  TSqlMruList().AddFile(*file);
  Dialogs().Message(parent, "Sql File \"" + *file + "\" Saved");
  return file;
}

// Returns true if the text may be dropped: nothing to lose, saved now, or the user answered No.
// savedFile may be null and is set only when a file was written.
bool ConfirmDropSqlText(QWidget* parent, TCodeEditor& editor, const std::string& name,
                        std::string* savedFile) {
  // An empty editor keeps nothing worth a question (a file it was loaded from is unchanged).
  if (!editor.isModified() || editor.PlainText().isEmpty()) return true;
  switch (Dialogs().Question(parent, "Save changed Sql text now?\r\n" + name,
                             TQuestionButtons::YesNoCancel)) {
    case TAnswer::Yes: {
      const auto file = SaveSqlText(parent, editor.PlainText().toStdString());
      // Cancelling the file dialog after answering Yes keeps the text, as nothing was saved.
      if (!file) return false;
      editor.setModified(false);
      if (savedFile != nullptr) *savedFile = *file;
      return true;
    }
    case TAnswer::No:
      return true;
    default:
      return false;
  }
}

// The file name and the unmodified mark change only after a successful write; on a cancel or an
// error both stay as they were.
bool TSqlForm::SaveText() {
  const auto file = SaveSqlText(this, SqlText());
  if (!file) return false;
  FEdtSql->setModified(false);
  FFileName = *file;
  return true;
}

bool TSqlForm::ConfirmClose() {
  // The question names the file, or without one the title of the frame around this window.
  const QWidget* frame = parentWidget() != nullptr ? parentWidget() : this;
  const std::string name =
      FFileName.empty() ? frame->windowTitle().trimmed().toStdString() : FFileName;
  std::string saved;
  if (!ConfirmDropSqlText(this, *FEdtSql, name, &saved)) return false;
  if (!saved.empty()) FFileName = saved;
  return true;
}

void TSqlForm::closeEvent(QCloseEvent* event) {
  // Stays false unless ConfirmClose returns true, so the window stays open when the question ends
  // in any other way.
  bool close = false;
  Guarded([this, &close] { close = ConfirmClose(); })();
  if (!close) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

// Returns true when the value was shown, which tells the grid not to open an editor on the same
// double click. Only memo and binary columns have the viewer; a NULL shows as empty text.
bool TSqlForm::CellDoubleClick(int column, int row) {
  TSqlResultModel& model = FSqlGrid->ResultModel();
  if (row < 0 || row >= model.rowCount()) return false;
  if (!model.IsMemoColumn(column) && !model.IsBytesColumn(column)) return false;
  FTextViewer->ShowText(std::string(model.Value(row, column)));
  return true;
}

void TSqlForm::SelectColumnOf(const QModelIndex& index) {
  if (index.isValid()) FSqlGrid->SelectOptions().SelectColumn(index.column());
}

void TSqlForm::SelectRowOf(const QModelIndex& index) {
  if (index.isValid()) FSqlGrid->SelectOptions().SelectRow(index.row());
}

void TSqlForm::SelectCellOf(const QModelIndex& index) {
  if (index.isValid()) FSqlGrid->SelectOptions().SelectCell(index.column(), index.row());
}

// The index is not used; the method has it only to fit the shape that selectEntry expects.
void TSqlForm::SelectAllOf(const QModelIndex&) {
  if (FSqlGrid->ResultModel().HasResult()) FSqlGrid->SelectOptions().SelectAll();
}

void TSqlForm::FontClick() {
  const auto chosen = Dialogs().Font(this, "Font", FSqlGrid->font().toString().toStdString());
  if (!chosen) return;
  // The answer is read into a separate font first, so the grid keeps its font if the text cannot
  // be understood.
  QFont font;
  if (!font.fromString(QString::fromStdString(*chosen)))
    throw EUi("\"" + *chosen + "\" is no font.");
  FSqlGrid->setFont(font);
}

}  // namespace ui
