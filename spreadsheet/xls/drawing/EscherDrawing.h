// The drawing of one xls sheet: the tree of shapes that its MSODRAWING records describe, each
// shape with its OBJ record and the records its companion keeps after the OBJ (the text of text
// boxes and notes, the records of an embedded chart). Read from the run of drawing records of a
// sheet stream and written back as such a run; NOTE records are matched to their note shapes.
#pragma once

#include "spreadsheet/xls/drawing/ChartRecords.h"
#include "spreadsheet/xls/drawing/EscherGroup.h"
#include "spreadsheet/xls/drawing/MSORecords.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ssxls {

constexpr std::uint16_t kRecIdDrawingOBJ = 0x005D;
constexpr std::uint16_t kRecIdDrawingIMDATA = 0x007F;
constexpr std::uint16_t kRecIdDrawingTXO = 0x01B6;
constexpr std::uint16_t kRecIdDrawingNOTE = 0x001C;

// One BIFF record of a drawing run, as read or to be written.
struct TDrawingRecord {
  std::uint16_t Id = 0;
  std::vector<std::uint8_t> Data;
};

class TDrawingRecordReader;
class TDrawingRecordWriter;

enum TShapeOutsideKind : std::uint8_t {
  sokOtherText = 0,
  sokLabel = 1,
  sokButton = 2,
  sokListBox = 3,
  sokCheckBox = 4,
  sokComboBox = 5,
  sokRadioButton = 6,
  sokGroupBox = 7,
  sokTextBox = 9,
  sokOfficeArt = 10,
  sokNote = 11,
  sokChart = 12,
  sokScrollBar = 13,
};

// What a shape keeps outside the Office Drawing records, after its OBJ.
class TShapeOutsideMso {
 public:
  explicit TShapeOutsideMso(TShapeOutsideKind kind) : FKind(kind) {}
  virtual ~TShapeOutsideMso() = default;
  TShapeOutsideMso(const TShapeOutsideMso&) = delete;
  TShapeOutsideMso& operator=(const TShapeOutsideMso&) = delete;

  TShapeOutsideKind Kind() const { return FKind; }
  // Text-bearing companions announce their TXO with a client text box record in the shape.
  virtual bool HasText() const { return false; }
  // The BIFF records after the OBJ (after the client text box for text-bearing ones).
  virtual void ReadRecords(TDrawingRecordReader& reader) = 0;
  virtual void WriteRecords(TDrawingRecordWriter& writer) const = 0;
  // Controls take the sub-records of their OBJ over and write the OBJ themselves. False: the
  // OBJ holds a sub-record the class does not know, and the shape keeps its OBJ as read.
  virtual bool ReadObjData(const std::vector<std::uint8_t>& obj) {
    static_cast<void>(obj);
    return false;
  }
  virtual bool OwnsObj() const { return false; }
  virtual std::vector<std::uint8_t> ObjRecord() const { return {}; }
  // The workbook's names from the 1-based index on moved by delta (MacroFollowsNames): the
  // macro of a control that owns its OBJ follows its name.
  virtual void NamesChanged(std::uint16_t index, int delta) {
    static_cast<void>(index);
    static_cast<void>(delta);
  }
  // The shape's records are read; textRead tells whether it had a client text box.
  virtual void ShapeRead(bool textRead) { static_cast<void>(textRead); }

 private:
  TShapeOutsideKind FKind;
};

// The records of an embedded chart (BOF to EOF) after its OBJ, as a record tree.
class TShapeOutsideMsoChart : public TShapeOutsideMso {
 public:
  TShapeOutsideMsoChart() : TShapeOutsideMso(sokChart) {}
  const TChartRecord& Root() const { return FRoot; }
  TChartRecord& Root() { return FRoot; }
  void ReadRecords(TDrawingRecordReader& reader) override;
  void WriteRecords(TDrawingRecordWriter& writer) const override;
  // The chart's records into another chart companion, as written and read again (fonts and the
  // drawing group those of the workbook): "Wrong type of shape in Assign" for any other.
  void Assign(TShapeOutsideMso& destination, sscore::TXc12Fonts* fonts, TEscherGroup* group) const;

 private:
  TChartRecord FRoot{TChartOwner::Companion};
};

// A shape's text: the TXO record and its text and formatting runs in CONTINUE records.
class TShapeOutsideMsoBaseText : public TShapeOutsideMso {
 public:
  static constexpr std::size_t kTxoFixedSize = 18;

