// The workbook's style sheet: number formats, cell formats (XFs) and differential formats, named
// cell styles and table styles, and the XF editor that counts the uses of cell formats and their
// parts and purges what nobody uses before a write.
#pragma once

#include "spreadsheet/core/model/Xc12KeptXml5.h"
#include "spreadsheet/core/styles/Xc12Common5.h"
#include "spreadsheet/core/styles/Xc12StyleParts5.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sscore {

class TXc12DataStyleSheet;

constexpr int kBuiltinFormatCount = 50;  // format indexes 0..49 are the built-in formats

class TXc12NumberFormat : public TXLSStyleObject {
 public:
  explicit TXc12NumberFormat(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) {}

  const std::string& GetValue() const { return FValue; }
  void SetValue(std::string value);
  // A built-in slot whose string was replaced by the file.
  bool Changed() const { return FChanged; }
  void SetChanged(bool value) { FChanged = value; }
  // Not empty, and either a custom index (50 and up) or not the built-in string of its index.
  bool IsCustom() const;
  // Copies the string unless this format is kept.
  void Assign(const TXc12NumberFormat& source);

  void CalcHash() override;
  bool Equal(const TXLSStyleObject& other) const override;

 private:
  std::string FValue;
  bool FChanged = false;
};

class TXc12NumberFormats : public TXLSTypedStyleList<TXc12NumberFormat> {
 public:
  TXc12NumberFormats();
  // The built-in format string of an index; empty for 50 and up and for unset slots.
  static std::string_view BuiltinFormat(int index);
  void AddDefaults() override;
  TXc12NumberFormat& AddBuiltin(std::string format, bool keep);
  TXc12NumberFormat& Add() { return AddItem(); }
  // A file-defined format: a built-in slot (0..49) takes the string and is marked Changed; a
  // higher index is padded with empty formats up to it. Raises for a negative index.
  TXc12NumberFormat& StoreFormat(std::string format, int index);
};

class TXc12CellAlignment {
 public:
  std::uint8_t GetHorizAlignment() const { return FHorizAlignment; }
  void SetHorizAlignment(std::uint8_t value) { FHorizAlignment = value; }
  std::uint8_t GetVertAlignment() const { return FVertAlignment; }
  void SetVertAlignment(std::uint8_t value) { FVertAlignment = value; }
  std::int32_t GetRotation() const { return FRotation; }
  void SetRotation(std::int32_t value) { FRotation = value; }
  // Bit 0 wrap text, bit 1 shrink to fit, bit 2 justify last line.
  std::uint8_t GetOptions() const { return FOptions; }
  void SetOptions(std::uint8_t value) { FOptions = value; }
  std::int32_t GetIndent() const { return FIndent; }
  void SetIndent(std::int32_t value) { FIndent = value; }
  std::int32_t GetRelativeIndent() const { return FRelativeIndent; }
  void SetRelativeIndent(std::int32_t value) { FRelativeIndent = value; }
  std::uint8_t GetReadingOrder() const { return FReadingOrder; }
  void SetReadingOrder(std::uint8_t value) { FReadingOrder = value; }

  void Assign(const TXc12CellAlignment& source);
  bool Equal(const TXc12CellAlignment& other) const;
  // Computed when not valid; the setters do not invalidate it.
  std::int32_t GetHash();
  void SetHashValid(bool value) { FHashValid = value; }

 private:
  std::uint8_t FHorizAlignment = 0;
  std::uint8_t FVertAlignment = 2;  // bottom
  std::int32_t FRotation = 0;
  std::uint8_t FOptions = 0;
  std::int32_t FIndent = 0;
  std::int32_t FRelativeIndent = 0;
  std::uint8_t FReadingOrder = 0;
  std::int32_t FHash = 0;
  bool FHashValid = false;
};

// A cell format. The part setters store references only: no use counting (the XF editor's
// business) and no hash invalidation (the caller clears HashValid after changing parts).
class TXc12XF : public TXLSStyleObject {
 public:
  explicit TXc12XF(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) {}

