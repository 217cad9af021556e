// The drawing group of an xls workbook (what MSODRAWINGGROUP carries): the shape-id clusters of
// the sheet drawings, the picture store, the default shape properties, the two colour lists and
// every other group record, kept raw. It hands out drawing ids and blocks of shape ids.
#pragma once

#include "platform/Md4.h"
#include "spreadsheet/xls/drawing/MSORecords.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ssruntime {
class TStream;
}

namespace ssxls {

class TEscherGroup;

// What the group asks of a sheet drawing bound to one of its cluster entries.
class TClusterDrawing {
 public:
  virtual ~TClusterDrawing() = default;
  virtual std::uint32_t DrawingId() const = 0;
  // Shapes directly under the drawing's root group.
  virtual std::uint32_t TopLevelShapeCount() const = 0;
  // The id the next shape of the drawing would get.
  virtual std::uint32_t NextShapeId() const = 0;
  // Every shape id the drawing uses, its own group's included.
  virtual std::vector<std::uint32_t> ShapeIds() const { return {}; }
  // The shapes take new ids: renumbered[i] for ids[i] (ShapeIds order), and what refers to a
  // shape by its id follows.
  virtual void RenumberShapes(const std::vector<std::uint32_t>& ids,
                              const std::vector<std::uint32_t>& renumbered) {
    static_cast<void>(ids);
    static_cast<void>(renumbered);
  }
};

enum TMSOPictureType : std::uint8_t {
  mptError = 0,
  mptEMF = 2,
  mptWMF = 3,
  mptPICT = 4,
  mptJPEG = 5,
  mptPNG = 6,
  mptDIB = 7,
};

// The picture type of a file name's extension; "Unknown picture type " + extension otherwise.
TMSOPictureType PictureTypeFromFileName(const std::string& fileName);

// One entry of the picture store: a BSE record with its BLIP. Metafiles are held inflated and
// deflated only while written.
class TMSOPicture {
 public:
  explicit TMSOPicture(TEscherGroup& group);

  TMSOPictureType PictureType() const { return FPictureType; }
  const std::vector<std::uint8_t>& Data() const { return FData; }
  std::int32_t RefCount() const { return FRefCount; }
  void SetRefCount(std::int32_t value) { FRefCount = value; }
  // References to the entry that are no shape's (the file counted more than its shapes show):
  // they stay in the count written.
  std::int32_t OtherUses() const { return FOtherUses; }
  void SetOtherUses(std::int32_t value) { FOtherUses = value; }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& value) { FFileName = value; }
  const std::string& DisplayName() const { return FDisplayName; }
  const platform::TMd4Digest& Uid() const { return FUid; }
  std::int32_t PictureId() const { return FPictureId; }
  void SetPictureId(std::int32_t value) { FPictureId = value; }
  bool IsMetafile() const { return FPictureType >= mptEMF && FPictureType <= mptPICT; }
  // Why the stored metafile read could not be inflated (empty when it could): such an entry
  // has no picture data and is written back as stored.
  const std::string& InflateError() const { return FInflateError; }

  // Refuses a name that another picture of the group has (case ignored), then loads the file.
  void SetName(const std::string& fileName);
  void LoadFromFile(const std::string& fileName);
  // A whole picture file: a WMF loses its placeable header, a BMP its file header.
  void LoadFromData(std::span<const std::uint8_t> bytes, const std::string& name,
                    TMSOPictureType type);
  // The picture as a file: a DIB gets its bitmap file header back.
  std::vector<std::uint8_t> SaveToData() const;
  void ComputeUid();
  // Reads one store entry; false when the entry is dropped (no references, or an error entry).
  bool Read(TMSOReader& reader);
  // The bytes this entry takes in the store; metafiles are compressed here for WriteTo.
  std::size_t PrepareWrite();
  void WriteTo(std::vector<std::uint8_t>& out);

 private:
  // Whether the picture record written holds a metafile (its kind as read, else the entry's).
  bool WritesMetafile() const;
  TEscherGroup& FGroup;
  TMSOPictureType FPictureType = mptError;
  std::vector<std::uint8_t> FData;
  std::vector<std::uint8_t> FCompressed;  // only between PrepareWrite and WriteTo
  std::int32_t FRefCount = 0;
  std::int32_t FOtherUses = 0;
  std::string FFileName;
  std::string FDisplayName;
  platform::TMd4Digest FUid{};
  std::int32_t FPictureId = 0;
  // A metafile's bounds and size as read, written back with it.
  std::int32_t FMetaBounds[4] = {0, 0, 100, 100};
  std::int32_t FMetaSize[2] = {0, 0};
  // The picture record as read, written back while its data stays: its type and instance (the
  // Mac picture a Windows entry holds, a JPEG of CMYK colours), its digests (a second one when
  // the instance says so) and its tag byte, a metafile's stored bytes with their size, method
  // and filter, the bytes the record holds after them (a Mac program's picture entry), and the
  // entry's Mac type, its tag and its two unused bytes.
  struct TReadBlip {
    std::uint16_t Fbt = 0;
    unsigned Instance = 0;
    platform::TMd4Digest Uid{};
    std::vector<std::uint8_t> SecondUid;
    std::uint8_t Tag = 0xFF;
    std::uint32_t InflatedSize = 0;
    std::vector<std::uint8_t> Saved;
    std::vector<std::uint8_t> AfterSaved;
    std::uint8_t Compression = 0;
    std::uint8_t Filter = 0xFE;
    std::uint8_t MacType = 0;
    std::uint16_t EntryTag = 0x00FF;
    std::uint8_t Unused[2] = {0x88, 0x02};
  };
  std::optional<TReadBlip> FRead;
  std::string FInflateError;
};

