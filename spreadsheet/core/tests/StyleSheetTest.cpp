/*
 * Checks how a style sheet's lists of fonts, formats, fills, borders and XFs stay consistent while
 * items are added, shared, compared and purged. Most tests build their own TXc12DataStyleSheet,
 * add items through AddFont and AddXF, then drive the lists directly or through XFEditor and look
 * at indexes, counts and pointers. An XF points at its parts, and use counts raised through the
 * editor decide what a purge or release may remove. BeforeWrite serves as the way to force a purge
 * at a known moment. The helpers hand out references into the lists, and the tests go on using
 * them after further items have been added.
 */
#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace sscore {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

TXc12Font& AddFont(TXc12DataStyleSheet& styles, const std::string& name) {
  TXc12Font& font = styles.Fonts().AddItem();
  font.SetName(name);
  font.SetSize(11);
  return font;
}

// SetDefaultParts runs first so that the number format, fill and border are filled in; SetFont
// then replaces just the font. No use is counted here, so a purge treats the new XF as unused
// until UseXF or UseXFIndex is called.
TXc12XF& AddXF(TXc12DataStyleSheet& styles, TXc12XFs& list, TXc12Font* font) {
  TXc12XF& xf = list.Add();
  styles.SetDefaultParts(xf);
  xf.SetFont(font);
  return xf;
}

std::vector<std::string> FontNames(TXc12DataStyleSheet& styles) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < styles.Fonts().Count(); ++i) {
    // Every caller thereby also checks numbering: after a deletion the fonts must be renumbered
    // without gaps, each Index equal to its position.
    EXPECT_EQ(styles.Fonts()[i].Index(), static_cast<int>(i));
    names.push_back(styles.Fonts()[i].GetName());
  }
  return names;
}

// What a new sheet writes is checked on the written package; here, what it does: its parts are
// kept through purges, Normal is found whatever the case, the default font gives the measures.
TEST(StyleSheet, NewSheetKeepsItsPartsAndFindsNormalInAnyCase) {
  TXc12DataStyleSheet styles;
  // The number formats at indexes 0 to 49 are the kept ones; custom formats may follow them.
  EXPECT_EQ(styles.NumFmts().KeptCount(), 50);
  // A kept count equal to the item count means that nothing in a new sheet can be lost to a purge.
  for (TXLSStyleObjectList* list : std::initializer_list<TXLSStyleObjectList*>{
           &styles.Fonts(), &styles.Fills(), &styles.Borders(), &styles.XFs(), &styles.StyleXFs(),
           &styles.CellStyles()})
    EXPECT_EQ(list->KeptCount(), static_cast<int>(list->Count()));
  for (TXc12XFs* xfs : {&styles.XFs(), &styles.StyleXFs()}) {
    ASSERT_EQ(xfs->Count(), 1u);
    const TXc12XF& xf = *xfs->GetDefault();
    EXPECT_EQ(xf.GetNumFmt(), styles.NumFmts().GetDefault());
    EXPECT_EQ(xf.GetFont(), styles.Fonts().GetDefault());
    EXPECT_EQ(xf.GetFill(), styles.Fills().GetDefault());
    EXPECT_EQ(xf.GetBorder(), styles.Borders().GetDefault());
  }
  ASSERT_EQ(styles.CellStyles().Count(), 1u);
  // The same address and an unchanged count together show that the existing style was found rather
  // than a second one added.
  EXPECT_EQ(&styles.CellStyles().FindOrAdd("normal"), &styles.CellStyles()[0]);
  EXPECT_EQ(styles.CellStyles().Count(), 1u);
  EXPECT_EQ(styles.Fonts().DefaultCharWidth(), kDefaultDigitWidth);
  // 11 * 96 / 72 is 14.67, which rounds to 15; the height is stored negative.
  EXPECT_EQ(styles.Fonts().DefaultFontHeight(), -15);  // 11 pt at 96 dpi
}

TEST(StyleSheet, FontZeroIsMeasuredWhenItGetsAPositiveSize) {
  TXc12DataStyleSheet styles;
  TXc12Fonts& fonts = styles.Fonts();
  std::vector<std::string> measured;
  // The hook stands in for real text measuring: it records each call and returns a fixed 9, which
  // must come back as DefaultCharWidth.
  fonts.SetDigitWidthHook([&](const TXc12Font& font, int dpi) {
    measured.push_back(font.GetName() + "@" + std::to_string(dpi));
    return 9;
  });
  fonts.SetScreenDPI(120);
  TXc12Font& first = *fonts.GetDefault();
  first.SetName("Cambria");  // renaming alone does not measure
  first.SetSize(0);
  AddFont(styles, "Other").SetSize(20);  // nor does another font
  EXPECT_TRUE(measured.empty());
  first.SetSize(9);
  // Exactly one entry shows that the rename, the zero size and both sizes given to the other font
  // caused no call, and that the hook sees the DPI set beforehand.
  EXPECT_EQ(measured, std::vector<std::string>{"Cambria@120"});
  EXPECT_EQ(fonts.DefaultCharWidth(), 9);
  // 9 * 120 / 72 is exactly 15, so no rounding is involved here.
  EXPECT_EQ(fonts.DefaultFontHeight(), -15);  // 9 pt at 120 dpi
}