  TXc12CellAlignment& GetAlignment() { return FAlignment; }
  const TXc12CellAlignment& GetAlignment() const { return FAlignment; }
  std::uint8_t GetProtection() const { return FProtection; }  // bit 0 locked, bit 1 hidden
  void SetProtection(std::uint8_t value);
  TXc12NumberFormat* GetNumFmt() const { return FNumFmt; }
  void SetNumFmt(TXc12NumberFormat* value) { FNumFmt = value; }
  TXc12Font* GetFont() const { return FFont; }
  void SetFont(TXc12Font* value) { FFont = value; }
  TXc12Fill* GetFill() const { return FFill; }
  void SetFill(TXc12Fill* value) { FFill = value; }
  TXc12Border* GetBorder() const { return FBorder; }
  void SetBorder(TXc12Border* value) { FBorder = value; }
  // The cell-style XF this format is based on; null when none.
  TXc12XF* GetXF() const { return FParent; }
  // Giving the XF as its own parent stores null.
  void SetXF(TXc12XF* value) { FParent = value == this ? nullptr : value; }
  // Bit 0 number format, 1 font, 2 fill, 3 border, 4 alignment, 5 protection.
  std::uint8_t GetApply() const { return FApply; }
  void SetApply(std::uint8_t value) { FApply = value; }
  bool GetQuotePrefix() const { return FQuotePrefix; }
  void SetQuotePrefix(bool value);
  bool GetPivotButton() const { return FPivotButton; }
  void SetPivotButton(bool value);
  // The type, protection and parent word of the xls XF record it was read from; 0 otherwise.
  std::uint16_t XlsAttributes() const { return FXlsAttributes; }
  void SetXlsAttributes(std::uint16_t value) { FXlsAttributes = value; }
  bool IsDefault() const { return Index() == 0; }
  // Copies everything except Apply and XlsAttributes.
  void Assign(const TXc12XF& source);

  void CalcHash() override;
  bool Equal(const TXLSStyleObject& other) const override;
  std::string DebugText(int indent) const override;

 private:
  TXc12CellAlignment FAlignment;
  std::uint8_t FProtection = 1;  // locked
  TXc12NumberFormat* FNumFmt = nullptr;
  TXc12Font* FFont = nullptr;
  TXc12Border* FBorder = nullptr;
  TXc12Fill* FFill = nullptr;
  TXc12XF* FParent = nullptr;
  std::uint8_t FApply = 0;
  bool FQuotePrefix = false;
  bool FPivotButton = false;
  std::uint16_t FXlsAttributes = 0;
};

class TXc12XFs : public TXLSTypedStyleList<TXc12XF> {
 public:
  explicit TXc12XFs(TXc12DataStyleSheet* styleSheet);
  TXc12XF& Add() { return AddItem(); }
  // Appends an XF built elsewhere; returns its index.
  int AddExisting(std::unique_ptr<TXc12XF> xf);
  void AddDefaults() override;
  // Deletes all XFs, adds the default and points it at the first number format, font, fill
  // and border.
  void Clear() override;
  // Frees the XF and leaves null in its slot: the indexes of all other XFs stay.
  void FreeSlot(TXc12XF& xf);

 private:
  TXc12DataStyleSheet* FStyleSheet;
};

// A differential format: each part free-standing, owned, and present only when set.
class TXc12DXF : public TXLSStyleObject {
 public:
  explicit TXc12DXF(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) {}

  // Raise "DXF->Font is allready set" (and so on) when the part exists.
  TXc12Font& AddFont();
  TXc12NumberFormat& AddNumFmt();
  TXc12Fill& AddFill();
  TXc12Border& AddBorder();
  TXc12CellAlignment& AddAlignment();
  TXc12Font* GetFont() const { return FFont.get(); }
  TXc12NumberFormat* GetNumFmt() const { return FNumFmt.get(); }
  TXc12Fill* GetFill() const { return FFill.get(); }
  TXc12Border* GetBorder() const { return FBorder.get(); }
  TXc12CellAlignment* GetAlignment() const { return FAlignment.get(); }
  std::uint8_t GetProtection() const { return FProtection; }
  void SetProtection(std::uint8_t value) { FProtection = value; }

  void CalcHash() override;
  // Raises "TODO": differential formats are never de-duplicated.
  bool Equal(const TXLSStyleObject& other) const override;

 private:
  std::unique_ptr<TXc12Font> FFont;
  std::unique_ptr<TXc12NumberFormat> FNumFmt;
  std::unique_ptr<TXc12Fill> FFill;
  std::unique_ptr<TXc12Border> FBorder;
  std::unique_ptr<TXc12CellAlignment> FAlignment;
  std::uint8_t FProtection = 0;
};

class TXc12DXFs : public TXLSTypedStyleList<TXc12DXF> {
 public:
  TXc12DXF& Add() { return AddItem(); }
};

class TXc12CellStyle : public TXLSStyleObject {
 public:
  explicit TXc12CellStyle(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) {}

