/*
 * Wraps a sheet's model comments in objects that convert texts and author names between stored and
 * displayed form through the manager. Each wrapper refers to a TXc12Comment kept by TXc12Comments,
 * so comments should be added and deleted through this list to keep both sides in step. AddComment
 * combines the other methods: it removes the comment found at the cell, adds one, places it, then
 * sets author, text and font runs.
 */
#include "spreadsheet/core/api/XLSComment5.h"

#include "spreadsheet/core/model/Xc12DataComments5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"

#include "platform/Utf16.h"

namespace sscore {

int TXLSComment::GetCol() const {
  return FComment.GetCol();
}

int TXLSComment::GetRow() const {
  return FComment.GetRow();
}

void TXLSComment::SetCol(int col) {
  FComment.SetCol(col);
}

void TXLSComment::SetRow(int row) {
  FComment.SetRow(row);
}

std::string TXLSComment::GetAuthor() const {
  const TXc12Author* author = FComment.GetAuthor();
  return author != nullptr ? FOwner.Manager().DisplayText(author->GetName()) : std::string();
}

// The lookup uses the stored form, the same form in which a new author is added. An empty name is
// treated like any other and can add an author.
void TXLSComment::SetAuthor(std::string_view name) {
  const std::string stored = FOwner.Manager().StoreText(std::string(name));
  TXc12Authors& authors = FOwner.ModelComments().Authors();
  TXc12Author* author = authors.FindName(stored);
  FComment.AssignAuthor(author != nullptr ? author : &authors.Add(stored));
}

std::string TXLSComment::GetPlainText() const {
  return FOwner.Manager().DisplayText(FComment.Text);
}

void TXLSComment::SetPlainText(std::string_view text) {
  FComment.ClearRuns();
  FComment.Text = FOwner.Manager().StoreText(std::string(text));
}

TXLSComments::TXLSComments(TXc12Manager& manager, TXc12Comments& comments)
    : FManager(manager), FComments(comments) {
  for (int index = 0; index < comments.Count(); ++index)
    FItems.push_back(std::make_unique<TXLSComment>(*this, comments.GetItems(index)));
}

TXLSComments::~TXLSComments() = default;

// Linear search; with several comments at one cell the first is returned.
int TXLSComments::Find(int col, int row) const {
  for (int index = 0; index < Count(); ++index)
    if (FItems[static_cast<std::size_t>(index)]->GetCol() == col &&
        FItems[static_cast<std::size_t>(index)]->GetRow() == row)
      return index;
  return -1;
}

void TXLSComments::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  // The model is fetched before its wrapper goes, then found by address, so the two lists need not
  // share their order.
  TXc12Comment& model = GetItems(index).Model();
  FItems.erase(FItems.begin() + index);
  for (int at = 0; at < FComments.Count(); ++at)
    if (&FComments.GetItems(at) == &model) {
      FComments.Delete(at);
      break;
    }
}

TXLSComment& TXLSComments::Add() {
  return *FItems.emplace_back(std::make_unique<TXLSComment>(*this, FComments.Add()));
}

void TXLSComments::AddComment(int col, int row, std::string_view text) {
  if (const int found = Find(col, row); found >= 0) Delete(found);
  TXLSComment& comment = Add();
  TXc12Comment& model = comment.Model();
  model.CreateVmlShape();
  model.SetCol(col);
  model.SetRow(row);
  comment.SetAuthor(FDefaultAuthor);
  TXc12DataStyleSheet& styles = FComments.StyleSheet();
  // Runs are added after the text in both branches, because SetPlainText clears them.
  if (FDefaultAuthor.empty()) {
    comment.SetPlainText(text);
    model.AddFontRun() = {0, &styles.Fonts().GetCommentFont(false)};
  } else {
    comment.SetPlainText(FDefaultAuthor + ":\r" + std::string(text));
    model.AddFontRun() = {0, &styles.Fonts().GetCommentFont(true)};
    // The plain font starts after name and colon, counted in UTF-16 units: with author "QA" that
    // is 2 + 1 = 3, the position of the line break.
    model.AddFontRun() = {static_cast<std::uint32_t>(platform::Utf16Length(FDefaultAuthor) + 1),
                          &styles.Fonts().GetCommentFont(false)};
  }
  styles.XFEditor().UseFontRuns(model.FontRuns());
}

}  // namespace sscore
