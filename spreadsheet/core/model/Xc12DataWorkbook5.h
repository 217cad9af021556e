// What a workbook keeps in its workbook part (and an xls file in its globals): file version,
// sharing, workbook properties and protection, book views, the sheet entries met while
// reading, function groups, defined names, calculation properties, custom views, pivot caches,
// smart tags, web publishing, file recovery and the kept connections part. Each settings class
// mirrors one element, one field per attribute in schema order; enumerations are bytes holding
// the value's position in the schema's enumeration. The member initializers are the defaults
// a new workbook writes; Reset() returns to them.
#pragma once

#include "spreadsheet/core/model/XLSClassFactory5.h"
#include "spreadsheet/core/model/Xc12DefinedNames5.h"
#include "spreadsheet/core/model/Xc12KeptXml5.h"
#include "spreadsheet/core/model/Xc12OwningList.h"
#include "spreadsheet/core/model/Xc12PivotData5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ssruntime {
class TXpgSimpleDOM;
}

namespace sscore {

// Visibility of a sheet or a book view.
enum : std::uint8_t { kVisible = 0, kHidden = 1, kVeryHidden = 2 };
// showObjects of the workbook properties and of custom views.
enum : std::uint8_t { kShowObjectsAll = 0, kShowObjectsPlaceholders = 1, kShowObjectsNone = 2 };

// The version a new workbook claims; a read file's own values replace these.
class TXc12FileVersion {
 public:
  void Reset();

  const std::string& AppName() const { return FAppName; }
  const std::string& LastEdited() const { return FLastEdited; }
  const std::string& LowestEdited() const { return FLowestEdited; }
  const std::string& RupBuild() const { return FRupBuild; }
  const std::string& CodeName() const { return FCodeName; }
  // Each setter ignores the empty text: a file without the attribute keeps what was there.
  void SetAppName(std::string text);
  void SetLastEdited(std::string text);
  void SetLowestEdited(std::string text);
  void SetRupBuild(std::string text);
  void SetCodeName(std::string text);

 private:
  std::string FAppName = "xl";
  std::string FLastEdited = "4";
  std::string FLowestEdited = "4";
  std::string FRupBuild = "5246";
  std::string FCodeName;
};

class TXc12FileSharing {
 public:
  void Reset();

  bool ReadOnlyRecommended = false;
  std::string UserName;
  std::uint32_t ReservationPassword = 0;
  // The hashed reservation password of later editions, as the file writes it.
  std::string AlgorithmName;
  std::string HashValue;
  std::string SaltValue;
  std::string SpinCount;
};

// Update-links settings.
enum : std::uint8_t { kUpdateLinksUserSet = 0, kUpdateLinksNever = 1, kUpdateLinksAlways = 2 };

class TXc12WorkbookPr {
 public:
  // Every field but Date1904 and ShowObjects, which a read file sets before the rest.
  void Reset();

  bool Date1904 = false;
  // false: the serial numbers of dates count without the leap day 1900 never had (as Strict
  // Open XML workbooks state).
  bool DateCompatibility = true;
  std::uint8_t ShowObjects = kShowObjectsAll;
  bool ShowBorderUnselectedTables = true;
  bool FilterPrivacy = false;
  bool PromptedSolutions = false;
  bool ShowInkAnnotation = true;
  bool BackupFile = false;
  bool SaveExternalLinkValues = true;
  std::uint8_t UpdateLinks = kUpdateLinksUserSet;
  std::string CodeName;
  bool HidePivotFieldList = false;
  bool ShowPivotChartFilter = false;
  bool AllowRefreshQuery = false;
  bool PublishItems = false;
  bool CheckCompatibility = false;
  bool AutoCompressPictures = true;
  bool RefreshAllConnections = false;
  std::uint32_t DefaultThemeVersion = 124226;
};

class TXc12WorkbookProtection {
 public:
  void Reset();

  std::uint32_t WorkbookPassword = 0;
  std::uint32_t RevisionsPassword = 0;
  bool LockStructure = false;
  bool LockWindows = false;
  bool LockRevision = false;
  // The hashed passwords of later editions, as the file writes them.
  std::string WorkbookAlgorithmName;
  std::string WorkbookHashValue;
  std::string WorkbookSaltValue;
  std::string WorkbookSpinCount;
  std::string RevisionsAlgorithmName;
  std::string RevisionsHashValue;
  std::string RevisionsSaltValue;
  std::string RevisionsSpinCount;
};

class TXc12BookView {
 public:
  void Reset();