  explicit TShapeOutsideMsoBaseText(TShapeOutsideKind kind);
  // The TXO, the text and its runs of another text companion.
  void AssignText(const TShapeOutsideMsoBaseText& source);
  bool HasText() const override { return true; }
  // Defaults of a new text shape: options 0x0212 and two empty runs.
  void InitText();
  const std::u16string& Text() const { return FText; }
  std::string TextUtf8() const;
  void SetText(const std::string& text);
  const std::vector<std::uint8_t>& Runs() const { return FRuns; }
  const std::vector<std::uint8_t>& TxoHeader() const { return FTxo; }
  void ReadRecords(TDrawingRecordReader& reader) override;
  void WriteRecords(TDrawingRecordWriter& writer) const override;

 private:
  std::vector<std::uint8_t> FTxo;  // the TXO data: 18 bytes and the formula after them
  std::u16string FText;
  std::vector<std::uint8_t> FRuns;  // 8 bytes a run
};

class TShapeOutsideMsoNote : public TShapeOutsideMsoBaseText {
 public:
  static constexpr std::uint16_t kShownBit = 0x0002;

  TShapeOutsideMsoNote() : TShapeOutsideMsoBaseText(sokNote) {}
  std::uint32_t Col = 0;
  std::uint32_t Row = 0;
  std::uint16_t Options = 0;
  std::string Author;
  bool Matched = false;  // a NOTE record was read for it
};

enum TShapeAnchorKind : std::uint8_t { sakNone, sakClient, sakChild };

class TShape {
 public:
  static constexpr std::uint32_t kFlagGroup = 0x1;
  static constexpr std::uint32_t kFlagChild = 0x2;
  static constexpr std::uint32_t kFlagPatriarch = 0x4;
  static constexpr std::uint32_t kFlagFlipH = 0x40;
  static constexpr std::uint32_t kFlagFlipV = 0x80;
  static constexpr std::int32_t kPictureFrame = 75;

  std::uint32_t Spid = 0;
  std::int32_t ShapeType = 0;
  std::uint32_t Flags = 0;
  TOPT Properties;
  TOPT TertiaryProperties;  // as read; the record is written back among Unrecognised
  TMSORecords Unrecognised;
  TShapeAnchorKind AnchorKind = sakNone;
  TMSOObjCLIENTANCHOR ClientAnchor;
  std::int32_t ChildRect[4] = {0, 0, 0, 0};
  std::int32_t GroupRect[4] = {0, 0, 0, 0};
  bool Visible = true;
  bool HasClientData = false;
  // The OBJ record's data as read (its sub-records, ftEnd included when there was one).
  std::vector<std::uint8_t> ObjData;
  std::int32_t ObjType = -1;  // the ftCmo object type, -1 without OBJ
  std::uint16_t ObjId = 0;
  std::unique_ptr<TShapeOutsideMso> Companion;
  std::vector<std::unique_ptr<TShape>> Children;  // a group's shapes
  // The shape stands in a group container (SPGRCONTAINER) with its children.
  bool GroupContainer = false;

  bool IsGroup() const { return GroupContainer; }
  bool FlippedH() const { return (Flags & kFlagFlipH) != 0; }
  bool FlippedV() const { return (Flags & kFlagFlipV) != 0; }
  void SetFlipped(bool horizontal, bool vertical);
  // The shape type, and the OBJ's object type where the shape type decides it (a rectangle is
  // object type 2, an ellipse 3, a line 1).
  void SetShapeType(std::int32_t type);
  // The properties a shape with a macro has (447 and 959), set or appended, and committed.
  void AddMacroProperties();
  // Puts the macro formula into the OBJ's ftMacro: replaces the one there, or adds one before
  // the ftEnd.
  void SetObjMacro(const std::vector<std::uint8_t>& formula);
  // The workbook's names from the 1-based index on moved by delta: the macro of this shape and
  // of its children follows its name, in the OBJ as read or in the control that owns its OBJ;
  // a macro whose name went is dropped.
  void NamesChanged(std::uint16_t index, int delta);
  TShapeOutsideMsoNote* Note() const;
  TShapeOutsideMsoBaseText* TextCompanion() const;
  // Makes destination a copy of this shape in the drawing it goes to: type, flags, properties
  // (with a new text id), the records kept, the OBJ, the anchor, a copy of the companion (notes
  // stay notes, other texts become text boxes, charts copy their records) and, for a group, its
  // rectangle and a copy of each child with a new shape id from that drawing. Raises "Can not
  // assign this interface" for a companion of another kind (a control), "ClientAnchor in
  // ShapeGroup" for a group holding a client-anchored shape and "Dont know how to Copy this
  // shape" for a child without an anchor.
  void Assign(TShape& destination, TEscherDrawing& drawing) const;
  // The OBJ id, in the field and in the OBJ's ftCmo as kept.
  void SetObjId(std::uint16_t id);
  // Bytes of the shape's Office Drawing records: a group's own container (with the group
  // container header) and, for GetSize, its children.
  std::size_t GetOwnSize() const;
  std::size_t GetSize() const;
};

