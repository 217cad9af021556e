/*
 * Covers cell comments together with the VML shape, authors and text runs that belong to them. A
 * comment remembers the first position it is given as its anchor; UpdateVmlShape later compares
 * that with the current position and rewrites the shape's client data. Runs hold counted uses of
 * fonts in the style sheet, which are given back when the runs or their comments go. The style
 * sheet is therefore created before the comment list and outlives it.
 */
#include "spreadsheet/core/model/Xc12DataComments5.h"

#include "spreadsheet/runtime/xpgPSimpleDOM.h"

#include <gtest/gtest.h>

#include <string>

namespace sscore {
namespace {

// Reads one child of the shape's client data. The comment must already have its shape and the
// child must exist, because the node found is used directly.
std::string ClientText(const TXc12Comment& comment, std::string_view child) {
  auto* node = comment.VmlShape()->FindNode("x:ClientData/" + std::string(child), true);
  return node->Text();
}

// Puts an anchor into the client data as a file would supply it. CreateVmlShape has to run first.
void SetAnchor(TXc12Comment& comment, std::string text) {
  comment.VmlShape()->FindNode("x:ClientData", true)->AddChild("x:Anchor").SetText(std::move(text));
}

TEST(Xc12DataCommentsTest, NewShapesFollowTheNoteTemplateAndCountUp) {
  TXc12DataStyleSheet styles;
  TXc12Comments comments(styles);
  // The number is shared by different comment lists, so without this the expected ids would depend
  // on which tests ran earlier in the same process.
  ResetVmlShapeCounter();
  TXc12Comment& first = comments.Add();
  first.CreateVmlShape();
  TXc12Comment& second = comments.Add();
  second.CreateVmlShape();
  EXPECT_EQ(first.VmlShape()->Attributes().GetValue("id"), "vodka_1");
  EXPECT_EQ(second.VmlShape()->Attributes().GetValue("id"), "vodka_2");
  second.CreateVmlShape();  // replaces the kept one
  // Numbers count the shapes made, not the comments: the replacement takes 3 and does not reuse 2.
  EXPECT_EQ(second.VmlShape()->Attributes().GetValue("id"), "vodka_3");

  const ssruntime::TXpgDOMNode& shape = *first.VmlShape();
  EXPECT_EQ(shape.Name(), "v:shape");
  EXPECT_EQ(shape.Attributes().GetValue("type"), "#_x0000_t202");
  EXPECT_EQ(shape.Attributes().GetValue("fillcolor"), "#ffffe1");
  EXPECT_EQ(shape.Attributes().GetValue("o:insetmode"), "auto");
  std::string children;
  // Each name is followed by a space, so the expected text ends with one. The order of the
  // children is checked as well as their presence.
  for (int i = 0; i < shape.Count(); ++i) children += shape.GetItems(i).Name() + " ";
  EXPECT_EQ(children, "v:fill v:shadow v:path v:textbox x:ClientData ");
  EXPECT_EQ(ClientText(first, "x:AutoFill"), "False");
  EXPECT_EQ(ClientText(first, "x:Row"), "1");
  EXPECT_EQ(first.FillColor, 0xFFFFE1u);
  // No position was set on this comment, so the anchor column is still -1 although the new shape
  // already has text in x:Row.
  EXPECT_EQ(first.AnchorCol(), -1);
}

TEST(Xc12DataCommentsTest, MovedNoteShiftsItsAnchorOnce) {
  struct TCase {
    const char* Anchor;
    int NewCol;
    int NewRow;
    const char* Expected;
  };
  // Notes start at column 2, row 5. Items 0 and 4 of the anchor are columns, items 2 and 6 are
  // rows, and the other four are never shifted. A move to column 4 adds 2, so 2 and 4 become 4 and
  // 6; a move to row 8 adds 3, so 5 and 9 become 8 and 12. A shifted anchor is written with ", "
  // between its items, whatever spacing was read.
  const TCase cases[] = {
      {"2, 15, 5, 2, 4, 15, 9, 4", 4, 5, "4, 15, 5, 2, 6, 15, 9, 4"},
      {"2,15,5,2,4,15,9,4", 2, 8, "2, 15, 8, 2, 4, 15, 12, 4"},
      {"2, 15, 5, 2, 4, 15, 9", 4, 5, "2, 15, 5, 2, 4, 15, 9"},  // not 8 items: left alone
      {"2, 15, 5, 2, 4, 15, 9, x", 4, 5, "2, 15, 5, 2, 4, 15, 9, x"},
      {"2, 15, 5, 2, 4, 15, 9, 4", 2, 5, "2, 15, 5, 2, 4, 15, 9, 4"},  // not moved
      // Moving would leave the 32-bit range: kept as read, without overflow.
      {"2147483647, 15, 5, 2, 4, 15, 9, 4", 4, 5, "2147483647, 15, 5, 2, 4, 15, 9, 4"},
  };
  TXc12DataStyleSheet styles;
  TXc12Comments comments(styles);
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Anchor);
    TXc12Comment& comment = comments.Add();
    comment.SetCol(2);
    comment.SetRow(5);
    EXPECT_EQ(comment.AnchorCol(), 2);
    EXPECT_EQ(comment.AnchorRow(), 5);
    comment.CreateVmlShape();
    SetAnchor(comment, test.Anchor);
    comment.SetCol(test.NewCol);
    comment.SetRow(test.NewRow);
    EXPECT_EQ(comment.AnchorCol(), 2);  // the first position stays the anchor
    comment.UpdateVmlShape();
    EXPECT_EQ(ClientText(comment, "x:Anchor"), test.Expected);
    // The cell position is written in every case, including those whose anchor text is left alone.
    EXPECT_EQ(ClientText(comment, "x:Column"), std::to_string(test.NewCol));
    EXPECT_EQ(ClientText(comment, "x:Row"), std::to_string(test.NewRow));
    // Every save calls it again: a note must not wander further on each one.
    comment.UpdateVmlShape();
    // Shifting again by the same distance would turn the first case's 4 into 6, so the update has
    // to know that the move is already applied.
    EXPECT_EQ(ClientText(comment, "x:Anchor"), test.Expected);
  }
}

