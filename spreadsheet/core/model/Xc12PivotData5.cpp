/*
 * Creates the empty DOMs and byte stream behind pivot caches and pivot tables, and keeps the cache
 * list that is numbered by position and searched by cache id.
 */
#include "spreadsheet/core/model/Xc12PivotData5.h"

#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/xpgPSimpleDOM.h"

namespace sscore {

TXLSPivotCacheRecords::TXLSPivotCacheRecords()
    : FData(std::make_unique<ssruntime::TMemoryStream>()) {}
// Defined here because unique_ptr needs the complete stream type to delete it.
TXLSPivotCacheRecords::~TXLSPivotCacheRecords() = default;

TXLSPivotCacheDefinition::TXLSPivotCacheDefinition()
    : FDefinition(std::make_unique<ssruntime::TXpgSimpleDOM>()) {}
TXLSPivotCacheDefinition::~TXLSPivotCacheDefinition() = default;

TXLSPivotCacheDefinition& TXLSPivotCacheDefinitions::Add() {
  auto& item = *FItems.emplace_back(std::make_unique<TXLSPivotCacheDefinition>());
  // Count() already includes the new item, so the first gets 0.
  item.FIndex = Count() - 1;
  return item;
}

TXLSPivotCacheDefinition* TXLSPivotCacheDefinitions::FindByCacheId(int cacheId) const {
  // With duplicate ids the earliest added wins.
  for (const auto& item : FItems)
    if (item->CacheId == cacheId) return item.get();
  return nullptr;
}

TXLSPivotTable::TXLSPivotTable() : FTable(std::make_unique<ssruntime::TXpgSimpleDOM>()) {}
TXLSPivotTable::~TXLSPivotTable() = default;

}  // namespace sscore
