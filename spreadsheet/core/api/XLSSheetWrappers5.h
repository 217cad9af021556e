// Thin API objects over the model's sheet and workbook settings: a sheet's pane, header and
// footer, protection, print settings with its page breaks; the workbook's views, calculation
// options and clipboard. Each keeps its model object and changes it in place, so what the
// model holds (and a written file shows) is always what the wrapper reports.
#pragma once

#include "spreadsheet/core/model/Xc12SheetPrint5.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sscore {

class TXc12BookViews;
class TXc12CalcPr;
class TXc12DataWorksheet;
class TXc12DataWorksheets;
class TXc12HeaderFooter;
class TXc12Manager;
class TXc12Pane;
class TXc12SheetProtection;
class TXc12SheetView;
class TXc12WorkbookPr;

// The pane of a sheet view: frozen rows and columns.
class TXLSPane {
 public:
  explicit TXLSPane(TXc12SheetView& view) : FView(view) {}
  TXc12Pane& Model() const;
  // The columns left of col and the rows above row stay in view; Freeze(0, 0) takes the pane
  // away. The selection of the pane that had the cursor moves to the one that has it now; the
  // other panes' selections go. Raises "Can not freeze
  // at column %d, row %d" outside the sheet.
  void Freeze(int col, int row);
  bool Frozen() const;
  // The first column and row of the scrolling part; 0, 0 without frozen panes.
  int FrozenCols() const;
  int FrozenRows() const;

 private:
  TXc12SheetView& FView;
};

// The texts printed above and below every page (odd pages, and all pages unless even pages
// have their own), in the codes of the file format ("&C" centre, "&P" page number...).
class TXLSHeaderFooter {
 public:
  explicit TXLSHeaderFooter(TXc12HeaderFooter& model) : FModel(model) {}
  TXc12HeaderFooter& Model() const { return FModel; }
  const std::string& GetHeader() const;
  void SetHeader(std::string text);
  const std::string& GetFooter() const;
  void SetFooter(std::string text);

 private:
  TXc12HeaderFooter& FModel;
};

// The 16-bit hash files keep of a sheet or workbook password; 0 for an empty password.
// The password's characters count as their UTF-16 units' low bytes, as the file format says.
std::uint16_t LegacyPasswordHash(std::string_view password);

class TXLSSheetProtection {
 public:
  explicit TXLSSheetProtection(TXc12SheetProtection& model) : FModel(model) {}
  TXc12SheetProtection& Model() const { return FModel; }
  bool GetProtected() const;
  // The sheet is protected with the password (none when empty); a hash kept from the file goes.
  void Protect(std::string_view password);
  // Protection off and the password gone; the other settings stay.
  void Unprotect();

 private:
  TXc12SheetProtection& FModel;
};

// A page break as the model keeps it: the row (or column, 0-based) that starts the next page,
// and whether a user set it (manual) or the layout did.
class TXLSPagebreak {
 public:
  explicit TXLSPagebreak(TXc12Break& model) : FModel(model) {}
  TXc12Break& Model() const { return FModel; }
  int GetPosition() const;
  bool GetManual() const;

 private:
  TXc12Break& FModel;
};

// A break after a row (horizontal) or after a column (vertical).
class TXLSHorizPagebreak : public TXLSPagebreak {
 public:
  using TXLSPagebreak::TXLSPagebreak;
};
class TXLSVertPagebreak : public TXLSPagebreak {
 public:
  using TXLSPagebreak::TXLSPagebreak;
};

// One wrapper per model break of a sheet's row (column) breaks, in the model's order.
template <typename T>
class TXLSPagebreakList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  T& GetItems(int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
  // The wrappers made anew over the breaks.
  void Wrap(TXc12PageBreaks& breaks) {
    FItems.clear();
    for (int index = 0; index < breaks.Count(); ++index)
      FItems.push_back(std::make_unique<T>(breaks.GetItems(index)));
  }

 private:
  std::vector<std::unique_ptr<T>> FItems;
};
using TXLSHorizPagebreaks = TXLSPagebreakList<TXLSHorizPagebreak>;
using TXLSVertPagebreaks = TXLSPagebreakList<TXLSVertPagebreak>;