TEST(Xc12DataCommentsTest, AuthorsMatchIgnoringAsciiCaseOnly) {
  TXc12DataStyleSheet styles;
  TXc12Comments comments(styles);
  TXc12Author& john = comments.Authors().Add("John");
  TXc12Author& empty = comments.Authors().Add("");
  TXc12Author& jorg = comments.Authors().Add("Jörg");
  EXPECT_EQ(comments.Authors().FindName("JOHN"), &john);
  // An empty name is an ordinary author that can be found, not a sign of a missing one.
  EXPECT_EQ(comments.Authors().FindName(""), &empty);
  // Letters outside ASCII must match exactly: Ö does not find ö, while "JöRG" is found because
  // just its ASCII letters differ in case.
  EXPECT_EQ(comments.Authors().FindName("JÖRG"), nullptr);
  EXPECT_EQ(comments.Authors().FindName("JöRG"), &jorg);
  EXPECT_EQ(comments.Authors().FindName("Jon"), nullptr);
  EXPECT_TRUE(john.Equal(*comments.Authors().FindName("john")));
  EXPECT_FALSE(john.Equal(empty));
}

TEST(Xc12DataCommentsTest, FreedCommentsGiveTheirRunFontsBack) {
  TXc12DataStyleSheet styles;
  const std::size_t fontsBefore = styles.Fonts().Count();
  // A description of the wanted font that is not itself in the style sheet's table; UseFont
  // supplies the shared entry for it.
  TXc12Font probe(nullptr);
  probe.SetName("Run font");
  probe.SetSize(11);
  {
    TXc12Comments comments(styles);
    TXc12Comment& comment = comments.Add();
    comment.SetCol(1);
    comment.SetRow(1);
    comment.Text = "bold part";
    comment.AddFontRun() = {0, &styles.XFEditor().UseFont(probe)};
    comment.AddFontRun() = {4, &styles.XFEditor().UseFont(probe)};
    EXPECT_EQ(comments.Find(1, 1), &comment);
    EXPECT_EQ(comments.Find(1, 2), nullptr);
    // Two runs with equal fonts share one entry, so the count grows by 1 and not by 2. The entry
    // goes when both uses have been given back.
    EXPECT_EQ(styles.Fonts().Count(), fontsBefore + 1);
  }
  EXPECT_EQ(styles.Fonts().Count(), fontsBefore);

  TXc12Comments comments(styles);
  TXc12Comment& comment = comments.Add();
  comment.AddFontRun() = {0, &styles.XFEditor().UseFont(probe)};
  comment.PhoneticRuns().push_back({0, 1, "x"});
  comment.ClearRuns();
  EXPECT_TRUE(comment.FontRuns().empty());
  EXPECT_TRUE(comment.PhoneticRuns().empty());
  // ClearRuns gives the font back at once, while the comment itself still exists.
  EXPECT_EQ(styles.Fonts().Count(), fontsBefore);
  comments.Clear();  // the runs are gone: nothing is given back twice
  EXPECT_EQ(comments.Count(), 0);
}

}  // namespace
}  // namespace sscore
