/*
 * Checks that a pivot table reaches its cache by the id stored in the file and not by the cache's
 * place in the list, that each cache counts its users, and that clearing the manager empties both
 * the caches and the sheets.
 */
#include "spreadsheet/core/model/Xc12PivotData5.h"

#include "spreadsheet/core/model/Xc12DataWorkbook5.h"
#include "spreadsheet/core/model/Xc12DataWorksheet5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/xpgPSimpleDOM.h"

#include <gtest/gtest.h>

namespace sscore {
namespace {

TEST(Xc12PivotDataTest, TablesFindTheirCacheByTheIdTheWorkbookRead) {
  TXc12Manager manager(nullptr);
  TXLSPivotCacheDefinitions& caches = manager.GetWorkbook().PivotCaches;
  TXLSPivotCacheDefinition& first = caches.Add();
  first.CacheId = 7;
  first.Definition().LoadFromString("<pivotCacheDefinition r:id=\"rId1\"/>");
  TXLSPivotCacheDefinition& second = caches.Add();
  // The ids run against the list order (7 at index 0, 3 at index 1), so a lookup by index would
  // not pass here.
  second.CacheId = 3;
  second.Records = std::make_unique<TXLSPivotCacheRecords>();
  second.Records->Data().WriteBuffer("abc", 3);
  EXPECT_EQ(first.Index(), 0);
  EXPECT_EQ(second.Index(), 1);
  EXPECT_EQ(caches.FindByCacheId(3), &second);
  EXPECT_EQ(caches.FindByCacheId(4), nullptr);

  TXc12DataWorksheet& sheet = manager.GetSheets().Add(-1);
  // Two tables take cache 3 and one takes cache 7, which gives the use counts 2 and 1 below.
  for (int cacheId : {3, 3, 7}) {
    TXLSPivotTable& table = sheet.PivotTables.Add();
    table.Cache = caches.FindByCacheId(cacheId);
    table.Cache->IncUseCount();
  }
  EXPECT_EQ(second.UseCount(), 2);
  EXPECT_EQ(first.UseCount(), 1);
  EXPECT_EQ(sheet.PivotTables.GetItems(2).Cache, &first);
  EXPECT_TRUE(sheet.PivotTables.GetItems(0).Table().IsEmpty());
  EXPECT_EQ(second.Records->Data().ToString(), "abc");

  manager.Clear();  // sheets go first: no table is left pointing at a freed cache
  EXPECT_EQ(manager.GetWorkbook().PivotCaches.Count(), 0);
  EXPECT_EQ(manager.GetSheets().Count(), 0);
}

}  // namespace
}  // namespace sscore
