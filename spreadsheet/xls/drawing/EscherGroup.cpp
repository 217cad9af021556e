/*
 * Keeps what the drawings of a workbook share: a table giving blocks of shape ids to drawings, the
 * store of pictures, and the default properties and colours, read from one group container and
 * written back as one. A cluster entry points to its live drawing without owning it, or has no
 * pointer and is then written with the numbers it was read with. Changes to drawings only mark
 * entries as new; Write brings their counts up to date through UpdateClusters. Write neither drops
 * unused pictures nor moves shape ids, so SettleReferences and ArrangeClusters have to run before
 * it where that is wanted.
 */
#include "spreadsheet/xls/drawing/EscherGroup.h"

#include "spreadsheet/xls/ESpreadsheetXls.h"

#include <algorithm>
#include <string>

namespace ssxls {

namespace {

constexpr std::size_t kMaxKeptRecord = 8224;  // the longest group record kept raw
// Four 32-bit numbers: SpidMax, the cluster count, CspSaved and CdgSaved. An entry adds two more,
// its Dgid and CspidCur.
constexpr std::size_t kDggFixedSize = 16;
constexpr std::size_t kDggEntrySize = 8;

// Defaults a new drawing group gets.
constexpr std::uint32_t kDefaultSplitMenuColors[] = {0x0800000D, 0x0800000C, 0x08000017,
                                                     0x100000F7};

}  // namespace

TEscherGroup::TEscherGroup() = default;
TEscherGroup::~TEscherGroup() = default;

// The id is the 1-based place the picture is about to take. Pictures are held by pointer, so the
// returned reference outlives growth of the store, but not the removal of that picture.
TMSOPicture& TEscherGroup::AddPicture() {
  auto picture = std::make_unique<TMSOPicture>(*this);
  picture->SetPictureId(static_cast<std::int32_t>(FPictures.size() + 1));
  FPictures.push_back(std::move(picture));
  return *FPictures.back();
}

// Appends to ids without clearing it. After a read the ids can have gaps, since dropped store
// entries keep their number; SettleReferences closes them.
void TEscherGroup::GetPictureIds(std::vector<std::int32_t>& ids) const {
  for (const auto& picture : FPictures) ids.push_back(picture->PictureId());
}

// Splits the stored reference counts: what the counted shapes do not explain is remembered as
// other uses, which SettleReferences adds back later. A count of 3 with 2 uses found leaves 1; a
// count lower than the uses found leaves 0, not a negative number. The uses go by place in the
// store, not by picture id.
void TEscherGroup::NoteReadUses(const std::vector<std::int32_t>& uses) {
  for (std::size_t index = 0; index < FPictures.size() && index < uses.size(); ++index)
    FPictures[index]->SetOtherUses(std::max(0, FPictures[index]->RefCount() - uses[index]));
}

// Drops the pictures nobody uses and numbers the rest from 1 without gaps. The result lists the
// former 1-based places of those kept, so that shapes can be pointed at the new ones: with counts
// 1, 0 and 2 it is {1, 3}, and the third picture becomes number 2. It is empty when nothing was
// dropped, as the places then still hold.
std::vector<std::int32_t> TEscherGroup::SettleReferences(const std::vector<std::int32_t>& uses) {
  std::vector<std::int32_t> places;
  std::vector<std::unique_ptr<TMSOPicture>> kept;
  for (std::size_t index = 0; index < FPictures.size(); ++index) {
    TMSOPicture& picture = *FPictures[index];
    // A picture beyond the end of uses has no shape uses, and stays only for its other uses.
    const std::int32_t count = picture.OtherUses() + (index < uses.size() ? uses[index] : 0);
    if (count <= 0) continue;
    picture.SetRefCount(count);
    places.push_back(static_cast<std::int32_t>(index) + 1);
    kept.push_back(std::move(FPictures[index]));
  }
  // The moved-from pointers are still in FPictures here, so its size is the count before dropping;
  // this has to be compared before the assignment below.
  const bool dropped = kept.size() < FPictures.size();
  FPictures = std::move(kept);
  for (std::size_t index = 0; index < FPictures.size(); ++index)
    FPictures[index]->SetPictureId(static_cast<std::int32_t>(index) + 1);
  if (!dropped) places.clear();
  return places;
}

// Enters the drawing in the table and hands back its id and the first shape id of a fresh block.
// The entry is marked new, so its shape count is filled in by UpdateClusters at writing.
void TEscherGroup::NewDrawing(TClusterDrawing& drawing, std::uint32_t& dgid,
                              std::uint32_t& firstShapeId) {
  if (FDGG.Entries.empty()) {
    // Given once: a group emptied and drawn on again keeps the defaults it has.
    if (FDefaults.Count() == 0) {
      FDefaults.Add(191, 0x00080008, false);
      FDefaults.Add(385, 0x08000041, false);
      FDefaults.Add(448, 0x08000040, false);
      FDefaults.Commit();
    }
    if (FSplitMenuColors.empty())
      FSplitMenuColors.assign(std::begin(kDefaultSplitMenuColors),
                              std::end(kDefaultSplitMenuColors));
    // A starting value only: UpdateClusters counts the shapes afresh before each write.
    FDGG.CspSaved = 1;
  }
  // One above the highest in use: a count would repeat a live id after a deletion.
  std::uint32_t highest = 0;
  for (const TDGGData& entry : FDGG.Entries) highest = std::max(highest, entry.Dgid);
  TDGGData entry;
  entry.Dgid = highest + 1;
  entry.New = true;
  entry.Drawing = &drawing;
  dgid = entry.Dgid;
  firstShapeId = NextCluster();
  FDGG.Entries.push_back(entry);
  ++FDGG.CdgSaved;
}

// Moves on before returning, so the block that holds the highest id read is not given out again.
std::uint32_t TEscherGroup::NextCluster() {
  FClusterBase += kClusterSize;
  return FClusterBase;
}

// Ties a drawing that was read to the entry with its id. New is cleared so that the entry keeps
// its CspidCur as read until TouchDrawing marks it. A drawing without an entry gets one at the
// end, with its present count of top-level shapes.
void TEscherGroup::AttachDrawing(TClusterDrawing& drawing) {
  for (TDGGData& entry : FDGG.Entries)
    if (entry.Dgid == drawing.DrawingId()) {
      entry.Drawing = &drawing;
      entry.New = false;
      return;
    }
  TDGGData entry;
  entry.Dgid = drawing.DrawingId();
  entry.CspidCur = drawing.TopLevelShapeCount();
  entry.Drawing = &drawing;
  FDGG.Entries.push_back(entry);
  // The stored drawing count is raised where the table has outgrown it, but never lowered: it may
  // be larger than the number of entries.
  FDGG.CdgSaved =
      std::max<std::uint32_t>(FDGG.CdgSaved, static_cast<std::uint32_t>(FDGG.Entries.size()));
}

// To be called when a drawing that was read changes; without the mark UpdateClusters would write
// the entry's old CspidCur and leave the drawing's next shape id out of SpidMax.
void TEscherGroup::TouchDrawing(std::uint32_t dgid) {
  for (TDGGData& entry : FDGG.Entries)
    if (entry.Dgid == dgid) {
      entry.New = true;
      return;
    }
  throw ESpreadsheetXls("Can not update FIDCL for DgId #" + std::to_string(dgid));
}

// An empty table is accepted silently, while an unknown id in a filled one raises. Erasing moves
// later entries down a place, and with it the id block each place stands for; ArrangeClusters
// brings the shape ids back in line.
void TEscherGroup::DeleteDrawing(std::uint32_t dgid) {
  if (FDGG.Entries.empty()) return;
  const auto found = std::find_if(FDGG.Entries.begin(), FDGG.Entries.end(),
                                  [dgid](const TDGGData& entry) { return entry.Dgid == dgid; });
  if (found == FDGG.Entries.end())
    throw ESpreadsheetXls("Can not delete FIDCL for DgId #" + std::to_string(dgid));
  FDGG.Entries.erase(found);
  if (FDGG.CdgSaved > 0) --FDGG.CdgSaved;
}

// Does the same as DeleteDrawing but passes over an unknown id, since being noexcept it must not
// raise; that makes it fit for use from a destructor.
void TEscherGroup::ForgetDrawing(std::uint32_t dgid) noexcept {
  const auto found = std::find_if(FDGG.Entries.begin(), FDGG.Entries.end(),
                                  [dgid](const TDGGData& entry) { return entry.Dgid == dgid; });
  if (found == FDGG.Entries.end()) return;
  FDGG.Entries.erase(found);
  if (FDGG.CdgSaved > 0) --FDGG.CdgSaved;
}

// Makes shape ids agree with the table, where an entry's 1-based place is its block number: block
// b holds the ids from b * kClusterSize up to the next multiple. Drawings whose ids already lie in
// their own blocks are left alone. If drawingIds holds a duplicate, nothing is changed at all.
void TEscherGroup::ArrangeClusters(std::vector<std::uint32_t> drawingIds) {
  std::sort(drawingIds.begin(), drawingIds.end());
  if (std::adjacent_find(drawingIds.begin(), drawingIds.end()) != drawingIds.end()) return;
  std::vector<TClusterDrawing*> drawings;
  for (const TDGGData& entry : FDGG.Entries) {
    // Entries without a live drawing can not be renumbered, but they still take up their place and
    // so their block.
    if (entry.Drawing == nullptr) continue;
    if (std::find(drawings.begin(), drawings.end(), entry.Drawing) != drawings.end()) continue;
    drawings.push_back(entry.Drawing);
  }
  for (TClusterDrawing* drawing : drawings) {
    // Collects the block numbers from the table each time, as the loop below adds entries.
    const auto blocksOf = [&] {
      std::vector<std::uint32_t> blocks;
      for (std::size_t index = 0; index < FDGG.Entries.size(); ++index)
        if (FDGG.Entries[index].Drawing == drawing)
          blocks.push_back(static_cast<std::uint32_t>(index) + 1);
      return blocks;
    };
    std::vector<std::uint32_t> ids = drawing->ShapeIds();
    std::vector<std::uint32_t> blocks = blocksOf();
    const bool inPlace = std::all_of(ids.begin(), ids.end(), [&](std::uint32_t id) {
      return std::find(blocks.begin(), blocks.end(), id / kClusterSize) != blocks.end();
    });
    if (inPlace) continue;
    // New entries go to the end, so the blocks of other drawings do not shift.
    while (blocks.size() * kClusterSize < ids.size()) {
      FDGG.Entries.push_back({drawing->DrawingId(), 0, drawing, true});
      blocks = blocksOf();
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<std::uint32_t> renumbered;
    // Fills the blocks in order, keeping the ids in ascending order. With clusters of 1024 ids and
    // blocks 2 and 4, the id at index 1030 falls into the second block as its seventh and becomes
    // 4 * 1024 + 6 = 4102.
    for (std::size_t at = 0; at < ids.size(); ++at)
      renumbered.push_back(blocks[at / kClusterSize] * kClusterSize +
                           static_cast<std::uint32_t>(at % kClusterSize));
    drawing->RenumberShapes(ids, renumbered);
    for (TDGGData& entry : FDGG.Entries)
      if (entry.Drawing == drawing) entry.New = true;
  }
}

// Kept records and colour lists do not count: a group holding nothing else reports no data.
bool TEscherGroup::HasData() const {
  return FDefaults.Count() > 0 || !FDGG.Entries.empty() || !FPictures.empty();
}

void TEscherGroup::Clear() {
  FDGG = TDGG();
  FDefaults.Clear();
  FSplitMenuColors.clear();
  FKept.Clear();
  FPictures.clear();
  FReadNotes.clear();
}

// --- Reading ---------------------------------------------------------------------------------

void TEscherGroup::Read(std::span<const std::uint8_t> data) {
  TMSOReader whole(data);
  if (whole.Left() < kMSOHeaderSize) throw ESpreadsheetXls("Expected record missing: DGGContainer");
  const TMSOHeader container = whole.Header();
  if (container.Fbt != kFbtDggContainer)
    throw ESpreadsheetXls("Expected record missing: DGGContainer");
  // Checked before the bytes are taken, so a length running past the input gives this message.
  // Bytes after the container are ignored.
  if (container.Length > whole.Left())
    throw ESpreadsheetXls("Error while reading MSODRAWINGGROUP. Length < 0");
  TMSOReader reader(whole.Bytes(container.Length));
  while (reader.Left() > 0) {
    if (reader.Left() < kMSOHeaderSize) throw ESpreadsheetXls("MSOHeader split in MSODRAWINGGROUP");
    const TMSOHeader header = reader.Header();
    if (header.Length > reader.Left())
      throw ESpreadsheetXls("Error while reading MSODRAWINGGROUP. Length < 0");
    switch (header.Fbt) {
      case kFbtBStoreContainer:
        ReadPictureStore(reader, header.Length);
        break;
      case kFbtDgg:
        ReadDgg(reader, header);
        break;
      case kFbtOPT: {
        TMSOReader record(reader.Bytes(header.Length));
        FDefaults.Read(record, header.Length, header.Instance);
        break;
      }
      case kFbtCLSID:
        throw ESpreadsheetXls("CLSID in MSODRAWINGGROUP");
      case kFbtColorMRU:
        ReadColors(reader, header, FColorMRU);
        break;
      case kFbtSplitMenuColors:
        ReadColors(reader, header, FSplitMenuColors);
        break;
      default:
        // Unknown records are carried through raw, and Write puts them after the default
        // properties, whatever their place was when read.
        if (header.Length > kMaxKeptRecord)
          throw ESpreadsheetXls("Unknown FBT in MSODRAWINGGROUP to large");
        FKept.Add(header, reader.Bytes(header.Length), true);
        break;
    }
  }
}

void TEscherGroup::ReadDgg(TMSOReader& reader, const TMSOHeader& header) {
  TMSOReader record(reader.Bytes(header.Length));
  FDGG.SpidMax = record.U32();
  const std::uint32_t cidcl = record.U32();
  FDGG.CspSaved = record.U32();
  FDGG.CdgSaved = record.U32();
  // The stored count is one more than the entries that follow, and Write adds the one again; a
  // stored 0 is taken as no entries.
  const std::uint32_t entries = cidcl > 0 ? cidcl - 1 : 0;
  // Stops a false count before the loop: an atom of 32 bytes has room for (32 - 16) / 8 = 2
  // entries, so a stored count above 3 raises.
  if (entries > (header.Length - kDggFixedSize) / kDggEntrySize)
    throw ESpreadsheetXls("The drawing group atom of " + std::to_string(header.Length) +
                          " bytes can not hold its " + std::to_string(entries) +
                          " cluster entries");
  FDGG.Entries.clear();
  for (std::uint32_t index = 0; index < entries; ++index) {
    TDGGData entry;
    entry.Dgid = record.U32();
    entry.CspidCur = record.U32();
    FDGG.Entries.push_back(entry);
  }
  // Rounds down to the start of a cluster; the mask needs kClusterSize to be a power of two. With
  // 1024 ids a cluster, a SpidMax of 2053 gives 2048, and NextCluster then hands out 3072.
  FClusterBase = FDGG.SpidMax & ~(kClusterSize - 1);
}

void TEscherGroup::ReadColors(TMSOReader& reader, const TMSOHeader& header,
                              std::vector<std::uint32_t>& colors) {
  TMSOReader record(reader.Bytes(header.Length));
  // The number of colours stands in the header's instance field, not in the data, so it is checked
  // against the length: 16 bytes hold at most 4.
  if (header.Instance > header.Length / 4)
    throw ESpreadsheetXls("A colour list of " + std::to_string(header.Length) +
                          " bytes can not hold its " + std::to_string(header.Instance) +
                          " colours");
  colors.clear();
  for (unsigned index = 0; index < header.Instance; ++index) colors.push_back(record.U32());
}

void TEscherGroup::ReadPictureStore(TMSOReader& reader, std::uint32_t length) {
  TMSOReader store(reader.Bytes(length));
  // Counts store entries including those dropped, because shapes name a picture by its place in
  // the file. If the second of three entries is dropped, the third still gets id 3, where
  // AddPicture had given it 2. Picture records outside an entry are not counted.
  std::int32_t position = 0;
  while (store.Left() > 0) {
    TMSOHeader next;
    if (!store.PeekHeader(next)) throw ESpreadsheetXls("MSOHeader split in MSODRAWINGGROUP");
    if (next.Fbt >= kFbtBlipFirst && next.Fbt <= kFbtBlipLast) {
      // A picture record left behind by an entry that was dropped.
      static_cast<void>(store.Header());
      store.Skip(next.Length);
      continue;
    }
    TMSOPicture& picture = AddPicture();
    // Read pictures count from 1 as added ones do: a shape's picture index names the same one.
    if (picture.Read(store)) {
      picture.SetPictureId(position + 1);
      // A metafile that can not be inflated does not fail the read; the picture stays and a note
      // tells of it.
      if (!picture.InflateError().empty())
        FReadNotes.push_back("picture " + std::to_string(position + 1) +
                             " of the picture store: its metafile can not be inflated (" +
                             picture.InflateError() + "): kept as stored");
    } else {
      FPictures.pop_back();
    }
    ++position;
  }
}

// --- Writing ---------------------------------------------------------------------------------

void TEscherGroup::UpdateClusters() {
  FDGG.CspSaved = 0;
  std::uint32_t highestNext = 0;
  for (TDGGData& entry : FDGG.Entries) {
    // No live drawing means there are no shapes to count here.
    if (entry.Drawing == nullptr) {
      // A drawing kept as read counts what its entry says.
      FDGG.CspSaved += entry.CspidCur;
      continue;
    }
    const std::uint32_t used = entry.Drawing->TopLevelShapeCount() + 1;
    FDGG.CspSaved += used;
    if (entry.New) {
      entry.CspidCur = used;
      highestNext = std::max(highestNext, entry.Drawing->NextShapeId());
    }
  }
  // SpidMax only grows, so it does not fall below the value read even after shapes were deleted.
  FDGG.SpidMax = std::max(FDGG.SpidMax, highestNext);
}

// Builds the body first, as the container's header needs its length. The cluster counts must be
// updated before the first number is put.
std::vector<std::uint8_t> TEscherGroup::Write() {
  UpdateClusters();
  std::vector<std::uint8_t> body;
  PutMSOHeader(body, 0, 0, kFbtDgg,
               static_cast<std::uint32_t>(kDggFixedSize + kDggEntrySize * FDGG.Entries.size()));
  PutMSOLong(body, FDGG.SpidMax);
  PutMSOLong(body, static_cast<std::uint32_t>(FDGG.Entries.size() + 1));
  PutMSOLong(body, FDGG.CspSaved);
  PutMSOLong(body, FDGG.CdgSaved);
  for (const TDGGData& entry : FDGG.Entries) {
    PutMSOLong(body, entry.Dgid);
    PutMSOLong(body, entry.CspidCur);
  }
  if (!FPictures.empty()) {
    std::size_t storeSize = 0;
    // The store's header comes before its pictures and holds their total size, so all are prepared
    // for their sizes before the first one is written.
    for (const auto& picture : FPictures) storeSize += picture->PrepareWrite();
    PutMSOHeader(body, 0xF, static_cast<unsigned>(FPictures.size()), kFbtBStoreContainer,
                 static_cast<std::uint32_t>(storeSize));
    for (const auto& picture : FPictures) picture->WriteTo(body);
  }
  if (FDefaults.Count() > 0) FDefaults.WriteTo(body);
  FKept.WriteTo(body);
  if (!FColorMRU.empty()) {
    PutMSOHeader(body, 0, static_cast<unsigned>(FColorMRU.size()), kFbtColorMRU,
                 static_cast<std::uint32_t>(4 * FColorMRU.size()));
    for (const std::uint32_t color : FColorMRU) PutMSOLong(body, color);
  }
  if (!FSplitMenuColors.empty()) {
    PutMSOHeader(body, 0, static_cast<unsigned>(FSplitMenuColors.size()), kFbtSplitMenuColors,
                 static_cast<std::uint32_t>(4 * FSplitMenuColors.size()));
    for (const std::uint32_t color : FSplitMenuColors) PutMSOLong(body, color);
  }
  std::vector<std::uint8_t> out;
  out.reserve(body.size() + kMSOHeaderSize);
  PutMSOHeader(out, 0xF, 0, kFbtDggContainer, static_cast<std::uint32_t>(body.size()));
  PutMSOBytes(out, body);
  return out;
}

}  // namespace ssxls
