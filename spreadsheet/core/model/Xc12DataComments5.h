// The comments (notes) of a sheet with their authors, rich text and the VML shape that draws
// each note in the sheet's legacy drawing.
#pragma once

#include "spreadsheet/core/styles/Xc12Common5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ssruntime {
class TXpgDOMNode;
}

namespace sscore {

class TXc12Comments;

class TXc12Author : public TXLSStyleObject {
 public:
  explicit TXc12Author(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) {}
  const std::string& GetName() const { return FName; }
  void SetName(std::string name) { FName = std::move(name); }
  // Authors are few: every hash is 0 and the names decide.
  void CalcHash() override { SetHash(0); }
  // The same text, or both non-empty and equal ignoring ASCII case.
  bool Equal(const TXLSStyleObject& other) const override;

 private:
  std::string FName;
};

class TXc12Authors : public TXLSTypedStyleList<TXc12Author> {
 public:
  TXc12Author& Add(std::string name);
  // The first author Equal to that name; null when none.
  TXc12Author* FindName(std::string_view name) const;
};

struct TXc12PhoneticRun {
  std::uint32_t FirstChar = 0;
  std::uint32_t LastChar = 0;
  std::string Text;
};

// The first shape CreateVmlShape makes after this is number 1; the number only grows otherwise.
void ResetVmlShapeCounter();

class TXc12Comment {
 public:
  explicit TXc12Comment(TXc12Comments& owner);
  // Gives the fonts of the runs back to the style sheet.
  ~TXc12Comment();
  TXc12Comment(const TXc12Comment&) = delete;
  TXc12Comment& operator=(const TXc12Comment&) = delete;

  int GetCol() const { return FCol; }
  int GetRow() const { return FRow; }
  // The first column (row) set also fixes the anchor the kept shape was placed for.
  void SetCol(int col);
  void SetRow(int row);
  int AnchorCol() const { return FAnchorCol; }
  int AnchorRow() const { return FAnchorRow; }
  ssruntime::TXLSCellArea GetArea() const { return {FRow, FRow, FCol, FCol}; }

  TXc12Author* GetAuthor() const { return FAuthor; }
  void SetAuthor(TXc12Author* author) { FAuthor = author; }
  void AssignAuthor(TXc12Author* author) { FAuthor = author; }

  // One more run at the end; the caller fills it (and takes a use of its font).
  TXc12FontRun& AddFontRun();
  // Empties the font and phonetic runs (the fonts' uses are given back).
  void ClearRuns();
  TXc12DynFontRunArray& FontRuns() { return FFontRuns; }
  std::vector<TXc12PhoneticRun>& PhoneticRuns() { return FPhoneticRuns; }

  // A fresh note shape numbered by the process-wide counter, replacing any kept one.
  void CreateVmlShape();
  // Points the kept shape at the comment's cell: x:Column and x:Row, and x:Anchor moved by as
  // much as the comment moved since the shape's anchor was recorded. The anchor then follows,
  // so that calling it again changes nothing.
  void UpdateVmlShape();
  ssruntime::TXpgDOMNode* VmlShape() const { return FVmlShape.get(); }
  void SetVmlShape(std::unique_ptr<ssruntime::TXpgDOMNode> shape);

  std::string Text;
  std::string Guid;
  int AuthorIndex = 0;  // the number the XLSX writer gives the author
  std::array<int, 8> NoteAnchor{};
  std::uint32_t FillColor = 0xFFFFE1;  // 0x00RRGGBB

 private:
  TXc12Comments& FOwner;
  int FCol = 0;
  int FRow = 0;
  int FAnchorCol = -1;
  int FAnchorRow = -1;
  TXc12DynFontRunArray FFontRuns;
  std::vector<TXc12PhoneticRun> FPhoneticRuns;
  TXc12Author* FAuthor = nullptr;  // the list's, not owned
  std::unique_ptr<ssruntime::TXpgDOMNode> FVmlShape;
};

class TXc12Comments {
 public:
  explicit TXc12Comments(TXc12DataStyleSheet& styles) : FStyles(styles) {}
  ~TXc12Comments();
  TXc12Comments(const TXc12Comments&) = delete;
  TXc12Comments& operator=(const TXc12Comments&) = delete;

  TXc12Comment& Add();
  // Frees the comment at that index (nothing outside the list).
  void Delete(int index);
  // Frees the comments and the authors.
  void Clear();
  // The first comment at that cell; null when none.
  TXc12Comment* Find(int col, int row) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  TXc12Comment& GetItems(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
  TXc12Authors& Authors() { return FAuthors; }
  TXc12DataStyleSheet& StyleSheet() const { return FStyles; }

 private:
  TXc12DataStyleSheet& FStyles;
  TXc12Authors FAuthors;
  std::vector<std::unique_ptr<TXc12Comment>> FItems;
};

}  // namespace sscore
