/*
 * Keeps the BIFF records of a workbook's globals or of a sheet in the order the format needs,
 * whatever order they are read in. SetDefaults fills FDefaults with one record per expected id,
 * and StoreDefaultRecord and PlaceBlock hand what is read to StoreRecord, which moves the defaults
 * up to that id into FItems. EOF is the last default, so storing it brings over whatever defaults
 * are still waiting. FRefs points at the current record of each default id, in FDefaults at first
 * and in FItems once it has moved. Records live on the heap, so these pointers survive growth of
 * the lists.
 */
#include "spreadsheet/xls/BIFF_RecordStorage5.h"

#include "platform/Utf16.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"
#include "spreadsheet/xls/BIFF_Stream5.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace ssxls {

namespace {

std::string Hex4(std::uint16_t id) {
  // Four hex digits and the closing zero take 5 of the 8 bytes.
  char text[8];
  std::snprintf(text, sizeof text, "%.4X", id);
  return text;
}

// Little-endian and unchecked: the caller guarantees offset + 1 is inside data.
// TBIFFRecord::SetWord is the checked form.
void PutWord(std::vector<std::uint8_t>& data, std::size_t offset, std::uint16_t value) {
  data[offset] = static_cast<std::uint8_t>(value);
  data[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Low word first, so 0x80C9 becomes the bytes C9 80 00 00.
void PutLong(std::vector<std::uint8_t>& data, std::size_t offset, std::uint32_t value) {
  PutWord(data, offset, static_cast<std::uint16_t>(value));
  PutWord(data, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

void PutDouble(std::vector<std::uint8_t>& data, std::size_t offset, double value) {
  std::uint64_t bits;
  // Copying the bits out and writing them through PutLong gives little-endian bytes on any host:
  // 0.5 is 0x3FE0000000000000 and ends in E0 3F.
  std::memcpy(&bits, &value, sizeof bits);
  PutLong(data, offset, static_cast<std::uint32_t>(bits));
  PutLong(data, offset + 4, static_cast<std::uint32_t>(bits >> 32));
}

// BOF data of BIFF8: version, substream type, build, year, file history flags, lowest version.
void FillBof(TBIFFRecord& bof, std::uint16_t type) {
  // These writes cover bytes 0 to 15 without a check, so the record must already have 16 bytes of
  // data.
  PutWord(bof.Data, 0, 0x0600);
  PutWord(bof.Data, 2, type);
  PutWord(bof.Data, 4, 6319);
  PutWord(bof.Data, 6, 1997);
  PutLong(bof.Data, 8, 0x80C9);
  PutLong(bof.Data, 12, 0x106);
}

constexpr std::uint16_t kBofGlobals = 0x0005;
constexpr std::uint16_t kBofWorksheet = 0x0010;
constexpr std::size_t kWriteAccessLength = 112;
constexpr std::size_t kWriteAccessNameEnd = 107;  // blanks up to here, then "5246" and a 0

// Default ids in list order: the order a workbook's records must have, and the slots of the
// typed references.
constexpr std::array<std::uint16_t, TRecordStorageGlobals::kDefaultCount> kGlobalIds = {
    kRecIdBOF,          kRecIdWRITEACCESS,   kRecIdCODEPAGE,     kRecIdDSF,      kRecIdTABID,
    kRecIdFNGROUPCOUNT, kRecIdWINDOWPROTECT, kRecIdPROTECT,      kRecIdPASSWORD, kRecIdPROT4REV,
    kRecIdWINDOW1,      kRecIdBACKUP,        kRecIdHIDEOBJ,      kRecIdDATEMODE, kRecIdPRECISION,
    kRecIdREFRESHALL,   kRecIdBOOKBOOL,      kPlaceFormats,      kPlaceSheets,   kRecIdCOUNTRY,
    kRecIdRECALCID,     kPlaceNames,         kPlaceDrawingGroup, kPlaceSST,      kRecIdEOF};

// The position of an id here is its slot in FRefs, so the constants passed to Ref, such as
// kWSBOOL, must follow the same order, and so must the AddDefault calls in SetDefaults. Too many
// ids do not compile, but too few would leave zero ids at the end.
constexpr std::array<std::uint16_t, TRecordStorageSheet::kDefaultCount> kSheetIds = {
    kRecIdBOF,          kRecIdCALCMODE,   kRecIdCALCCOUNT,    kRecIdREFMODE,
    kRecIdITERATION,    kRecIdDELTA,      kRecIdSAVERECALC,   kRecIdPRINTGRIDLINES,
    kRecIdPRINTHEADERS, kRecIdGRIDSET,    kRecIdGUTS,         kRecIdDEFAULTROWHEIGHT,
    kRecIdWSBOOL,       kPlacePageBreaks, kPlaceHeaderFooter, kPlaceMargins,
    kRecIdHCENTER,      kRecIdVCENTER,    kRecIdSETUP,        kRecIdPROTECT,
    kRecIdDEFCOLWIDTH,  kRecIdDIMENSIONS, kPlaceColumns,      kPlaceCells,
    kRecIdWINDOW2,      kPlaceObjects,    kRecIdEOF};

// The ids that reading stores over their defaults (placeholders go through PlaceBlock).
constexpr std::uint16_t kGlobalStoredIds[] = {
    kRecIdEOF,      kRecIdPRECISION, kRecIdPROTECT,      kRecIdPASSWORD, kRecIdWINDOWPROTECT,
    kRecIdDATEMODE, kRecIdWINDOW1,   kRecIdBACKUP,       kRecIdCODEPAGE, kRecIdWRITEACCESS,
    kRecIdCOUNTRY,  kRecIdHIDEOBJ,   kRecIdFNGROUPCOUNT, kRecIdBOOKBOOL, kRecIdTABID,
    kRecIdDSF,      kRecIdPROT4REV,  kRecIdREFRESHALL,   kRecIdRECALCID};

// The order is free here, as the list is only searched. Each id must also have a default, or
// StoreRecord throws for it. BOF is absent because StoreDefaultRecord handles it first.
constexpr std::uint16_t kSheetStoredIds[] = {kRecIdEOF,
                                             kRecIdCALCCOUNT,
                                             kRecIdCALCMODE,
                                             kRecIdREFMODE,
                                             kRecIdDELTA,
                                             kRecIdITERATION,
                                             kRecIdPROTECT,
                                             kRecIdPRINTHEADERS,
                                             kRecIdPRINTGRIDLINES,
                                             kRecIdDEFCOLWIDTH,
                                             kRecIdSAVERECALC,
                                             kRecIdGUTS,
                                             kRecIdWSBOOL,
                                             kRecIdGRIDSET,
                                             kRecIdHCENTER,
                                             kRecIdVCENTER,
                                             kRecIdSETUP,
                                             kRecIdDIMENSIONS,
                                             kRecIdDEFAULTROWHEIGHT,
                                             kRecIdWINDOW2};

template <std::size_t N>
bool Contains(const std::uint16_t (&ids)[N], std::uint16_t id) {
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// Works as a range test because the globals placeholders are numbered without gaps; a new one has
// to lie between these two ends or move them.
bool IsGlobalPlaceholder(std::uint16_t id) {
  return id >= kPlaceFormats && id <= kPlaceSST;
}
bool IsSheetPlaceholder(std::uint16_t id) {
  return id >= kPlacePageBreaks && id <= kPlaceObjects;
}

// u16 character count, flag 1 (UTF-16), the name, blanks, "5246" and a 0 byte.
void FillWriteAccess(TBIFFRecord& record, std::string_view userName) {
  std::vector<std::uint8_t>& data = record.Data;
  // Resets the length as well as the content, so a record read from a file with another length is
  // again 112 bytes and the fixed offsets below are valid.
  data.assign(kWriteAccessLength, 0x20);
  const std::u16string name = platform::Utf8ToUtf16(userName);
  // (107 - 3) / 2 gives at most 52 UTF-16 units; a name of that length ends at 3 + 104 = 107,
  // exactly where "5246" begins. Longer names are cut.
  const std::size_t chars = std::min(name.size(), (kWriteAccessNameEnd - 3) / 2);
  PutWord(data, 0, static_cast<std::uint16_t>(chars));
  data[2] = 1;
  for (std::size_t i = 0; i < chars; ++i) PutWord(data, 3 + 2 * i, name[i]);
  std::memcpy(data.data() + kWriteAccessNameEnd, "5246", 4);
  data[kWriteAccessLength - 1] = 0;
}

std::unique_ptr<TBIFFRecord> NewRecord(std::uint16_t id, std::uint16_t length, const void* data) {
  auto record = std::make_unique<TBIFFRecord>();
  record->Id = id;
  // With null data the record keeps these zeros, which is how defaults and placeholders are made.
  record->Data.assign(length, 0);
  if (data != nullptr && length > 0) std::memcpy(record->Data.data(), data, length);
  return record;
}

}  // namespace

std::string DefaultNotFoundMessage(std::uint16_t id) {
  return "Excpected default record " + Hex4(id) + " not found.";
}

// --- Records and plain lists ---------------------------------------------------------------

std::uint16_t TBIFFRecord::Word(std::size_t offset) const {
  // Records read from files may be shorter than expected, so a word that does not fit whole reads
  // as 0.
  if (offset + 2 > Data.size()) return 0;
  return static_cast<std::uint16_t>(Data[offset] | (Data[offset + 1] << 8));
}

void TBIFFRecord::SetWord(std::size_t offset, std::uint16_t value) {
  // A word that does not fit whole is dropped; the record never grows here.
  if (offset + 2 <= Data.size()) PutWord(Data, offset, value);
}

void TBaseRecordStorage::SetItems(std::size_t index, std::unique_ptr<TBIFFRecord> record) {
  // Frees the record that was there, and an index past the end throws std::out_of_range. FRefs is
  // not updated, so the record replaced must not be one a typed reference points to.
  FItems.at(index) = std::move(record);
}

TBIFFRecord& TBaseRecordStorage::Add(std::uint16_t id, std::uint16_t length, const void* data) {
  return Append(NewRecord(id, length, data));
}

TBIFFRecord& TBaseRecordStorage::Append(std::unique_ptr<TBIFFRecord> record) {
  // The list takes ownership. The returned reference stays valid when the vector reallocates,
  // since only the pointers move.
  return *FItems.emplace_back(std::move(record));
}

// Gives the first match from the front, or -1 when there is none; the same id may occur again
// further on, as with the EOF of an embedded chart.
int TBaseRecordStorage::IndexOfId(std::uint16_t id) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->Id == id) return static_cast<int>(i);
  return -1;
}

void TBaseRecordStorage::WriteRecord(std::size_t index, TXLSStream& stream) const {
  const TBIFFRecord& record = GetItems(index);
  // The record header is the id and then the data length, both little-endian: a BOF with 16 bytes
  // of data starts 09 08 10 00.
  const std::uint8_t header[4] = {
      static_cast<std::uint8_t>(record.Id), static_cast<std::uint8_t>(record.Id >> 8),
      static_cast<std::uint8_t>(record.Length()), static_cast<std::uint8_t>(record.Length() >> 8)};
  stream.Write(header, sizeof header);
  stream.Write(record.Data.data(), record.Data.size());
}

void TBaseRecordStorage::WriteToStream(TXLSStream& stream) const {
  // Placeholders get no special treatment here and would go out as ordinary records, so a caller
  // that generates blocks in their place has to go through the list with WriteRecord instead.
  for (std::size_t i = 0; i < FItems.size(); ++i) WriteRecord(i, stream);
}

std::size_t TBaseRecordStorage::TotalSize() const {
  std::size_t total = 0;
  // The 4 is the header that WriteRecord puts before the data. A placeholder counts too, with 4
  // bytes when it is empty.
  for (const auto& record : FItems) total += record->Data.size() + 4;
  return total;
}

TBIFFRecord& TBaseRecordStorage::ReplaceData(std::size_t index, std::uint16_t length,
                                             const void* data) {
  TBIFFRecord& record = GetItems(index);
  // The record object and its id stay, so references to it hold. data must not point into this
  // record's own bytes, which are overwritten before the copy.
  record.Data.assign(length, 0);
  if (data != nullptr && length > 0) std::memcpy(record.Data.data(), data, length);
  return record;
}

void TBaseRecordStorage::CopyTo(TBaseRecordStorage& destination) const {
  // Deep copies, added behind what destination already holds. It must be a different list, because
  // Append would grow the vector this loop walks.
  for (const auto& record : FItems) destination.Append(std::make_unique<TBIFFRecord>(*record));
}

void TBaseRecordStorage::Clear() {
  FItems.clear();
}

// --- Lists with defaults -------------------------------------------------------------------

TRecordStorageDefault::TRecordStorageDefault(std::span<const std::uint16_t> defaultIds)
    : FDefaultIds(defaultIds), FRefs(defaultIds.size(), nullptr) {}

void TRecordStorageDefault::Clear() {
  TBaseRecordStorage::Clear();
  FDefaults.clear();
  // The records these pointers referred to have just been freed. Until SetDefaults runs again,
  // RecordRef gives null and StoreRecord throws for any id.
  std::fill(FRefs.begin(), FRefs.end(), nullptr);
}

// Null means either that the id has no slot in this kind of list or that no record is registered
// in it.
TBIFFRecord* TRecordStorageDefault::RecordRef(std::uint16_t id) const {
  const auto found = std::find(FDefaultIds.begin(), FDefaultIds.end(), id);
  return found == FDefaultIds.end() ? nullptr
                                    : FRefs[static_cast<std::size_t>(found - FDefaultIds.begin())];
}

// The latest record registered for an id wins; ids without a slot are ignored.
void TRecordStorageDefault::SetRecordRef(TBIFFRecord& record) {
  const auto found = std::find(FDefaultIds.begin(), FDefaultIds.end(), record.Id);
  if (found != FDefaultIds.end())
    FRefs[static_cast<std::size_t>(found - FDefaultIds.begin())] = &record;
}

TBIFFRecord& TRecordStorageDefault::AddDefault(std::uint16_t id, std::uint16_t length) {
  // Only appends; the typed reference is set by the loop at the end of SetDefaults. The order of
  // calls becomes the order of the list.
  return *FDefaults.emplace_back(NewRecord(id, length, nullptr));
}

TBIFFRecord& TRecordStorageDefault::AddDefaultWord(std::uint16_t id, std::uint16_t value) {
  TBIFFRecord& record = AddDefault(id, 2);
  record.SetWord(0, value);
  return record;
}

// Builds the list from defaults alone, for use while FDefaults is complete: slots that StoreRecord
// has emptied are skipped. The typed references stay on the defaults, so changes made through them
// must come before this call to reach the copies.
void TRecordStorageDefault::CopyDefaults() {
  FItems.clear();
  for (const auto& record : FDefaults)
    if (record) FItems.push_back(std::make_unique<TBIFFRecord>(*record));
}

void TRecordStorageDefault::StoreRecord(std::uint16_t id, std::uint16_t length, const void* data) {
  // Moved defaults leave null slots, so a match means this id has not been stored or passed yet.
  // Example for a sheet: CALCCOUNT read first moves BOF and CALCMODE ahead of it as defaults; a
  // CALCMODE read next finds no match and overwrites its record in place, so the order holds.
  const auto match = std::find_if(FDefaults.begin(), FDefaults.end(),
                                  [id](const auto& record) { return record && record->Id == id; });
  if (match == FDefaults.end()) {
    // A record met twice: the later one holds, with its own length (other programs write
    // some of these records again, and longer or shorter). The one stored is the list's own:
    // a record of the same id kept as read inside an embedded substream (the EOF of a chart)
    // is not it.
    TBIFFRecord* stored = RecordRef(id);
    // Reached by an id that has no default in this list, for example a BIFF2 BOF (0x0009) offered
    // to the globals, whose only BOF slot is 0x0809.
    if (stored == nullptr) throw ESpreadsheetXls(DefaultNotFoundMessage(id));
    // PlaceBlock passes null, so naming a placeholder a second time leaves the first one and its
    // position alone.
    if (data != nullptr) {
      stored->Data.assign(length, 0);
      if (length > 0) std::memcpy(stored->Data.data(), data, length);
    }
    return;
  }
  // Runs through match itself, so all defaults that belong before the record enter the list ahead
  // of it.
  for (auto slot = FDefaults.begin(); slot != std::next(match); ++slot) {
    if (!*slot) continue;
    // The defaults themselves move, so that a typed reference follows its record.
    std::unique_ptr<TBIFFRecord> record = std::move(*slot);
    // The default is freed here and the record read takes its place; SetRecordRef must follow at
    // once, as the typed reference still points at the freed one.
    if (slot == match) record = NewRecord(id, length, data);
    SetRecordRef(Append(std::move(record)));
  }
}

// --- Globals -------------------------------------------------------------------------------

TRecordStorageGlobals::TRecordStorageGlobals() : TRecordStorageDefault(kGlobalIds) {
  SetDefaults();
}

void TRecordStorageGlobals::SetDefaults() {
  // Starting from empty lists lets this be called again to reset the storage.
  Clear();
  FillBof(AddDefault(kRecIdBOF, 16), kBofGlobals);
  FillWriteAccess(AddDefault(kRecIdWRITEACCESS, kWriteAccessLength), "");
  AddDefaultWord(kRecIdCODEPAGE, 1200);  // UTF-16
  AddDefaultWord(kRecIdDSF, 0);
  AddDefault(kRecIdTABID, 0);
  AddDefaultWord(kRecIdFNGROUPCOUNT, 14);
  AddDefaultWord(kRecIdWINDOWPROTECT, 0);
  AddDefaultWord(kRecIdPROTECT, 0);
  AddDefaultWord(kRecIdPASSWORD, 0);
  AddDefaultWord(kRecIdPROT4REV, 0);
  TBIFFRecord& window1 = AddDefault(kRecIdWINDOW1, 18);
  const std::uint16_t window1Words[] = {100, 100, 10000, 7000, 0x38, 0, 0, 1, 600};
  // Nine words fill the 18 bytes exactly.
  for (std::size_t i = 0; i < std::size(window1Words); ++i) window1.SetWord(2 * i, window1Words[i]);
  AddDefaultWord(kRecIdBACKUP, 0);
  AddDefaultWord(kRecIdHIDEOBJ, 0);
  AddDefaultWord(kRecIdDATEMODE, 0);
  AddDefaultWord(kRecIdPRECISION, 1);
  AddDefaultWord(kRecIdREFRESHALL, 0);
  AddDefaultWord(kRecIdBOOKBOOL, 0);
  AddDefault(kPlaceFormats, 0);
  AddDefault(kPlaceSheets, 0);
  TBIFFRecord& country = AddDefault(kRecIdCOUNTRY, 4);
  country.SetWord(0, 1);
  country.SetWord(2, 46);
  TBIFFRecord& recalcId = AddDefault(kRecIdRECALCID, 8);
  recalcId.SetWord(0, kRecIdRECALCID);
  PutLong(recalcId.Data, 4, 16'777'215);
  AddDefault(kPlaceNames, 0);
  AddDefault(kPlaceDrawingGroup, 0);
  AddDefault(kPlaceSST, 0);
  AddDefault(kRecIdEOF, 0);
  // Registers the defaults themselves, so the typed accessors work before anything has been read.
  for (const auto& record : FDefaults) SetRecordRef(*record);
}

bool TRecordStorageGlobals::StoreDefaultRecord(std::uint16_t id, std::uint16_t length,
                                               const void* data) {
  // False leaves the record with the caller, which has to keep it in its own way; nothing has been
  // stored.
  if (!Contains(kGlobalStoredIds, id) && !IsBofId(id)) return false;
  StoreRecord(id, length, data);
  return true;
}

void TRecordStorageGlobals::PlaceBlock(std::uint16_t id) {
  if (IsGlobalPlaceholder(id)) StoreRecord(id, 0, nullptr);
}

void TRecordStorageGlobals::SetWriteAccess(std::string_view userName) {
  // Does nothing when no record is registered, as after Clear.
  if (TBIFFRecord* record = RecordRef(kRecIdWRITEACCESS)) FillWriteAccess(*record, userName);
}

// --- Sheets --------------------------------------------------------------------------------

TRecordStorageSheet::TRecordStorageSheet() : TRecordStorageDefault(kSheetIds) {
  SetDefaults();
}

void TRecordStorageSheet::SetDefaults() {
  Clear();
  FillBof(AddDefault(kRecIdBOF, 16), kBofWorksheet);
  AddDefaultWord(kRecIdCALCMODE, 1);
  AddDefaultWord(kRecIdCALCCOUNT, 100);
  AddDefaultWord(kRecIdREFMODE, 1);
  AddDefaultWord(kRecIdITERATION, 0);
  PutDouble(AddDefault(kRecIdDELTA, 8).Data, 0, 0.001);
  AddDefaultWord(kRecIdSAVERECALC, 1);
  AddDefaultWord(kRecIdPRINTGRIDLINES, 0);
  AddDefaultWord(kRecIdPRINTHEADERS, 0);
  AddDefaultWord(kRecIdGRIDSET, 1);
  AddDefault(kRecIdGUTS, 8);
  AddDefault(kRecIdDEFAULTROWHEIGHT, 4).SetWord(2, 255);
  AddDefaultWord(kRecIdWSBOOL, 0x04C1);
  AddDefault(kPlacePageBreaks, 0);
  AddDefault(kPlaceHeaderFooter, 0);
  AddDefault(kPlaceMargins, 0);
  AddDefaultWord(kRecIdHCENTER, 0);
  AddDefaultWord(kRecIdVCENTER, 0);
  // Paper, scale, first page, fit width, fit height, flags, resolutions; then the header and
  // footer margins and the number of copies.
  TBIFFRecord& setup = AddDefault(kRecIdSETUP, 34);
  const std::uint16_t setupWords[] = {0, 100, 1, 1, 1, 0x06B6, 600, 600};
  // Eight words fill bytes 0 to 15, the two margins take 16 to 31, and the number of copies at 32
  // stays 0.
  for (std::size_t i = 0; i < std::size(setupWords); ++i) setup.SetWord(2 * i, setupWords[i]);
  PutDouble(setup.Data, 16, 0.5);
  PutDouble(setup.Data, 24, 0.5);
  AddDefaultWord(kRecIdPROTECT, 0);
  AddDefaultWord(kRecIdDEFCOLWIDTH, 8);
  AddDefault(kRecIdDIMENSIONS, 14);
  AddDefault(kPlaceColumns, 0);
  AddDefault(kPlaceCells, 0);
  // Flags, top row, left column, grid colour (u32), zooms, reserved.
  TBIFFRecord& window2 = AddDefault(kRecIdWINDOW2, 18);
  window2.SetWord(0, 0x04B6);
  // The colour starts at byte 6, after three words; the zooms and the reserved bytes from 10 to 17
  // stay 0.
  PutLong(window2.Data, 6, 64);
  AddDefault(kPlaceObjects, 0);
  AddDefault(kRecIdEOF, 0);
  for (const auto& record : FDefaults) SetRecordRef(*record);
}

bool TRecordStorageSheet::StoreDefaultRecord(std::uint16_t id, std::uint16_t length,
                                             const void* data) {
  if (IsBofId(id)) {
    // Stored under the id 0x0809 whatever the file had: a BIFF2 BOF with 4 bytes of data becomes
    // an 0x0809 record of length 4. A second BOF overwrites the first in place.
    StoreRecord(kRecIdBOF, length, data);  // any BIFF version's BOF, with its own length
    return true;
  }
  if (!Contains(kSheetStoredIds, id)) return false;
  StoreRecord(id, length, data);
  return true;
}

void TRecordStorageSheet::PlaceBlock(std::uint16_t id) {
  // Marks where the generated block goes and moves the defaults that belong before it into the
  // list. Ids outside the sheet range are ignored.
  if (IsSheetPlaceholder(id)) StoreRecord(id, 0, nullptr);
}

std::uint16_t TRecordStorageSheet::WSBOOL() const {
  // 0 stands both for a missing record and for one shorter than two bytes, so it does not prove
  // that the flags are clear.
  return Ref(kWSBOOL) ? Ref(kWSBOOL)->Word(0) : 0;
}

void TRecordStorageSheet::SetWSBOOL(std::uint16_t value) {
  // Changes the record in place, whether it is still a default or already in the list. Without a
  // record, or with one shorter than two bytes, the value is dropped.
  if (Ref(kWSBOOL)) Ref(kWSBOOL)->SetWord(0, value);
}

std::uint16_t TRecordStorageSheet::DEFCOLWIDTH() const {
  return Ref(kDEFCOLWIDTH) ? Ref(kDEFCOLWIDTH)->Word(0) : 0;
}

void TRecordStorageSheet::SetDEFCOLWIDTH(std::uint16_t value) {
  if (Ref(kDEFCOLWIDTH)) Ref(kDEFCOLWIDTH)->SetWord(0, value);
}

void TRecordStorageSheet::SetPROTECT(std::uint16_t value) {
  if (Ref(kPROTECT)) Ref(kPROTECT)->SetWord(0, value);
}
}  // namespace ssxls