class TEscherDrawing : public TClusterDrawing {
 public:
  explicit TEscherDrawing(TEscherGroup& group);
  // Leaves the group's cluster table when it has a drawing id.
  ~TEscherDrawing() override;
  TEscherDrawing(const TEscherDrawing&) = delete;
  TEscherDrawing& operator=(const TEscherDrawing&) = delete;

  std::uint32_t DrawingId() const override { return FDgid; }
  std::uint32_t TopLevelShapeCount() const override {
    return static_cast<std::uint32_t>(FRoot.Children.size());
  }
  std::uint32_t NextShapeId() const override { return FNextShapeId; }
  std::vector<std::uint32_t> ShapeIds() const override;
  // The shapes' ids, the ids that shapes' properties name (master shape, next shape of a text
  // chain) and the solver container's rules follow.
  void RenumberShapes(const std::vector<std::uint32_t>& ids,
                      const std::vector<std::uint32_t>& renumbered) override;

  const TShape& Root() const { return FRoot; }
  TShape& Root() { return FRoot; }
  std::size_t ShapeCount() const { return FRoot.Children.size(); }
  const TMSORecords& TrailingRecords() const { return FTrailing; }
  std::uint32_t HighestObjId() const { return FHighestObjId; }

  // The workbook fonts that the charts of the drawing refer to (none: chart fonts stay as read).
  void SetFonts(sscore::TXc12Fonts* fonts) { FFonts = fonts; }
  // Reads a drawing run whose first record is the sheet's first MSODRAWING. Returns how many
  // of the records belong to the drawing. Failures read "Error on reading shape #N\r" and the
  // reason.
  std::size_t Read(const std::vector<TDrawingRecord>& records);
  // The NOTE record's data: sets what it says on the note shape with its object id.
  void ReadNote(const std::uint8_t* data, std::size_t length);
  // The drawing as BIFF records: MSODRAWING (split into CONTINUE by the stream), OBJ, TXO,
  // CONTINUE and kept records, then the NOTE records.
  std::vector<TDrawingRecord> Write(const TChartFontMap& fonts = {}) const;

  // Before a shape is added: a new drawing gets its id and block of shape ids.
  void EnsureDrawing();
  std::uint32_t TakeShapeId() { return FNextShapeId++; }
  sscore::TXc12Fonts* Fonts() const { return FFonts; }
  TEscherGroup& Group() const { return FGroup; }
  std::uint32_t NextObjId() { return ++FHighestObjId; }
  void DeleteShape(std::uint32_t spid);
  void Clear();
  // After a read: picture references follow the store entries kept (their file positions).
  void RemapPictureIds(const std::vector<std::int32_t>& pictureIds);
  // Adds a use to the store entry (uses[picture index - 1]) that each of its shapes shows.
  // "Unassigned picture in file." for a picture shape whose entry the store does not have.
  void CountPictureUse(std::vector<std::int32_t>& uses) const;
  // The drawings of shapes inside the drawing's embedded charts (and inside theirs).
  void ChartDrawings(std::vector<TEscherDrawing*>& out) const;
  // After a read: a store entry without a name takes the picture name (property 261) of the
  // first picture shape showing it, so that a picture's name finds it again after the store's
  // entries, which are written without names, were read back.
  void NameStorePictures();

 private:
  TEscherGroup& FGroup;
  sscore::TXc12Fonts* FFonts = nullptr;
  TShape FRoot;
  std::uint32_t FDgid = 0;
  std::uint32_t FDgSpidCur = 0;  // the DG record's last shape id as read
  std::uint32_t FNextShapeId = 0;
  std::vector<std::uint32_t> FRegroupItems;
  TMSORecords FTrailing;
  std::uint32_t FHighestObjId = 0;
};

}  // namespace ssxls