  std::int32_t GetBuiltinId() const { return FBuiltinId; }
  void SetBuiltinId(std::int32_t value) { FBuiltinId = value; }
  bool GetCustomBuiltin() const { return FCustomBuiltin; }
  void SetCustomBuiltin(bool value) { FCustomBuiltin = value; }
  bool GetHidden() const { return FHidden; }
  void SetHidden(bool value) { FHidden = value; }
  std::int32_t GetLevel() const { return FLevel; }
  void SetLevel(std::int32_t value) { FLevel = value; }
  const std::string& GetName() const { return FName; }
  void SetName(std::string value) { FName = std::move(value); }
  // A cell-style XF; null until a reader sets it.
  TXc12XF* GetXF() const { return FXF; }
  void SetXF(TXc12XF* value) { FXF = value; }

  void CalcHash() override;
  bool Equal(const TXLSStyleObject& other) const override;

 private:
  std::int32_t FBuiltinId = 0;
  bool FCustomBuiltin = false;
  bool FHidden = false;
  std::int32_t FLevel = 0;
  std::string FName;
  TXc12XF* FXF = nullptr;
};

class TXc12CellStyles : public TXLSTypedStyleList<TXc12CellStyle> {
 public:
  TXc12CellStyles();
  TXc12CellStyle& Add() { return AddItem(); }
  void AddDefaults() override;
  // Names compared after lower-casing A..Z only; null when none.
  TXc12CellStyle* Find(std::string_view name) const;
  TXc12CellStyle& FindOrAdd(std::string_view name);
  // The style a read cellStyle stands for: a built-in one (builtinId 0 or more) by its id and
  // outline level, whatever the language of its name, else by name; added when there is none.
  TXc12CellStyle& FindOrAddRead(std::string_view name, std::int32_t builtinId, std::int32_t level);
};

struct TXc12TableStyleElement {
  std::uint8_t ElementType = 255;  // unassigned
  std::int32_t Size = 1;           // band size
  TXc12DXF* DXF = nullptr;
};

class TXc12TableStyle : public TXLSStyleObject {
 public:
  explicit TXc12TableStyle(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) {}

  const std::string& GetName() const { return FName; }
  void SetName(std::string value) { FName = std::move(value); }
  bool GetPivot() const { return FPivot; }
  void SetPivot(bool value) { FPivot = value; }
  bool GetTable() const { return FTable; }
  void SetTable(bool value) { FTable = value; }
  std::vector<TXc12TableStyleElement>& GetElements() { return FElements; }
  TXc12TableStyleElement& AddElement() { return FElements.emplace_back(); }
  void Clear();

  // Both raise "TODO": table styles are never de-duplicated.
  void CalcHash() override;
  bool Equal(const TXLSStyleObject& other) const override;

 private:
  std::string FName;
  bool FPivot = true;
  bool FTable = true;
  std::vector<TXc12TableStyleElement> FElements;
};

class TXc12TableStyles : public TXLSTypedStyleList<TXc12TableStyle> {
 public:
  TXc12TableStyle& Add() { return AddItem(); }
  // Also empties both default names.
  void Clear() override;
  std::string DefaultTableStyle;
  std::string DefaultPivotStyle;
};

// A formatted-text run: from this character (counted in UTF-16 code units) on, this font.
struct TXc12FontRun {
  std::uint32_t FirstChar = 0;
  TXc12Font* Font = nullptr;
};
using TXc12DynFontRunArray = std::vector<TXc12FontRun>;

// Keeps the use counts of cell formats and their parts balanced for the cell store, rich text
// and comments, and purges unused formats. Purges never delete a font, fill or border that a
// surviving XF still points at.
class TXc12XFEditor {
 public:
  explicit TXc12XFEditor(TXc12DataStyleSheet& styleSheet) : FStyleSheet(styleSheet) {}

