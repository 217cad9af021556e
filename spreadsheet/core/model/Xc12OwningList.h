// The model's plain owning lists: Add creates an item with its defaults, appends it and
// returns it; GetItems raises std::out_of_range outside the list.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace sscore {

template <typename T>
class TXc12OwningList {
 public:
  T& Add() { return *FItems.emplace_back(std::make_unique<T>()); }
  // A new item placed at index (0..Count).
  T& Insert(int index) { return **FItems.insert(FItems.begin() + index, std::make_unique<T>()); }
  int Count() const { return static_cast<int>(FItems.size()); }
  T& GetItems(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
  void Clear() { FItems.clear(); }
  void Delete(int index) { FItems.erase(FItems.begin() + index); }

 private:
  std::vector<std::unique_ptr<T>> FItems;
};

}  // namespace sscore