  std::uint8_t Visibility = kVisible;
  bool Minimized = false;
  bool ShowHorizontalScroll = true;
  bool ShowVerticalScroll = true;
  bool ShowSheetTabs = true;
  int XWindow = 0;
  int YWindow = 0;
  int WindowWidth = 0;
  int WindowHeight = 0;
  int TabRatio = 600;
  int FirstSheet = 0;
  int ActiveTab = 0;
  bool AutoFilterDateGrouping = true;
  TXc12ForeignAttributes Foreign;  // a later edition's revision id and the like, as read
};

class TXc12BookViews : public TXc12OwningList<TXc12BookView> {
 public:
  // Empties the list; with addDefault, one view with its defaults follows.
  void Reset(bool addDefault);
};

// A sheet entry of the workbook part while a package is read.
class TXc12Sheet {
 public:
  std::string Name;
  int SheetId = -1;
  std::uint8_t State = kVisible;
  std::string RelId;
};

class TXc12FunctionGroups {
 public:
  void Reset();
  void Add(std::string name) { FNames.push_back(std::move(name)); }
  int Count() const { return static_cast<int>(FNames.size()); }
  const std::string& GetItems(int index) const {
    return FNames.at(static_cast<std::size_t>(index));
  }

  int BuiltInGroupCount = 16;

 private:
  std::vector<std::string> FNames;
};

// Calculation modes and reference styles.
enum : std::uint8_t { kCalcManual = 0, kCalcAuto = 1, kCalcAutoNoTable = 2 };
enum : std::uint8_t { kRefModeA1 = 0, kRefModeR1C1 = 1 };

class TXc12CalcPr {
 public:
  void Reset();

  std::uint32_t CalcId = 125725;
  std::uint8_t CalcMode = kCalcAuto;
  bool FullCalcOnLoad = false;
  std::uint8_t RefMode = kRefModeA1;
  bool Iterate = false;
  std::uint32_t IterateCount = 100;
  double IterateDelta = 0.001;
  bool FullPrecision = true;
  bool CalcCompleted = true;
  bool CalcOnSave = true;
  bool ConcurrentCalc = true;
  std::uint32_t ConcurrentManualCount = 0;
  bool ForceFullCalc = false;
};

// showComments of a custom view.
enum : std::uint8_t { kCommNone = 0, kCommIndicator = 1, kCommIndAndComment = 2 };

class TXc12CustomWorkbookView {
 public:
  void Reset();

  std::string Name;
  std::string Guid;
  bool AutoUpdate = false;
  std::uint32_t MergeInterval = 0;
  bool ChangesSavedWin = false;
  bool OnlySync = false;
  bool PersonalView = false;
  bool IncludePrintSettings = true;
  bool IncludeHiddenRowCol = true;
  bool Maximized = false;
  bool Minimized = false;
  bool ShowHorizontalScroll = true;
  bool ShowVerticalScroll = true;
  bool ShowSheetTabs = true;
  int XWindow = 0;
  int YWindow = 0;
  int WindowWidth = 0;
  int WindowHeight = 0;
  int TabRatio = 600;
  int ActiveSheetId = 0;
  bool ShowFormulaBar = true;
  bool ShowStatusbar = true;
  std::uint8_t ShowComments = kCommIndicator;
  std::uint8_t ShowObjects = kShowObjectsAll;
};

// show of the smart-tag properties.
enum : std::uint8_t { kSmartTagShowAll = 0, kSmartTagShowNone = 1, kSmartTagShowNoIndicator = 2 };

class TXc12SmartTagPr {
 public:
  void Reset();

  bool Embed = false;
  std::uint8_t Show = kSmartTagShowAll;
};

class TXc12SmartTagType {
 public:
  std::string NamespaceUri;
  std::string Name;
  std::string Url;
};

// targetScreenSize positions (544x376 ... 1920x1200).
enum : std::uint8_t { kScreenSize800x600 = 3 };

class TXc12WebPublishing {
 public:
  void Reset();

