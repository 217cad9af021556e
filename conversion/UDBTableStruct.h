// The table structure of a database source: column names and database types read from the
// source database's metadata.
#pragma once

#include "conversion/UTableStruct.h"

#include <string>
#include <utility>
#include <vector>

namespace conversion {

class TSourceDatabase;

class TDBTableStruct : public TTableStruct {
 public:
  // Database types of Schema.Table, then the column names of an empty select of it. Throws when
  // no source database is published.
  void FillStruct();
  // The result columns of the query, in order.
  void FetchFieldNamesAndTypes(const std::string& sql);
  // The result columns as described already (name, type), in order.
  void SetFieldNamesAndTypes(
      const std::vector<std::pair<std::string, foundation::TFieldType>>& fields);
};

}  // namespace conversion
