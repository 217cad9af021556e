// The rows of an item as one XML document: a root element, one record element per row and each
// column either as a child element or as an attribute of the record element. The text is
// assembled directly (two- and four-blank indentation, CR LF line ends) rather than through an
// XML library, so a row costs no more than its bytes.
#pragma once

#include "conversion/UDataWriter.h"

#include <string>
#include <string_view>
#include <vector>

namespace exporters {

class TXmlWriter : public conversion::TFlatFileWriter {
 public:
  // Defaults the names (RecordName: the table name, else "Record"; RootName "DataSet";
  // FieldNodeType "Child Element"), opens the file and writes the declaration and root tag.
  void BeforeWork() override;
  // The closing root tag without a line end, then the file is closed. RecordName is cleared so
  // that the next run derives it again.
  void AfterWork() override;
  void BeginRecord() override;
  // Throws EExporters for a column index beyond the destination columns.
  void SetValue(int columnIndex, const std::string& value) override;
  // A NULL value has no element (or attribute); the empty text has an empty one.
  void SetNull(int columnIndex) override;
  void Write() override;

  const std::string& FieldNodeType() const { return FFieldNodeType; }
  void SetFieldNodeType(std::string value) { FFieldNodeType = std::move(value); }
  const std::string& RootName() const { return FRootName; }
  void SetRootName(std::string value) { FRootName = std::move(value); }
  const std::string& RecordName() const { return FRecordName; }
  void SetRecordName(std::string value) { FRecordName = std::move(value); }

  // Appends the text with "&", "<", ">", "'" and the double quote as entity references and CR
  // as "&#13;" (so a parser hands it back instead of folding CR LF into LF); inside an
  // attribute also LF and tab as references, which attribute normalisation would turn into
  // blanks. Characters XML 1.0 cannot hold become U+FFFD. Returns whether any was replaced.
  static bool AppendEscaped(std::string& out, std::string_view text, bool attribute);
  // The empty value gives nothing; otherwise CR LF "<![CDATA[" CR LF value CR LF "]]>" CR LF and
  // four blanks. "]]>" inside the value is split across two sections and a CR leaves the
  // section as "&#13;", so every value survives a parser unchanged. Returns whether characters
  // XML 1.0 cannot hold were replaced.
  static bool AppendCData(std::string& out, std::string_view value);
  // The name itself when it is a valid XML name without a colon (a namespace-aware parser
  // rejects an undeclared prefix); otherwise every character a name cannot hold becomes "_",
  // and "_" goes in front when the first character cannot start a name. "" gives "_".
  static std::string ValidXmlName(std::string_view name);

 private:
  bool ChildElementMode() const { return FFieldNodeType == "Child Element"; }
  // Decided once per file: the tag of every column and which columns go into CDATA.
  void PrepareColumns();
  // Throws EExporters for an index beyond the destination columns.
  // Every value passes here: the check is inline, the failure is not.
  void CheckColumn(int columnIndex) const {
    if (columnIndex < 0 || static_cast<std::size_t>(columnIndex) >= FColumnTags.size())
      ThrowColumnBeyond(columnIndex);
  }
  [[noreturn]] void ThrowColumnBeyond(int columnIndex) const;
  void AppendChildElement(std::size_t column, const std::string& value);
  void AppendAttribute(std::size_t column, const std::string& value);
  // One warning per column and run when its values held characters XML cannot hold.
  void WarnReplaced(std::size_t column);

  std::string FFieldNodeType;
  bool FChildElements = true;  // ChildElementMode of the file being written, taken as it begins
  std::string FRootName;
  std::string FRecordName;
  std::string FRootTag;    // RootName made a valid name
  std::string FRecordTag;  // RecordName made a valid name
  std::vector<std::string> FColumnTags;
  std::vector<std::string> FOpenTags;   // of child elements: indent, "<", tag, ">"
  std::vector<std::string> FCloseTags;  // "</", tag, ">", CR LF
  std::vector<bool> FCDataColumns;      // large-object columns in child-element mode
  std::vector<bool> FWarned;
};

}  // namespace exporters