struct TDGGData {
  std::uint32_t Dgid = 0;
  std::uint32_t CspidCur = 0;
  TClusterDrawing* Drawing = nullptr;
  bool New = false;
};

struct TDGG {
  std::uint32_t SpidMax = 0;
  std::uint32_t CspSaved = 0;
  std::uint32_t CdgSaved = 0;
  std::vector<TDGGData> Entries;
};

class TEscherGroup {
 public:
  static constexpr std::uint32_t kClusterSize = 1024;

  TEscherGroup();
  ~TEscherGroup();
  TEscherGroup(const TEscherGroup&) = delete;
  TEscherGroup& operator=(const TEscherGroup&) = delete;

  const TDGG& Clusters() const { return FDGG; }
  TOPT& DefaultProperties() { return FDefaults; }
  const std::vector<std::uint32_t>& SplitMenuColors() const { return FSplitMenuColors; }
  const std::vector<std::uint32_t>& ColorMRU() const { return FColorMRU; }
  const TMSORecords& KeptRecords() const { return FKept; }
  std::uint32_t ClusterBase() const { return FClusterBase; }

  std::size_t PictureCount() const { return FPictures.size(); }
  TMSOPicture& GetMSOPicture(std::size_t index) { return *FPictures[index]; }
  const TMSOPicture& GetMSOPicture(std::size_t index) const { return *FPictures[index]; }
  TMSOPicture& AddPicture();
  // Takes back the picture added last (one that could not be loaded).
  void DeleteLastPicture() { FPictures.pop_back(); }
  void GetPictureIds(std::vector<std::int32_t>& ids) const;
  // After a read, with the uses the shapes make of each entry: what the file counted beyond
  // them is kept as the entries' other uses.
  void NoteReadUses(const std::vector<std::int32_t>& uses);
  // Before a write, with the uses the shapes make of each entry now: each entry counts them
  // and its other uses. Entries nothing uses any more leave the store: the result then lists
  // where each entry that stays stood (1-based, for RemapPictureIds), else it is empty. The
  // entries' picture ids become their places.
  std::vector<std::int32_t> SettleReferences(const std::vector<std::int32_t>& uses);

  // A new sheet drawing: its drawing id (one above the highest in use) and the first id of its
  // block of shape ids. The first drawing of an empty group gives the group its defaults.
  void NewDrawing(TClusterDrawing& drawing, std::uint32_t& dgid, std::uint32_t& firstShapeId);
  std::uint32_t NextCluster();
  void AttachDrawing(TClusterDrawing& drawing);
  void TouchDrawing(std::uint32_t dgid);
  void DeleteDrawing(std::uint32_t dgid);
  // As DeleteDrawing, silent when there is no such entry (a drawing going away).
  void ForgetDrawing(std::uint32_t dgid) noexcept;
  // Something to write: clusters, pictures or default properties.
  bool HasData() const;
  // Before a write: entry i of the cluster table holds the shape ids (i + 1) * 1024 to
  // (i + 1) * 1024 + 1023 of its drawing. A drawing whose shapes lie elsewhere (an entry before
  // it went with its sheet, or it was made after the file's clusters) is renumbered into the
  // clusters of its entries, and more entries are added when its shapes need them. drawingIds
  // are those of every drawing of the workbook: where two share one (one program gives every
  // drawing the same), nothing moves.
  void ArrangeClusters(std::vector<std::uint32_t> drawingIds);

  // The whole MSODRAWINGGROUP data, its continuations joined.
  void Read(std::span<const std::uint8_t> data);
  // What the last Read passed over in a damaged group, one line each.
  const std::vector<std::string>& ReadNotes() const { return FReadNotes; }
  // The group container, ready to be split into MSODRAWINGGROUP and CONTINUE records.
  std::vector<std::uint8_t> Write();
  void Clear();

 private:
  void ReadDgg(TMSOReader& reader, const TMSOHeader& header);
  void ReadPictureStore(TMSOReader& reader, std::uint32_t length);
  static void ReadColors(TMSOReader& reader, const TMSOHeader& header,
                         std::vector<std::uint32_t>& colors);
  void UpdateClusters();

  TDGG FDGG;
  TOPT FDefaults;
  std::vector<std::uint32_t> FSplitMenuColors;
  std::vector<std::uint32_t> FColorMRU;
  TMSORecords FKept;
  std::vector<std::string> FReadNotes;
  std::uint32_t FClusterBase = 0;
  std::vector<std::unique_ptr<TMSOPicture>> FPictures;
};

}  // namespace ssxls
