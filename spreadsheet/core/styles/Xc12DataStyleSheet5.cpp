/*
 * Builds the style sheet's lists, resets them to defaults, and runs the editor that counts uses of
 * cell formats and their parts. Taking a use raises the count of the XF and of each part it points
 * at, and releasing lowers the same counts without freeing anything. Deletion comes later in
 * CheckPurge, except for run fonts, which ReleaseFontRuns may delete at once. BeforeWrite forces a
 * purge and then renumbers the lists, so it has to run before indexes are written out.
 */
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"

#include "spreadsheet/core/ESpreadsheetCore.h"

#include <algorithm>

namespace sscore {

// --- Style sheet -----------------------------------------------------------------------------

TXc12DataStyleSheet::TXc12DataStyleSheet()
    : FXFs(std::make_unique<TXc12XFs>(this)),
      FDXFs(std::make_unique<TXc12DXFs>()),
      FStyleXFs(std::make_unique<TXc12XFs>(this)),
      FNumFmts(std::make_unique<TXc12NumberFormats>()),
      FFonts(std::make_unique<TXc12Fonts>()),
      FFills(std::make_unique<TXc12Fills>()),
      FBorders(std::make_unique<TXc12Borders>()),
      FCellStyles(std::make_unique<TXc12CellStyles>()),
      FTableStyles(std::make_unique<TXc12TableStyles>()),
      FMruColors(std::make_unique<TXc12ColorObjs>()),
      FIndexedColors(std::make_unique<TXc12IndexColorObjs>()),
      FXFEditor(std::make_unique<TXc12XFEditor>(*this)) {
  // Needs every list to exist already, since it fills each with its defaults.
  Clear();
}

TXc12DataStyleSheet::~TXc12DataStyleSheet() = default;

void TXc12DataStyleSheet::Clear() {
  ExtLst.Clear();
  Declarations.clear();
  FontsForeign.clear();
  FNumFmts->Clear();
  FFonts->Clear();
  FFills->Clear();
  FBorders->Clear();
  FCellStyles->Clear();
  FTableStyles->Clear();
  FMruColors->Clear();
  FIndexedColors->Clear();
  // The XF lists come after the part lists because their Clear points the default XF at the first
  // number format, font, fill and border, which must already be the new ones.
  FXFs->Clear();
  FStyleXFs->Clear();
  FDXFs->Clear();
}

// Stores pointers only; no use is counted for the parts.
void TXc12DataStyleSheet::SetDefaultParts(TXc12XF& xf) {
  xf.SetBorder(FBorders->GetDefault());
  xf.SetFill(FFills->GetDefault());
  xf.SetFont(FFonts->GetDefault());
  xf.SetNumFmt(FNumFmts->GetDefault());
  xf.SetXF(nullptr);
}

void TXc12DataStyleSheet::ResolveIndexedColors() {
  ResolveFillColors(*FFills, *FIndexedColors);
  ResolveMruColors(*FMruColors, *FIndexedColors);
  FFonts->ResolveIndexedColors(*FIndexedColors);
}

void TXc12DataStyleSheet::BeforeWrite() {
  // CheckPurge adds one before comparing, so 25 becomes 26 and the purge is certain to run.
  // Renumbering follows it because deletions shift the items behind them.
  FXFEditor->SetEditCount(kPurgeInterval);
  FXFEditor->CheckPurge();
  for (TXLSStyleObjectList* list : std::initializer_list<TXLSStyleObjectList*>{
           FNumFmts.get(), FFonts.get(), FFills.get(), FBorders.get(), FCellStyles.get(),
           FTableStyles.get(), FMruColors.get(), FIndexedColors.get(), FXFs.get(), FStyleXFs.get(),
           FDXFs.get()})
    list->ReIndex(0);
}

void TXc12DataStyleSheet::GetScreenDPI(int& horz, int& vert) const {
  // Set before the handler runs, so a handler that leaves a value alone yields the default.
  horz = vert = kDefaultScreenDPI;
  if (FOnGetDPI) FOnGetDPI(horz, vert);
}

// --- XF editor -------------------------------------------------------------------------------

namespace {

void AddRefPart(TXLSStyleObject* part) {
  if (part) part->AddRef();
}

void ReleasePart(TXLSStyleObject* part) {
  if (part) part->Release();
}

bool Unused(const TXLSStyleObject& object) {
  return !object.Keep() && object.RefCount() <= 0;
}

}  // namespace

// The sign is tested before the cast, as a negative index would turn into a huge unsigned one. A
// slot emptied by PurgeXFs holds null and raises the same error as an index out of range.
TXc12XF& TXc12XFEditor::CellXF(int index) const {
  TXc12XFs& xfs = FStyleSheet.XFs();
  TXc12XF* xf = index >= 0 && static_cast<std::size_t>(index) < xfs.Count()
                    ? xfs.GetItems(static_cast<std::size_t>(index))
                    : nullptr;
  if (!xf) throw ESpreadsheetCore("Cell format " + std::to_string(index) + " does not exist");
  return *xf;
}

void TXc12XFEditor::UseXF(TXc12XF& xf) {
  xf.AddRef();
  AddRefPart(xf.GetNumFmt());
  AddRefPart(xf.GetFont());
  AddRefPart(xf.GetFill());
  AddRefPart(xf.GetBorder());
}

void TXc12XFEditor::UseXFIndex(int index) {
  UseXF(CellXF(index));
}

TXc12XF& TXc12XFEditor::UseDefaultXF() {
  TXc12XF& xf = CellXF(0);
  UseXF(xf);
  return xf;
}

// Must mirror UseXF part for part. If the XF's parts were changed between the two calls, the
// counts would go to the wrong objects.
void TXc12XFEditor::ReleaseXF(TXc12XF& xf) {
  ReleasePart(xf.GetNumFmt());
  ReleasePart(xf.GetFont());
  ReleasePart(xf.GetFill());
  ReleasePart(xf.GetBorder());
  xf.Release();
}

void TXc12XFEditor::ReleaseXFIndex(int index) {
  ReleaseXF(CellXF(index));
}

TXc12Font& TXc12XFEditor::UseFont(const TXc12Font& font) {
  TXc12Fonts& fonts = FStyleSheet.Fonts();
  TXc12Font* found = fonts.Find(font);
  if (!found) {
    // Run fonts of real files rarely equal a cell font: share them as fonts of their own.
    auto added = std::make_unique<TXc12Font>(nullptr);
    added->Assign(font);
    found = &fonts.AddFont(std::move(added));
  }
  // Counted for a found font and a new one alike, so each call needs one release.
  found->AddRef();
  return *found;
}

void TXc12XFEditor::UseFontRuns(std::span<const TXc12FontRun> runs) {
  for (const TXc12FontRun& run : runs) AddRefPart(run.Font);
}

// Use counts alone don't settle this: an XF that no cell uses still points at its parts. Both XF
// lists are searched, and number formats are not compared.
bool TXc12XFEditor::XFRefersTo(const TXLSStyleObject& part) const {
  for (const TXc12XFs* xfs : {&FStyleSheet.XFs(), &FStyleSheet.StyleXFs()}) {
    for (std::size_t i = 0; i < xfs->Count(); ++i) {
      const TXc12XF* xf = xfs->GetItems(i);
      if (!xf) continue;
      if (xf->GetFont() == &part || xf->GetFill() == &part || xf->GetBorder() == &part) return true;
    }
  }
  return false;
}

// Each run gives back one use, so a font with count 2 shared by two runs drops to 1, then to 0,
// and is deleted at the second. The caller must not follow the runs' font pointers afterwards.
void TXc12XFEditor::ReleaseFontRuns(std::span<const TXc12FontRun> runs) {
  TXc12Fonts& fonts = FStyleSheet.Fonts();
  for (const TXc12FontRun& run : runs) {
    TXc12Font* font = run.Font;
    if (!font) continue;
    font->Release();
    // The owner test matters because Index is a position in the font's own list and would name
    // another font in this one.
    if (font->RefCount() != 0 || font->Keep() || font->Owner() != &fonts) continue;
    if (XFRefersTo(*font)) continue;
    fonts.Delete(static_cast<std::size_t>(font->Index()));
  }
}

// Kept items never count as unused, so purges pass over them. XFs themselves are not marked.
void TXc12XFEditor::KeepAll() {
  KeepList(FStyleSheet.NumFmts());
  KeepList(FStyleSheet.Fonts());
  KeepList(FStyleSheet.Fills());
  KeepList(FStyleSheet.Borders());
}

void TXc12XFEditor::PurgeXFs() {
  TXc12XFs& xfs = FStyleSheet.XFs();
  // Unused XFs at the end go; the rest leave empty slots so stored indexes keep their meaning.
  while (xfs.Count() > 0) {
    // With XFs 0 and 2 in use and 1 and 3 not, 3 is deleted here and 1 becomes an empty slot
    // below, leaving a count of 3. An empty slot at the end also stops the trimming.
    const TXc12XF* last = xfs.GetItems(xfs.Count() - 1);
    if (!last || !Unused(*last)) break;
    xfs.Delete(xfs.Count() - 1);
  }
  for (std::size_t i = 0; i < xfs.Count(); ++i) {
    TXc12XF* xf = xfs.GetItems(i);
    if (xf && Unused(*xf)) xfs.FreeSlot(*xf);
  }
}

void TXc12XFEditor::PurgeParts(TXLSStyleObjectList& list,
                               std::vector<const TXLSStyleObject*> referenced) {
  // Sorted for the binary search; nulls and duplicates among the pointers do no harm.
  std::sort(referenced.begin(), referenced.end());
  const auto isReferenced = [&](const TXLSStyleObject* part) {
    return std::binary_search(referenced.begin(), referenced.end(), part);
  };
  // The last item is never examined, so a list never loses all its items.
  std::size_t position = 0;
  // The test for an empty list comes first because Count() - 1 would wrap around at zero.
  while (list.Count() > 0 && position < list.Count() - 1) {
    const TXLSStyleObject* item = list.Get(position);
    if (item && Unused(*item) && !isReferenced(item)) {
      list.Delete(position);  // the next item moves into this position
      continue;
    }
    ++position;
  }
}

void TXc12XFEditor::CheckPurge() {
  // Calls 1 to 24 only count; the 25th purges and starts again from zero.
  if (++FEditCount < kPurgeInterval) return;
  FEditCount = 0;
  // XFs first: a font, fill or border that a surviving XF points at must survive too, whether
  // that XF counts uses or not (kept XFs, cell-style XFs, XFs no cell uses yet).
  PurgeXFs();
  std::vector<const TXLSStyleObject*> fonts, fills, borders;
  for (const TXc12XFs* xfs : {&FStyleSheet.XFs(), &FStyleSheet.StyleXFs()}) {
    for (std::size_t i = 0; i < xfs->Count(); ++i) {
      const TXc12XF* xf = xfs->GetItems(i);
      if (!xf) continue;
      fonts.push_back(xf->GetFont());
      fills.push_back(xf->GetFill());
      borders.push_back(xf->GetBorder());
    }
  }
  // Number formats are not purged. A font used only by text runs is in none of these vectors and
  // survives through its use count.
  PurgeParts(FStyleSheet.Fonts(), std::move(fonts));
  PurgeParts(FStyleSheet.Fills(), std::move(fills));
  PurgeParts(FStyleSheet.Borders(), std::move(borders));
}

}  // namespace sscore