TEST(StyleSheet, ListsRenumberAroundNilSlotsAndCountLeadingKeptItems) {
  TXc12DataStyleSheet styles;
  TXc12XFs& xfs = styles.XFs();
  // With the default XF in slot 0 this makes ten items, at indexes 0 to 9.
  for (int i = 0; i < 9; ++i) xfs.Add();
  TXc12XF* moved = xfs.GetItems(4);
  // FreeSlot empties slot 2 but keeps the slot, so later items hold their index; Delete below
  // closes the gap and moves later items down by one. The nil slot has to survive that
  // renumbering.
  xfs.FreeSlot(*xfs.GetItems(2));
  EXPECT_EQ(xfs.GetItems(2), nullptr);
  EXPECT_EQ(moved->Index(), 4);
  xfs.Delete(3);
  EXPECT_EQ(xfs.Count(), 9u);
  EXPECT_EQ(moved->Index(), 3);
  EXPECT_EQ(xfs.GetItems(2), nullptr);
  EXPECT_EQ(xfs.GetItems(8)->Index(), 8);
  EXPECT_THAT([&] { xfs.GetItems(9); },
              ThrowsMessage<ESpreadsheetCore>(StrEq("List index out of bounds (9)")));

  TXc12Fonts& fonts = styles.Fonts();
  AddFont(styles, "B");
  AddFont(styles, "C").SetKeep(true);
  // Font 0 is the kept default, B at 1 is not kept and C at 2 is. Marking B closes the gap and the
  // count jumps from 1 to 3.
  EXPECT_EQ(fonts.KeptCount(), 1);  // kept, not kept, kept: counting stops at the gap
  fonts[1].SetKeep(true);
  EXPECT_EQ(fonts.KeptCount(), 3);
}

