// Number formats, cell formats, differential formats, cell styles and table styles.
#include "spreadsheet/core/ESpreadsheetCore.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"

#include "platform/Utf16.h"

#include <array>

namespace sscore {

namespace {

// The built-in format strings by format index; unlisted indexes are empty.
constexpr std::array<std::string_view, kBuiltinFormatCount> kBuiltinFormats = [] {
  std::array<std::string_view, kBuiltinFormatCount> formats{};
  formats[1] = "0";
  formats[2] = "0.00";
  formats[3] = "#,##0";
  formats[4] = "#,##0.00";
  formats[9] = "0%";
  formats[10] = "0.00%";
  formats[11] = "0.00E+00";
  formats[12] = "# ?/?";
  formats[13] = "# ?\?/??";
  formats[14] = "m/d/yy";
  formats[15] = "d-mmm-y";
  formats[16] = "d-mmm";
  formats[17] = "mmmm-yy";
  formats[18] = "h:mm AM/PM";
  formats[19] = "h:mm:ss AM/PM";
  formats[20] = "h:mm";
  formats[21] = "h:mm:SS";
  formats[22] = "m/d/yy h:mm";
  formats[37] = "_(#,##0_);(#,##0)";
  formats[38] = "_(#,##0_);[Red](#,##0)";
  formats[39] = "_(#,##0.00_);(#,##0.00)";
  formats[40] = "_(#,##0.00_);[Red](#,##0.00)";
  formats[45] = "mm:ss";
  formats[46] = "[h]:mm:ss";
  formats[47] = "mm:ss.0";
  formats[48] = "# #0.0E+0";
  formats[49] = "@";
  return formats;
}();

// CRC-32 of the text's UTF-16 code units, two little-endian bytes each.
std::uint32_t Utf16Crc(std::string_view text) {
  const std::u16string units = platform::Utf8ToUtf16(text);
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (const char16_t unit : units) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return ssruntime::CalcCRC32(bytes.data(), bytes.size());
}

std::int32_t PartHash(TXLSStyleObject* part) {
  if (!part) return 0;
  if (!part->HashValid()) part->CalcHash();
  return part->Hash();
}

bool PartsEqual(const TXLSStyleObject* left, const TXLSStyleObject* right) {
  if (!left || !right) return left == right;
  return left->Equal(*right);
}

template <typename T>
T& AddDXFPart(std::unique_ptr<T>& part, const char* name) {
  if (part) throw ESpreadsheetCore(std::string("DXF->") + name + " is allready set");
  part = std::make_unique<T>(nullptr);
  return *part;
}

[[noreturn]] void Todo() {
  throw ESpreadsheetCore("TODO");
}

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameAsciiIgnoringCase(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (AsciiLower(left[i]) != AsciiLower(right[i])) return false;
  }
  return true;
}

}  // namespace

// --- Number formats --------------------------------------------------------------------------

void TXc12NumberFormat::SetValue(std::string value) {
  FValue = std::move(value);
  SetHashValid(false);
}

bool TXc12NumberFormat::IsCustom() const {
  if (FValue.empty()) return false;
  return Index() >= kBuiltinFormatCount || FValue != TXc12NumberFormats::BuiltinFormat(Index());
}

void TXc12NumberFormat::Assign(const TXc12NumberFormat& source) {
  if (!Keep()) SetValue(source.FValue);
}

void TXc12NumberFormat::CalcHash() {
  SetHash(static_cast<std::int32_t>(Utf16Crc(FValue)));
}

bool TXc12NumberFormat::Equal(const TXLSStyleObject& other) const {
  const auto* format = dynamic_cast<const TXc12NumberFormat*>(&other);
  return format && FValue == format->FValue;
}

TXc12NumberFormats::TXc12NumberFormats() {
  AddDefaults();
}

std::string_view TXc12NumberFormats::BuiltinFormat(int index) {
  return index >= 0 && index < kBuiltinFormatCount
             ? kBuiltinFormats[static_cast<std::size_t>(index)]
             : std::string_view();
}

void TXc12NumberFormats::AddDefaults() {
  for (const std::string_view format : kBuiltinFormats) AddBuiltin(std::string(format), true);
}

TXc12NumberFormat& TXc12NumberFormats::AddBuiltin(std::string format, bool keep) {
  TXc12NumberFormat& added = AddItem();
  added.SetValue(std::move(format));
  added.SetKeep(keep);
  return added;
}

TXc12NumberFormat& TXc12NumberFormats::StoreFormat(std::string format, int index) {
  if (index < 0)
    throw ESpreadsheetCore("Number format index " + std::to_string(index) + " is negative");
  if (index < kBuiltinFormatCount && static_cast<std::size_t>(index) < Count()) {
    TXc12NumberFormat& slot = *GetItems(static_cast<std::size_t>(index));
    slot.SetValue(std::move(format));
    slot.SetChanged(true);
    return slot;
  }
  while (Count() <= static_cast<std::size_t>(index)) AddItem();
  TXc12NumberFormat& slot = *GetItems(static_cast<std::size_t>(index));
  slot.SetValue(std::move(format));
  return slot;
}

