// The SQL script of an item's rows for a chosen destination engine: one statement per row
// (INSERT, UPDATE or upsert), each ended by ";" and CR LF, in Replace mode after a DELETE of
// the whole table. The statements come from the owned statement builder.
#pragma once

#include "conversion/UDataWriter.h"
#include "conversion/USqlCreator.h"

#include <memory>
#include <optional>
#include <string>

namespace exporters {

class TSqlWriter : public conversion::TFlatFileWriter {
 public:
  TSqlWriter();
  ~TSqlWriter() override;

  // Builds the statement template first, so that a statement that must not run (an UPDATE
  // without its key column) fails the item before the file is touched; then opens the file
  // and writes the Replace mode's DELETE.
  void BeforeWork() override;
  void BeginRecord() override;
  void SetValue(int columnIndex, const std::string& value) override;
  void SetNull(int columnIndex) override;
  void Write() override;
  // The base's names and field types; the builder learns the numeric source columns. A
  // structure without destination columns takes the source's.
  void InitBySourceTableStruct(conversion::TTableStruct& structure) override;
  bool NeedReadSourceSample() const override { return true; }
  void ReadSourceSample(const std::vector<std::vector<std::string>>& rows) override;
  // The builder works from the structure; its column names become the destination names.
  void SetTableStruct(conversion::TTableStruct* structure) override;

  // "delete from " + the qualified table + ";" CR LF when the mode is Replace.
  void WriteReplacePrelude();

  const std::string& StatementTemplate() const { return FStatementTemplate; }
  conversion::TSqlCreator& SqlCreator() { return *FSqlCreator; }

 private:
  std::string FStatementTemplate;  // the run's template followed by ";" and CR LF
  std::unique_ptr<conversion::TSqlCreator> FSqlCreator;
  std::optional<conversion::TSqlStatement> FStatement;  // the row being filled
};

}  // namespace exporters