TEST(StyleSheet, EqualityRules) {
  using ssruntime::TXc12Color;
  struct TCase {
    const char* name;
    std::function<void(TXc12Font&)> change;
    bool equal;
  };
  TXc12Color theme{};
  theme.ColorType = ssruntime::exctTheme;
  theme.Index = 4;
  theme.Tint = 0.5;
  // Each change is applied to one of two equal fonts. Tint has a tolerance: 0.50005 differs from
  // 0.5 by 0.00005 and passes, 0.5002 differs by 0.0002 and fails. Size has no such slack, as a
  // difference of 0.00001 already counts.
  const TCase cases[] = {
      {"face name in another case", [](TXc12Font& f) { f.SetName("ARIAL"); }, true},
      {"size off by 1e-5", [](TXc12Font& f) { f.SetSize(10.50001); }, false},
      {"tint within 1e-4",
       [&](TXc12Font& f) {
         TXc12Color close = theme;
         close.Tint = 0.50005;
         f.SetColor(close);
       },
       true},
      {"tint off by 2e-4",
       [&](TXc12Font& f) {
         TXc12Color far = theme;
         far.Tint = 0.5002;
         f.SetColor(far);
       },
       false},
      {"bold", [](TXc12Font& f) { f.SetStyle(FontStyleBit(xfsBold)); }, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TXc12Font base(nullptr), other(nullptr);
    for (TXc12Font* font : {&base, &other}) {
      font->SetName("Arial");
      font->SetSize(10.5);
      font->SetColor(theme);
    }
    c.change(other);
    // Equality is tried from both sides, since a tolerance or case rule applied to one operand
    // alone would make it asymmetric.
    EXPECT_EQ(base.Equal(other), c.equal);
    EXPECT_EQ(other.Equal(base), c.equal);
  }

  // XFs: parts compare by content, Apply takes no part in equality or hash.
  TXc12DataStyleSheet styles;
  // Two separate list items whose names differ in case alone, so the XFs below can be equal only
  // if fonts are compared by content and not by pointer.
  TXc12Font& arial = AddFont(styles, "Arial");
  TXc12Font& upper = AddFont(styles, "ARIAL");
  TXc12XF& first = AddXF(styles, styles.XFs(), &arial);
  TXc12XF& second = AddXF(styles, styles.XFs(), &upper);
  second.SetApply(0x3F);
  EXPECT_TRUE(second.Equal(first));
  TXc12XF& third = AddXF(styles, styles.XFs(), &arial);
  third.SetApply(0x02);
  // The hash is computed on request, so both XFs need CalcHash before their hashes can be
  // compared. A later setter such as SetProtection must invalidate it, or a lookup by hash would
  // use an outdated value.
  first.CalcHash();
  third.CalcHash();
  EXPECT_EQ(first.Hash(), third.Hash());
  third.SetProtection(3);
  EXPECT_FALSE(third.HashValid());
  EXPECT_FALSE(third.Equal(first));
}

TEST(StyleSheet, StoreFormatPadsAndMarksCustomFormats) {
  struct TCase {
    int index;
    const char* format;
    bool custom;
    bool changed;
  };
  // Storing below index 50 replaces a built-in slot and marks it changed, even when the text is
  // the built-in one, as with "0.00" at 2. Custom depends on the text: "0.0" at 2 is custom,
  // "0.00" is not.
  constexpr TCase kCases[] = {{164, "0.000", true, false},
                              {2, "0.0", true, true},
                              {2, "0.00", false, true},
                              {49, "", false, true}};
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.index);
    TXc12NumberFormats formats;
    TXc12NumberFormat& stored = formats.StoreFormat(c.format, c.index);
    EXPECT_EQ(stored.Index(), c.index);
    EXPECT_EQ(stored.IsCustom(), c.custom);
    EXPECT_EQ(stored.Changed(), c.changed);
    // Index 164 needs 165 entries, while a built-in index leaves the count at 50.
    const std::size_t expectedCount = c.index < 50 ? 50u : static_cast<std::size_t>(c.index) + 1;
    ASSERT_EQ(formats.Count(), expectedCount);
    // Visits the padding between the built-in formats and the stored one, 50 to 163 for index 164;
    // for a built-in index the loop body does not run.
    for (std::size_t i = 50; i + 1 < formats.Count(); ++i) {
      EXPECT_EQ(formats[i].GetValue(), "");
      EXPECT_FALSE(formats[i].IsCustom());
    }
  }
  TXc12NumberFormats formats;
  TXc12NumberFormat source(nullptr);
  source.SetValue("0.0000");
  formats[3].Assign(source);  // built-in formats are kept: Assign leaves them
  EXPECT_EQ(formats[3].GetValue(), "#,##0");
  EXPECT_THAT([&] { formats.StoreFormat("x", -1); },
              ThrowsMessage<ESpreadsheetCore>(StrEq("Number format index -1 is negative")));
}

TEST(StyleSheet, DXFRefusesASecondPartOfAKind) {
  TXc12DXF dxf(nullptr);
  const std::pair<const char*, std::function<void()>> parts[] = {
      {"DXF->Font is allready set", [&] { dxf.AddFont(); }},
      {"DXF->NumFmt is allready set", [&] { dxf.AddNumFmt(); }},
      {"DXF->Fill is allready set", [&] { dxf.AddFill(); }},
      {"DXF->Border is allready set", [&] { dxf.AddBorder(); }},
      {"DXF->Alignment is allready set", [&] { dxf.AddAlignment(); }},
  };
  for (const auto& [message, add] : parts) {
    // The first add must succeed and the second of the same kind must throw. All rows share one
    // dxf, so this also shows that parts already set do not block the other kinds.
    add();
    EXPECT_THAT(add, ThrowsMessage<ESpreadsheetCore>(StrEq(message)));
  }
  EXPECT_NE(dxf.GetFont(), nullptr);
  // Comparing throws even for an object against itself, so DXFs can't go through code that relies
  // on Equal.
  EXPECT_THAT([&] { (void)dxf.Equal(dxf); }, ThrowsMessage<ESpreadsheetCore>(StrEq("TODO")));
}

TEST(XFEditor, PurgeRunsOnEveryTwentyFifthCall) {
  TXc12DataStyleSheet styles;
  int purges = 0;
  for (int call = 1; call <= 30; ++call) {
    // Just before call 25 purges there are 26 XFs: the default and 25 unused ones. The five added
    // afterwards stay until BeforeWrite, because the call count starts again.
    AddXF(styles, styles.XFs(), styles.Fonts().GetDefault());  // unused: gone at a purge
    styles.XFEditor().CheckPurge();
    if (styles.XFs().Count() == 1) {
      ++purges;
      EXPECT_EQ(call, 25);
    }
  }
  EXPECT_EQ(purges, 1);
  styles.BeforeWrite();  // forced
  EXPECT_EQ(styles.XFs().Count(), 1u);
}