// --- Cell formats ----------------------------------------------------------------------------

void TXc12CellAlignment::Assign(const TXc12CellAlignment& source) {
  FHorizAlignment = source.FHorizAlignment;
  FVertAlignment = source.FVertAlignment;
  FRotation = source.FRotation;
  FOptions = source.FOptions;
  FIndent = source.FIndent;
  FRelativeIndent = source.FRelativeIndent;
  FReadingOrder = source.FReadingOrder;
  FHashValid = false;
}

bool TXc12CellAlignment::Equal(const TXc12CellAlignment& other) const {
  return FHorizAlignment == other.FHorizAlignment && FVertAlignment == other.FVertAlignment &&
         FRotation == other.FRotation && FOptions == other.FOptions && FIndent == other.FIndent &&
         FRelativeIndent == other.FRelativeIndent && FReadingOrder == other.FReadingOrder;
}

std::int32_t TXc12CellAlignment::GetHash() {
  if (!FHashValid) {
    FHash = FHorizAlignment + FVertAlignment + FRotation + FOptions + FIndent + FRelativeIndent +
            FReadingOrder;
    FHashValid = true;
  }
  return FHash;
}

void TXc12XF::SetProtection(std::uint8_t value) {
  if (value != FProtection) SetHashValid(false);
  FProtection = value;
}

void TXc12XF::SetQuotePrefix(bool value) {
  if (value != FQuotePrefix) SetHashValid(false);
  FQuotePrefix = value;
}

void TXc12XF::SetPivotButton(bool value) {
  if (value != FPivotButton) SetHashValid(false);
  FPivotButton = value;
}

void TXc12XF::Assign(const TXc12XF& source) {
  FAlignment.Assign(source.FAlignment);
  FProtection = source.FProtection;
  FNumFmt = source.FNumFmt;
  FFont = source.FFont;
  FFill = source.FFill;
  FBorder = source.FBorder;
  SetXF(source.FParent);
  FQuotePrefix = source.FQuotePrefix;
  FPivotButton = source.FPivotButton;
  SetHashValid(false);
}

void TXc12XF::CalcHash() {
  std::int32_t hash = FAlignment.GetHash() ^ FProtection;
  hash ^= PartHash(FNumFmt);
  hash ^= PartHash(FFont);
  hash ^= PartHash(FFill);
  hash ^= PartHash(FBorder);
  if (FParent) hash ^= PartHash(FParent);
  SetHash(
      static_cast<std::int32_t>(static_cast<std::uint32_t>(hash) + FQuotePrefix + FPivotButton));
  SetHashValid(true);
}

bool TXc12XF::Equal(const TXLSStyleObject& other) const {
  const auto* xf = dynamic_cast<const TXc12XF*>(&other);
  if (!xf) return false;
  if (!FAlignment.Equal(xf->FAlignment) || FProtection != xf->FProtection ||
      FQuotePrefix != xf->FQuotePrefix || FPivotButton != xf->FPivotButton)
    return false;
  if (!PartsEqual(FNumFmt, xf->FNumFmt) || !PartsEqual(FFont, xf->FFont) ||
      !PartsEqual(FFill, xf->FFill) || !PartsEqual(FBorder, xf->FBorder))
    return false;
  // Only when both have a parent do the parents take part.
  if (FParent && xf->FParent) return FParent->Index() == xf->FParent->Index();
  return true;
}

std::string TXc12XF::DebugText(int indent) const {
  const std::string pad = IndentStr(indent);
  std::string text = pad + "This XF: " + std::to_string(Index()) + "\r";
  if (FNumFmt) {
    text += pad + "NumberFormat: " + std::to_string(FNumFmt->Index()) + " " +
            (FNumFmt->GetValue().empty() ? std::string("@") : FNumFmt->GetValue()) + "\r";
  }
  const std::pair<const char*, const TXLSStyleObject*> parts[] = {
      {"Font: ", FFont}, {"Fill: ", FFill}, {"Border: ", FBorder}};
  for (const auto& [caption, part] : parts) {
    if (!part) continue;
    text += pad + caption + std::to_string(part->Index()) + "\r" + part->DebugText(indent + 1);
  }
  if (FParent) text += pad + "XF: " + std::to_string(FParent->Index()) + "\r";
  if (FProtection) {
    text += pad + "Protection:";
    if (FProtection & 1) text += " Locked";
    if (FProtection & 2) text += " Hidden";
    text += "\r";
  }
  if (FQuotePrefix) text += pad + "QuotePrfix: True\r";
  if (FPivotButton) text += pad + "PivotButton: True\r";
  return text;
}

TXc12XFs::TXc12XFs(TXc12DataStyleSheet* styleSheet) : FStyleSheet(styleSheet) {}

