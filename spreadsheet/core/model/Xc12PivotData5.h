// Pivot caches and pivot tables of a read package, kept whole: a cache definition as a DOM
// with its records part as bytes, a pivot table as a DOM that points at its cache. The writer
// numbers the caches by position and rewrites each table's cacheId to match.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ssruntime {
class TMemoryStream;
class TXpgSimpleDOM;
}  // namespace ssruntime

namespace sscore {

// The records part of a cache, as read.
class TXLSPivotCacheRecords {
 public:
  TXLSPivotCacheRecords();
  ~TXLSPivotCacheRecords();
  ssruntime::TMemoryStream& Data() const { return *FData; }

 private:
  std::unique_ptr<ssruntime::TMemoryStream> FData;
};

class TXLSPivotCacheDefinition {
 public:
  TXLSPivotCacheDefinition();
  ~TXLSPivotCacheDefinition();
  TXLSPivotCacheDefinition(const TXLSPivotCacheDefinition&) = delete;
  TXLSPivotCacheDefinition& operator=(const TXLSPivotCacheDefinition&) = delete;

  int Index() const { return FIndex; }
  int UseCount() const { return FUseCount; }
  void IncUseCount() { ++FUseCount; }
  ssruntime::TXpgSimpleDOM& Definition() const { return *FDefinition; }
  int CacheId = 0;  // as the workbook part read it
  // The records part; null until the reader finds one.
  std::unique_ptr<TXLSPivotCacheRecords> Records;
  // The workbook's relationship id of a definition the package lacked: the workbook names the
  // relationship alone, written back as it was read (the definition stays empty).
  std::string MissingRelId;
  // The target of a records part the package lacked: the definition names the relationship
  // alone.
  std::string MissingRecordsTarget;

 private:
  friend class TXLSPivotCacheDefinitions;
  int FIndex = 0;
  int FUseCount = 0;
  std::unique_ptr<ssruntime::TXpgSimpleDOM> FDefinition;
};

class TXLSPivotCacheDefinitions {
 public:
  TXLSPivotCacheDefinition& Add();
  // The cache read with that id; null when none.
  TXLSPivotCacheDefinition* FindByCacheId(int cacheId) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  TXLSPivotCacheDefinition& GetItems(int index) const {
    return *FItems.at(static_cast<std::size_t>(index));
  }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TXLSPivotCacheDefinition>> FItems;
};

class TXLSPivotTable {
 public:
  TXLSPivotTable();
  ~TXLSPivotTable();
  TXLSPivotTable(const TXLSPivotTable&) = delete;
  TXLSPivotTable& operator=(const TXLSPivotTable&) = delete;

  TXLSPivotCacheDefinition* Cache = nullptr;  // the workbook's, not owned
  ssruntime::TXpgSimpleDOM& Table() const { return *FTable; }

 private:
  std::unique_ptr<ssruntime::TXpgSimpleDOM> FTable;
};

class TXLSPivotTables {
 public:
  TXLSPivotTable& Add() { return *FItems.emplace_back(std::make_unique<TXLSPivotTable>()); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TXLSPivotTable& GetItems(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TXLSPivotTable>> FItems;
};

}  // namespace sscore
