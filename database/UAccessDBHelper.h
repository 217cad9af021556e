// The Access dialect: names in square brackets, "select top n", no string-to-date function and
// no upsert.
#pragma once

#include "database/UDBHelper.h"

namespace database {

class TAccessDBHelper : public TDBHelper {
 public:
  // A well-formed bracketed name stays; any other is enclosed in [ ] with inner "]" doubled.
  std::string QuoteName(const std::string& name) const override;
  // Throws EDatabase: scripts for Access cannot carry binary values.
  std::string BinaryLiteral(std::string_view hex) const override;
  bool HasStringToDateFunction() const override { return false; }
  // "select top n" + the text after the first "select" (any letter case); a statement without
  // "select" is returned unchanged.
  std::string LimitRows(const std::string& sql, int rowCount) const override;
  std::string GetBlobTypeName() const override { return "OLE Object"; }
  std::string GetClobTypeName() const override { return "Memo"; }
};

}  // namespace database