// The print settings of a sheet: paper size and the row and column breaks. The break wrappers
// are made over the model's breaks as they are; a break read as automatic stays automatic.
class TXLSPrintSettings {
 public:
  explicit TXLSPrintSettings(TXc12DataWorksheet& model);
  ~TXLSPrintSettings();
  TXLSPrintSettings(const TXLSPrintSettings&) = delete;
  TXLSPrintSettings& operator=(const TXLSPrintSettings&) = delete;

  int GetPaperSize() const;
  // The value's low 7 bits.
  void SetPaperSize(int value);
  TXLSHeaderFooter& HeaderFooter() { return FHeaderFooter; }
  // Horizontal breaks (after a row) and vertical breaks (after a column), in the model's order.
  const TXLSHorizPagebreaks& HorizPagebreaks() const { return FHorizBreaks; }
  const TXLSVertPagebreaks& VertPagebreaks() const { return FVertBreaks; }
  int HorizPagebreakCount() const { return FHorizBreaks.Count(); }
  TXLSHorizPagebreak& HorizPagebreak(int index) const { return FHorizBreaks.GetItems(index); }
  int VertPagebreakCount() const { return FVertBreaks.Count(); }
  TXLSVertPagebreak& VertPagebreak(int index) const { return FVertBreaks.GetItems(index); }
  // A manual break before the row (column), 0-based: it starts a new page. An existing break
  // there becomes manual. Raises "No page break before row %d" for row 0 or past the sheet.
  void AddHorizPagebreak(int row);
  void AddVertPagebreak(int col);

 private:
  TXc12DataWorksheet& FModel;
  TXLSHeaderFooter FHeaderFooter;
  TXLSHorizPagebreaks FHorizBreaks;
  TXLSVertPagebreaks FVertBreaks;
};

// The workbook's window: which sheet is active and which tab is shown first.
class TXLSWorkbookData {
 public:
  explicit TXLSWorkbookData(TXc12BookViews& model) : FModel(model) {}
  TXc12BookViews& Model() const { return FModel; }
  // 0 when the workbook has no view.
  int GetActiveSheet() const;
  // The first view (made when there is none) shows the sheet, and only that sheet's tab is
  // selected. Raises "No sheet %d to make active (the workbook has %d)".
  void SetActiveSheet(int index, TXc12DataWorksheets& sheets);

 private:
  TXc12BookViews& FModel;
};

// Calculation and workbook properties as a settings dialog shows them, and three options of
// the dialog's own that nothing in the model reads.
class TXLSOptionsDialog {
 public:
  TXLSOptionsDialog(TXc12CalcPr& calc, TXc12WorkbookPr& workbook)
      : FCalc(calc), FWorkbook(workbook) {}
  TXc12CalcPr& CalcPr() const { return FCalc; }
  TXc12WorkbookPr& WorkbookPr() const { return FWorkbook; }
  // Calculation mode: 0 manual, 1 automatic, 2 automatic except tables. Raises "No calculation
  // mode %d" for any other value.
  int GetCalcMode() const;
  void SetCalcMode(int mode);
  bool GetDate1904() const;
  int GetView() const { return 0; }
  bool GetRecalcBeforeSave() const { return FRecalcBeforeSave; }
  void SetRecalcBeforeSave(bool value) { FRecalcBeforeSave = value; }
  bool GetSaveExternalLinkValues() const { return FSaveExternalLinkValues; }
  void SetSaveExternalLinkValues(bool value) { FSaveExternalLinkValues = value; }
  bool GetShowComments() const { return FShowComments; }
  void SetShowComments(bool value) { FShowComments = value; }
  // The three options off (a cleared workbook).
  void Reset();

 private:
  TXc12CalcPr& FCalc;
  TXc12WorkbookPr& FWorkbook;
  bool FRecalcBeforeSave = false;
  bool FSaveExternalLinkValues = false;
  bool FShowComments = false;
};

// The workbook's clipboard: it keeps the model manager it works for.
class TXLSClipboard {
 public:
  explicit TXLSClipboard(TXc12Manager& manager) : FManager(manager) {}
  TXc12Manager& GetManager() const { return FManager; }

 private:
  TXc12Manager& FManager;
};

}  // namespace sscore