int TXc12XFs::AddExisting(std::unique_ptr<TXc12XF> xf) {
  return TXLSStyleObjectList::Add(std::move(xf));
}

void TXc12XFs::AddDefaults() {
  AddItem().SetKeep(true);
}

void TXc12XFs::Clear() {
  DeleteAll();
  AddDefaults();
  if (!FStyleSheet) return;
  for (std::size_t i = 0; i < Count(); ++i) {
    if (TXc12XF* xf = GetItems(i)) FStyleSheet->SetDefaultParts(*xf);
  }
}

void TXc12XFs::FreeSlot(TXc12XF& xf) {
  const auto index = static_cast<std::size_t>(xf.Index());
  if (index >= Count() || GetItems(index) != &xf)
    throw ESpreadsheetCore("Cell format " + std::to_string(xf.Index()) + " is not in this list");
  SetNil(index);
}

// --- Differential formats --------------------------------------------------------------------

TXc12Font& TXc12DXF::AddFont() {
  return AddDXFPart(FFont, "Font");
}
TXc12NumberFormat& TXc12DXF::AddNumFmt() {
  return AddDXFPart(FNumFmt, "NumFmt");
}
TXc12Fill& TXc12DXF::AddFill() {
  return AddDXFPart(FFill, "Fill");
}
TXc12Border& TXc12DXF::AddBorder() {
  return AddDXFPart(FBorder, "Border");
}

TXc12CellAlignment& TXc12DXF::AddAlignment() {
  if (FAlignment) throw ESpreadsheetCore("DXF->Alignment is allready set");
  FAlignment = std::make_unique<TXc12CellAlignment>();
  return *FAlignment;
}

void TXc12DXF::CalcHash() {
  std::int32_t hash = 0;
  for (TXLSStyleObject* part : std::initializer_list<TXLSStyleObject*>{
           FFont.get(), FNumFmt.get(), FFill.get(), FBorder.get()}) {
    if (!part) continue;
    part->CalcHash();
    hash ^= part->Hash();
  }
  if (FAlignment) {
    FAlignment->SetHashValid(false);
    hash ^= FAlignment->GetHash();
  }
  SetHash(hash + FProtection);
}

bool TXc12DXF::Equal(const TXLSStyleObject& other) const {
  (void)other;
  Todo();
}

// --- Cell styles and table styles ------------------------------------------------------------

void TXc12CellStyle::CalcHash() {
  std::uint32_t hash = Utf16Crc(FName) + static_cast<std::uint32_t>(FBuiltinId) + FCustomBuiltin +
                       FHidden + static_cast<std::uint32_t>(FLevel);
  // A style without its XF yet (the default "Normal" before a read) hashes its own fields.
  if (FXF) hash ^= static_cast<std::uint32_t>(FXF->Hash());
  SetHash(static_cast<std::int32_t>(hash));
}

bool TXc12CellStyle::Equal(const TXLSStyleObject& other) const {
  const auto* style = dynamic_cast<const TXc12CellStyle*>(&other);
  return style && FBuiltinId == style->FBuiltinId && FCustomBuiltin == style->FCustomBuiltin &&
         FHidden == style->FHidden && FLevel == style->FLevel && FName == style->FName &&
         PartsEqual(FXF, style->FXF);
}

TXc12CellStyles::TXc12CellStyles() {
  AddDefaults();
}

void TXc12CellStyles::AddDefaults() {
  TXc12CellStyle& normal = AddItem();
  normal.SetName("Normal");
  normal.SetKeep(true);
}

TXc12CellStyle* TXc12CellStyles::Find(std::string_view name) const {
  for (std::size_t i = 0; i < Count(); ++i) {
    TXc12CellStyle* style = GetItems(i);
    if (style && SameAsciiIgnoringCase(style->GetName(), name)) return style;
  }
  return nullptr;
}

TXc12CellStyle& TXc12CellStyles::FindOrAdd(std::string_view name) {
  if (TXc12CellStyle* found = Find(name)) return *found;
  TXc12CellStyle& added = AddItem();
  added.SetName(std::string(name));
  return added;
}

TXc12CellStyle& TXc12CellStyles::FindOrAddRead(std::string_view name, std::int32_t builtinId,
                                               std::int32_t level) {
  if (builtinId >= 0) {
    for (std::size_t i = 0; i < Count(); ++i) {
      TXc12CellStyle* style = GetItems(i);
      if (style && style->GetBuiltinId() == builtinId && style->GetLevel() == level) return *style;
    }
  }
  return FindOrAdd(name);
}

void TXc12TableStyle::Clear() {
  FElements.clear();
  FName.clear();
  FPivot = FTable = true;
}

void TXc12TableStyle::CalcHash() {
  Todo();
}

bool TXc12TableStyle::Equal(const TXLSStyleObject& other) const {
  (void)other;
  Todo();
}

void TXc12TableStyles::Clear() {
  TXLSStyleObjectList::Clear();
  DefaultTableStyle.clear();
  DefaultPivotStyle.clear();
}

}  // namespace sscore