TEST(XFEditor, PurgeLeavesNilSlotsAndRemovesUnusedXFsFromTheEnd) {
  TXc12DataStyleSheet styles;
  TXc12Font* font = styles.Fonts().GetDefault();
  TXc12XF& used = AddXF(styles, styles.XFs(), font);
  AddXF(styles, styles.XFs(), font);
  AddXF(styles, styles.XFs(), font);
  AddXF(styles, styles.XFs(), font);
  TXc12XF& usedLast = AddXF(styles, styles.XFs(), font);
  AddXF(styles, styles.XFs(), font);
  // Uses are counted by index, as taken before the purge; XFs 1 and 5 must therefore keep both
  // their address and their index through it.
  styles.XFEditor().UseXFIndex(1);
  styles.XFEditor().UseXFIndex(5);
  styles.BeforeWrite();
  // 0 kept, 1 used, 2..4 unused in the middle (nil), 5 used, 6 unused at the end (removed).
  ASSERT_EQ(styles.XFs().Count(), 6u);
  EXPECT_EQ(styles.XFs().GetItems(1), &used);
  EXPECT_EQ(used.Index(), 1);
  for (std::size_t i : {2u, 3u, 4u}) EXPECT_EQ(styles.XFs().GetItems(i), nullptr);
  EXPECT_EQ(usedLast.Index(), 5);
  // A nil slot is no cell format to use.
  EXPECT_THAT([&] { styles.XFEditor().UseXFIndex(3); },
              ThrowsMessage<ESpreadsheetCore>(StrEq("Cell format 3 does not exist")));
  styles.XFEditor().ReleaseXFIndex(5);
  // The count falls from 6 to 5, leaving slots 0 to 4, of which 2 to 4 are nil.
  styles.BeforeWrite();
  // XF 5 goes; the nil slot before it stops the removal from the end.
  EXPECT_EQ(styles.XFs().Count(), 5u);
}