  bool Css = true;
  bool Thicket = true;
  bool LongFileNames = true;
  bool Vml = false;
  bool AllowPng = false;
  std::uint8_t TargetScreenSize = kScreenSize800x600;
  std::uint32_t Dpi = 96;
  std::uint32_t CodePage = 0;
};

class TXc12FileRecoveryPr {
 public:
  void Reset();

  bool AutoRecover = true;
  bool CrashSave = false;
  bool DataExtractLoad = false;
  bool RepairLoad = false;
};

class TXc12WebPublishObject {
 public:
  int Id = 0;
  std::string DivId;
  std::string SourceObject;
  std::string DestinationFile;
  std::string Title;
  bool AutoRepublish = false;
};

using TXc12Sheets = TXc12OwningList<TXc12Sheet>;
using TXc12CustomWorkbookViews = TXc12OwningList<TXc12CustomWorkbookView>;
using TXc12SmartTagTypes = TXc12OwningList<TXc12SmartTagType>;
using TXc12FileRecoveryPrs = TXc12OwningList<TXc12FileRecoveryPr>;
using TXc12WebPublishObjects = TXc12OwningList<TXc12WebPublishObject>;

class TXc12DataWorkbook {
 public:
  // The factory (not owned; null takes the model's default) makes the defined-name list.
  explicit TXc12DataWorkbook(TXLSClassFactory* factory = nullptr);
  ~TXc12DataWorkbook();
  TXc12DataWorkbook(const TXc12DataWorkbook&) = delete;
  TXc12DataWorkbook& operator=(const TXc12DataWorkbook&) = delete;

  // A new workbook's workbook part again, Date1904 and ShowObjects included (a date system
  // left over from the previous file would shift every date of the next one). The OLE size
  // stays.
  void Clear();
  // What refers to sheets by position follows when sheets are inserted or deleted: the
  // defined names' scopes and the book views' first and active sheet.
  void SheetsInserted(int index, int count, int sheetsBefore);
  void SheetsDeleted(int index, int count, int sheetsLeft);
  // The sheet at index to takes the place of the one at from, which is deleted next: the
  // defined names of that sheet become the new one's.
  void SheetReplaced(int from, int to);

  TXc12FileVersion FileVersion;
  TXc12FileSharing FileSharing;
  TXc12WorkbookPr WorkbookPr;
  TXc12WorkbookProtection Protection;
  TXc12BookViews BookViews;
  TXc12Sheets Sheets;
  TXc12FunctionGroups FunctionGroups;
  TXc12DefinedNames& DefinedNames() const { return *FDefinedNames; }
  TXc12CalcPr CalcPr;
  // Cells were changed since the formulas' results were calculated (rows replaced or
  // appended): a write leaves those results out rather than keep ones that no longer hold.
  // Not a part of the file: a workbook read never has it.
  bool ResultsOutdated = false;
  ssruntime::TXLSCellArea OleSize;  // unassigned: all -1
  TXc12CustomWorkbookViews CustomWorkbookViews;
  TXLSPivotCacheDefinitions PivotCaches;
  TXc12SmartTagPr SmartTagPr;
  TXc12SmartTagTypes SmartTagTypes;
  TXc12WebPublishing WebPublishing;
  TXc12FileRecoveryPrs FileRecoveryPrs;
  TXc12WebPublishObjects WebPublishObjects;
  ssruntime::TXpgSimpleDOM& Connections() const { return *FConnections; }
  std::string UserName;
  // The workbook part's extension list as read, and its document element's declarations.
  TXc12KeptXml ExtLst;
  TXc12KeptDeclarations Declarations;
  // Elements of other namespaces among the workbook's children as read: those before the views
  // and sheets, and the others.
  TXc12KeptXml KeptHead;
  TXc12KeptXml KeptTail;
  TXLSClassFactory& ClassFactory() const { return *FFactory; }

 private:
  TXLSClassFactory* FFactory;
  std::unique_ptr<TXc12DefinedNames> FDefinedNames;
  std::unique_ptr<ssruntime::TXpgSimpleDOM> FConnections;
};

}  // namespace sscore
