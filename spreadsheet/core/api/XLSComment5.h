// The comments of one sheet as the program sees them: texts and author names as shown to a
// user (the escapes an XLSX part carries decoded), plain-text comments added with an optional
// author prefix.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sscore {

class TXc12Comment;
class TXc12Comments;
class TXc12Manager;
class TXLSComments;

class TXLSComment {
 public:
  TXLSComment(TXLSComments& owner, TXc12Comment& comment) : FOwner(owner), FComment(comment) {}

  int GetCol() const;
  int GetRow() const;
  void SetCol(int col);
  void SetRow(int row);
  // The author's name; empty without one.
  std::string GetAuthor() const;
  // The sheet's author of that name (ASCII case ignored), else a new one.
  void SetAuthor(std::string_view name);
  std::string GetPlainText() const;
  // The text without runs.
  void SetPlainText(std::string_view text);
  TXc12Comment& Model() const { return FComment; }

 private:
  TXLSComments& FOwner;
  TXc12Comment& FComment;
};

class TXLSComments {
 public:
  // One comment object per comment the sheet has.
  TXLSComments(TXc12Manager& manager, TXc12Comments& comments);
  ~TXLSComments();
  TXLSComments(const TXLSComments&) = delete;
  TXLSComments& operator=(const TXLSComments&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  TXLSComment& GetItems(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
  // The index of the comment at that cell; -1 when none.
  int Find(int col, int row) const;
  // Removes the comment at that index, with its model comment.
  void Delete(int index);
  // A new comment appended.
  TXLSComment& Add();
  // Replaces any comment at the cell by one with that text.
  void SetAsPlainText(int col, int row, std::string_view text) { AddComment(col, row, text); }
  void AddComment(int col, int row, std::string_view text);
  // Empty unless set: the name every added comment gets as author and as a bold prefix.
  const std::string& DefaultAuthor() const { return FDefaultAuthor; }
  void SetDefaultAuthor(std::string name) { FDefaultAuthor = std::move(name); }

  TXc12Manager& Manager() const { return FManager; }
  TXc12Comments& ModelComments() const { return FComments; }

 private:
  TXc12Manager& FManager;
  TXc12Comments& FComments;
  std::string FDefaultAuthor;
  std::vector<std::unique_ptr<TXLSComment>> FItems;
};

}  // namespace sscore