TEST(XFEditor, PurgeKeepsPartsThatSurvivingXFsReferTo) {
  struct TCase {
    const char* name;
    std::function<void(TXc12DataStyleSheet&, TXc12Font&)> setup;
    bool survives;
  };
  // AddFont counts no reference, so survival depends on the XFs alone. The purged cell XF must go
  // before fonts are examined, or its font would outlast it by one purge. Cell-style XFs hold
  // their fonts even when nothing uses them.
  const TCase cases[] = {
      {"unused font", [](TXc12DataStyleSheet&, TXc12Font&) {}, false},
      {"font of the kept default XF",
       [](TXc12DataStyleSheet& s, TXc12Font& f) { s.XFs().GetDefault()->SetFont(&f); }, true},
      {"font of a cell-style XF nothing uses",
       [](TXc12DataStyleSheet& s, TXc12Font& f) { AddXF(s, s.StyleXFs(), &f); }, true},
      {"font of a cell XF that is purged itself",
       [](TXc12DataStyleSheet& s, TXc12Font& f) { AddXF(s, s.XFs(), &f); }, false},
      {"font of a used cell XF",
       [](TXc12DataStyleSheet& s, TXc12Font& f) { s.XFEditor().UseXF(AddXF(s, s.XFs(), &f)); },
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TXc12DataStyleSheet styles;
    TXc12Font& target = AddFont(styles, "Target");
    AddFont(styles, "Last");  // the last item is never examined
    c.setup(styles, target);
    styles.BeforeWrite();
    const auto names = FontNames(styles);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Target"), c.survives ? 1 : 0);
    // Every surviving XF points at a live font of the list.
    for (const TXc12XFs* xfs : {&styles.XFs(), &styles.StyleXFs()}) {
      for (std::size_t i = 0; i < xfs->Count(); ++i) {
        // Purged cell XFs can leave nil slots, which have no font to check.
        if (const TXc12XF* xf = xfs->GetItems(i)) {
          const auto index = static_cast<std::size_t>(xf->GetFont()->Index());
          EXPECT_EQ(styles.Fonts().GetItems(index), xf->GetFont());
        }
      }
    }
  }
}

TEST(XFEditor, ReleasingRunFontsDeletesOnlyFontsNothingElseHolds) {
  struct TCase {
    const char* name;
    std::function<void(TXc12DataStyleSheet&, TXc12Font&)> alsoHold;
    bool survives;
  };
  // Each row adds one more holder to a font that a run already uses. An XF's pointer is enough to
  // hold the font, even with no cell counted on that XF.
  const TCase cases[] = {
      {"run only", [](TXc12DataStyleSheet&, TXc12Font&) {}, false},
      {"counted by an XF",
       [](TXc12DataStyleSheet& s, TXc12Font& f) { s.XFEditor().UseXF(AddXF(s, s.XFs(), &f)); },
       true},
      {"referred to by an XF no cell uses yet",
       [](TXc12DataStyleSheet& s, TXc12Font& f) { AddXF(s, s.XFs(), &f); }, true},
      {"a second run", [](TXc12DataStyleSheet&, TXc12Font& f) { f.AddRef(); }, true},
      {"kept", [](TXc12DataStyleSheet&, TXc12Font& f) { f.SetKeep(true); }, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TXc12DataStyleSheet styles;
    TXc12Font runFont(nullptr);
    runFont.SetName("Run");
    runFont.SetSize(9);
    TXc12Font& shared = styles.XFEditor().UseFont(runFont);
    EXPECT_FALSE(shared.Keep());
    c.alsoHold(styles, shared);
    // The second run has a null font, which the release must pass over.
    const TXc12FontRun runs[] = {{0, &shared}, {3, nullptr}};
    styles.XFEditor().ReleaseFontRuns(runs);
    // The font is looked up by name because shared may refer to a deleted item by now. No purge is
    // forced: the release itself deletes the font.
    const auto names = FontNames(styles);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Run"), c.survives ? 1 : 0);
  }
}

TEST(XFEditor, UseFontSharesEqualFontsAndAddsTheOthersOnce) {
  TXc12DataStyleSheet styles;
  TXc12Font probe(nullptr);
  probe.Assign(*styles.Fonts().GetDefault());
  probe.SetName("calibri");
  // The lower-case name still matches the default font, so UseFont returns that item and adds
  // nothing.
  EXPECT_EQ(&styles.XFEditor().UseFont(probe), styles.Fonts().GetDefault());
  probe.SetSize(14);
  TXc12Font& added = styles.XFEditor().UseFont(probe);
  EXPECT_EQ(&styles.XFEditor().UseFont(probe), &added);
  // Each UseFont call counts one reference, so two calls need two releases.
  EXPECT_EQ(added.RefCount(), 2);
  EXPECT_EQ(styles.Fonts().Count(), 2u);

  // There are two comment fonts, one for each argument value, created on first request and reused
  // after that. With the default and the added font this gives 4.
  TXc12Font& comment = styles.Fonts().GetCommentFont(false);
  EXPECT_EQ(&styles.Fonts().GetCommentFont(false), &comment);
  EXPECT_NE(&styles.Fonts().GetCommentFont(true), &comment);
  EXPECT_TRUE(comment.Keep());
  EXPECT_EQ(styles.Fonts().Count(), 4u);
}

TEST(StyleSheet, IndexedColorsResolveAgainstTheWorkbookPaletteFirst) {
  TXc12DataStyleSheet styles;
  // The workbook palette has just three entries, so index 2 resolves to 0x000003 and index 9 falls
  // through to the default palette.
  for (std::uint32_t rgb : {0x000001u, 0x000002u, 0x000003u})
    styles.IndexedColors().AddItem().SetRGB(rgb);
  ssruntime::SetPaletteColor(9, 0x123456);  // a process-wide change must not leak in
  TXc12Font& font = AddFont(styles, "F");
  ssruntime::TXc12Color color{};
  ssruntime::Xc12ColorFromIndex(2, color);
  font.SetColor(color);
  TXc12Fill& fill = styles.Fills().AddItem();
  ssruntime::Xc12ColorFromIndex(9, *fill.FgColorPtr());
  TXc12Border& border = styles.Borders().AddItem();
  ssruntime::Xc12ColorFromIndex(1, border.Line(xblLeft).Color);
  // Set by hand to a value no palette gives for index 1, where the workbook entry is 0x000002, to
  // show that resolving leaves this border colour alone.
  border.Line(xblLeft).Color.ColorRef = 0xABCDEF;
  styles.ResolveIndexedColors();
  // Puts the process-wide palette back so that 0x123456 does not reach other tests. The colours
  // checked below were already resolved into ColorRef.
  ssruntime::InitPalette();
  EXPECT_EQ(font.GetColor().ColorRef, 0x000003u);
  EXPECT_EQ(fill.GetFgColor().ColorRef, 0xFFFFFFu);  // index 9: white of the default palette
  EXPECT_EQ(border.Line(xblLeft).Color.ColorRef, 0xABCDEFu);
}

}  // namespace
}  // namespace sscore
