#include "database/UAccessDBHelper.h"

#include "database/EDatabase.h"

#include "database/UDialectText_p.h"

namespace database {

std::string TAccessDBHelper::QuoteName(const std::string& name) const {
  return QuoteIdentifier(name, '[', ']');
}

std::string TAccessDBHelper::LimitRows(const std::string& sql, int rowCount) const {
  return SelectTopRows(sql, rowCount);
}

std::string TAccessDBHelper::BinaryLiteral(std::string_view /*hex*/) const {
  throw EDatabase("Access scripts cannot hold binary values");
}

}  // namespace database
