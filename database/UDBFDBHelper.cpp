#include "database/UDBFDBHelper.h"

#include "database/EDatabase.h"

#include "database/UConnection.h"
#include "foundation/UTextUtil.h"

#include "platform/TextCase.h"

namespace database {

namespace {

constexpr const char* kVisualFoxPro = "dfVisualFoxPro";

TDBFDBHelper::TTargetConnectionFn& TargetConnectionFn() {
  static TDBFDBHelper::TTargetConnectionFn targetConnection;
  return targetConnection;
}

std::string TargetDBFFormat() {
  const TDBFDBHelper::TTargetConnectionFn& targetConnection = TargetConnectionFn();
  const TConnection* connection = targetConnection ? targetConnection() : nullptr;
  if (connection == nullptr) return kVisualFoxPro;
  const std::string format = connection->SpecificOption("DBFFormat");
  return format == "dfAuto" ? kVisualFoxPro : format;
}

std::string MapDBFType(const std::string& type) {
  const std::string lowered = platform::LowerCaseText(type);
  if (lowered.find("varchar") != std::string::npos)
    return lowered == "varchar(255)" ? "char(254)" : foundation::TextAfter(lowered, "var");
  if (lowered.find("datetime") != std::string::npos) return "date";
  if (lowered == "integer" || lowered == "double" || lowered == "float") return "numeric";
  return type;
}

}  // namespace

void TDBFDBHelper::SetTargetConnectionFn(TTargetConnectionFn targetConnection) {
  TargetConnectionFn() = std::move(targetConnection);
}

std::string TDBFDBHelper::QuoteName(const std::string& name) const {
  return QuoteIdentifier(name, '[', ']');
}

void TDBFDBHelper::AdjustFieldTypes(
    std::vector<std::pair<std::string, std::string>>& fieldTypes) const {
  if (TargetDBFFormat() == kVisualFoxPro) return;
  for (auto& [column, type] : fieldTypes) type = MapDBFType(type);
}

std::string TDBFDBHelper::BinaryLiteral(std::string_view /*hex*/) const {
  throw EDatabase("DBF scripts cannot hold binary values");
}

}  // namespace database