  // A use of the XF and of its number format, font, fill and border (not of its parent).
  void UseXF(TXc12XF& xf);
  // UseXF on the cell XF at index; raises "Cell format N does not exist" for an index outside
  // the list or a freed slot.
  void UseXFIndex(int index);
  TXc12XF& UseDefaultXF();
  // Gives back the uses UseXF took; frees nothing.
  void ReleaseXF(TXc12XF& xf);
  // ReleaseXF on the cell XF at index (the counterpart of UseXFIndex); same error.
  void ReleaseXFIndex(int index);
  // The style sheet's font equal to font, appended (not kept) when there is none; one use
  // added. The rich-text readers share run fonts through it.
  TXc12Font& UseFont(const TXc12Font& font);
  void UseFontRuns(std::span<const TXc12FontRun> runs);
  // One use less of every run's font; a font left without uses, without Keep and not referred
  // to by any XF is deleted at once.
  void ReleaseFontRuns(std::span<const TXc12FontRun> runs);
  void ReleaseFonts(std::span<const TXc12FontRun> runs) { ReleaseFontRuns(runs); }
  void KeepList(TXLSStyleObjectList& list) { list.KeepAll(); }
  // Keep on every number format, font, fill and border.
  void KeepAll();
  // Purges on every 25th call (BeforeWrite forces it).
  void CheckPurge();
  std::int32_t EditCount() const { return FEditCount; }
  void SetEditCount(std::int32_t value) { FEditCount = value; }
  // The cell XF at index; raises "Cell format N does not exist" for an index outside the list
  // or a freed slot.
  TXc12XF& CellXF(int index) const;

 private:
  void PurgeXFs();
  void PurgeParts(TXLSStyleObjectList& list, std::vector<const TXLSStyleObject*> referenced);
  bool XFRefersTo(const TXLSStyleObject& part) const;

  TXc12DataStyleSheet& FStyleSheet;
  std::int32_t FEditCount = 0;
};

constexpr int kPurgeInterval = 25;  // CheckPurge calls between purges

// Screen resolution for the shapes of comments (horizontal, vertical dots per inch).
using TGetDPIFn = std::function<void(int& horz, int& vert)>;

class TXc12DataStyleSheet : public TXc12Data {
 public:
  TXc12DataStyleSheet();
  ~TXc12DataStyleSheet() override;
  TXc12DataStyleSheet(const TXc12DataStyleSheet&) = delete;
  TXc12DataStyleSheet& operator=(const TXc12DataStyleSheet&) = delete;

  TXc12XFs& XFs() { return *FXFs; }
  TXc12DXFs& DXFs() { return *FDXFs; }
  TXc12XFs& StyleXFs() { return *FStyleXFs; }
  TXc12NumberFormats& NumFmts() { return *FNumFmts; }
  TXc12Fonts& Fonts() { return *FFonts; }
  TXc12Fills& Fills() { return *FFills; }
  TXc12Borders& Borders() { return *FBorders; }
  TXc12CellStyles& CellStyles() { return *FCellStyles; }
  TXc12TableStyles& TableStyles() { return *FTableStyles; }
  TXc12ColorObjs& MruColors() { return *FMruColors; }
  TXc12IndexColorObjs& IndexedColors() { return *FIndexedColors; }
  TXc12XFEditor& XFEditor() { return *FXFEditor; }
  const TXc12XFs& XFs() const { return *FXFs; }
  const TXc12XFs& StyleXFs() const { return *FStyleXFs; }

  // Every list back to its defaults.
  void Clear();
  // The XF on item 0 of the number formats, fonts, fills and borders, without parent.
  void SetDefaultParts(TXc12XF& xf);
  // The colour value of indexed font, fill, gradient-stop and recent colours from the
  // workbook's own palette over the default one (border colours are left as they are).
  void ResolveIndexedColors();
  // Purges, then renumbers every list.
  void BeforeWrite();
  void SetOnGetDPI(TGetDPIFn handler) { FOnGetDPI = std::move(handler); }
  void GetScreenDPI(int& horz, int& vert) const;

  // The style sheet's extension list as read (slicer and timeline styles, later editions'
  // differential formats).
  TXc12KeptXml ExtLst;
  TXc12KeptDeclarations Declarations;   // of the part's document element
  TXc12ForeignAttributes FontsForeign;  // of the font list (x14ac:knownFonts), as read

 private:
  std::unique_ptr<TXc12XFs> FXFs;
  std::unique_ptr<TXc12DXFs> FDXFs;
  std::unique_ptr<TXc12XFs> FStyleXFs;
  std::unique_ptr<TXc12NumberFormats> FNumFmts;
  std::unique_ptr<TXc12Fonts> FFonts;
  std::unique_ptr<TXc12Fills> FFills;
  std::unique_ptr<TXc12Borders> FBorders;
  std::unique_ptr<TXc12CellStyles> FCellStyles;
  std::unique_ptr<TXc12TableStyles> FTableStyles;
  std::unique_ptr<TXc12ColorObjs> FMruColors;
  std::unique_ptr<TXc12IndexColorObjs> FIndexedColors;
  std::unique_ptr<TXc12XFEditor> FXFEditor;
  TGetDPIFn FOnGetDPI;
};

}  // namespace sscore
