// The DBF dialect: names in square brackets, no string-to-date function, no row limit and no
// upsert; column types mapped to those the chosen DBF format knows.
#pragma once

#include "database/UDBHelper.h"

#include <functional>

namespace database {

class TDBFDBHelper : public TDBHelper {
 public:
  // The target database's connection, or nullptr when the run has none. The layer that owns
  // the target database sets it; its "DBFFormat" option decides the type mapping.
  using TTargetConnectionFn = std::function<const TConnection*()>;
  static void SetTargetConnectionFn(TTargetConnectionFn targetConnection);

  std::string QuoteName(const std::string& name) const override;
  // Throws EDatabase: scripts for DBF cannot carry binary values.
  std::string BinaryLiteral(std::string_view hex) const override;
  bool HasStringToDateFunction() const override { return false; }
  std::string GetBlobTypeName() const override { return "General"; }
  std::string GetClobTypeName() const override { return "Memo"; }
  // Visual FoxPro tables ("dfVisualFoxPro", "dfAuto", or no target database) take every type;
  // for other formats varchar(n) becomes char(n) (varchar(255): char(254)), a datetime type
  // "date", and integer, double and float "numeric".
  void AdjustFieldTypes(
      std::vector<std::pair<std::string, std::string>>& fieldTypes) const override;
};

}  // namespace database
