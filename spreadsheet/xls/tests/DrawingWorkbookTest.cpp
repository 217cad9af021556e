// Drawings through the whole xls read and write: the picture store loses its unused entries and
// the shapes follow; a drawing record longer than a BIFF record goes on in CONTINUE records.
#include "spreadsheet/xls/BIFF5.h"
#include "spreadsheet/xls/tests/WorkbookFile.h"

#include "spreadsheet/core/api/Tessaroon5.h"
#include "spreadsheet/core/model/Xc12Manager5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"
#include "spreadsheet/xls/drawing/EscherDrawing.h"
#include "spreadsheet/xls/drawing/EscherGroup.h"
#include "spreadsheet/xls/tests/DrawingBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ssxls {
namespace {

using drawingbytes::Bytes;
using drawingbytes::Cat;
using drawingbytes::Longs;
using drawingbytes::Rec;

// Frames data as a BIFF record: id, length, then the bytes. The length has 16 bits, and nothing is
// split here, so a caller with long data has to cut it into CONTINUE records itself.
Bytes Biff(std::uint16_t id, const Bytes& data) {
  Bytes out;
  PutMSOWord(out, id);
  PutMSOWord(out, static_cast<std::uint16_t>(data.size()));
  return Cat({out, data});
}

// Builds a store entry with its picture inside. The fixed part comes to 36 bytes: 2 for the types,
// 16 for an identifier left zero, 2 for the tag, 12 for size, reference count and offset, and 4
// more. The size covers the whole blip with its header.
Bytes PngEntry(std::uint32_t refs, const Bytes& data) {
  const Bytes blip = Rec(0, 0x6E0, 0xF01E, Cat({Bytes(16, 7), {0xFF}, data}));
  Bytes bse = {6, 6};
  bse.resize(18, 0);
  PutMSOWord(bse, 0xFF);
  PutMSOBytes(bse, Longs({static_cast<std::uint32_t>(blip.size()), refs, 0}));
  bse.resize(bse.size() + 4, 0);  // usage, cbName, two unused bytes
  return Rec(2, 6, kFbtBSE, Cat({bse, blip}));
}

// One worksheet whose drawing holds a picture of the second store entry; the first entry is
// not used by anything. The picture's name property is longer than a record.
Bytes Workbook(const std::string& longName) {
  const Bytes group = Rec(
      0xF, 0, kFbtDggContainer,
      Cat({Rec(0, 0, kFbtDgg, Longs({1026, 2, 2, 1, 1, 2})),
           Rec(0xF, 2, kFbtBStoreContainer, Cat({PngEntry(0, {1, 1}), PngEntry(1, {2, 2, 2})}))}));
  Bytes name;
  for (const char c : longName) PutMSOWord(name, static_cast<std::uint8_t>(c));
  // The closing zero is part of the property, so 4,200 letters give 4,201 words, or 8,402 bytes.
  PutMSOWord(name, 0);
  Bytes opt;
  // Low byte first, the ids are 0x4104 and 0x8380. Without the flag bits these are 260, the
  // picture, whose value 2 counts store entries from 1, and 896, the name. The name is complex:
  // its value is a byte length, and the text follows after both entries.
  PutMSOBytes(opt, Cat({{0x04, 0x41},
                        Longs({2}),
                        {0x80, 0x83},
                        Longs({static_cast<std::uint32_t>(name.size())}),
                        name}));
  const Bytes picture =
      Rec(0xF, 0, kFbtSpContainer,
          Cat({Rec(2, 75, kFbtSp, Longs({1025, 0xA00})), Rec(3, 2, kFbtOPT, opt),
               Rec(0, 0, kFbtClientAnchor, Bytes(18, 0)), Rec(0, 0, kFbtClientData, {})}));
  // The group shape that stands for the drawing itself. It takes id 1024 and has to come first in
  // the container, ahead of the picture with id 1025.
  const Bytes root =
      Rec(0xF, 0, kFbtSpContainer,
          Cat({Rec(1, 0, kFbtSpgr, Bytes(16, 0)), Rec(2, 0, kFbtSp, Longs({1024, 5}))}));
  const Bytes drawing = Rec(0xF, 0, kFbtDgContainer,
                            Cat({Rec(0, 1, kFbtDg, Longs({2, 1025})),
                                 Rec(0xF, 0, kFbtSpgrContainer, Cat({root, picture}))}));
  // The common object data declares 18 bytes: the six shown, with object type 8 and id 1, and
  // twelve zeros. The four zeros after them are the end marker.
  const Bytes obj = Cat({{0x15, 0, 18, 0, 8, 0, 1, 0, 0x11, 0x60}, Bytes(12, 0), {0, 0, 0, 0}});
  // The drawing's first record stops after the name's first 8,000 bytes; a CONTINUE holds the rest.
  const std::size_t cut = 8000;
  // The cut is counted from the start of the drawing, headers included, and falls inside the name,
  // so the reader has to join both records to get the text back.
  Bytes sheetDrawing = Biff(kRecIdMSODRAWING, Bytes(drawing.begin(), drawing.begin() + cut));
  sheetDrawing =
      Cat({sheetDrawing, Biff(kRecIdCONTINUE, Bytes(drawing.begin() + cut, drawing.end())),
           Biff(0x005D, obj)});
  const Bytes bof = {0x00, 0x06, 0x05, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0};
  Bytes sheetBof = bof;
  // The type word turns from 5, the workbook globals, to 0x10, a worksheet.
  sheetBof[2] = 0x10;
  Bytes groupRecord = Biff(kRecIdMSODRAWINGGROUP, group);
  const Bytes boundSheet = {0, 0, 0, 0, 0, 0, 4, 0, 'D', 'a', 't', 'a'};
  Bytes stream = Cat({Biff(0x0809, bof), groupRecord, Biff(0x0085, boundSheet), Biff(kRecIdEOF, {}),
                      Biff(0x0809, sheetBof), sheetDrawing, Biff(kRecIdEOF, {})});
  return testfiles::WorkbookFile(std::move(stream));
}

void Load(TBIFF5& document, const Bytes& bytes) {
  ssruntime::TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), bytes.size());
  stream.SetPosition(0);
  document.LoadFromStream(&stream);
}

// The checks are EXPECT because the ASSERT macros return without a value and so cannot be used in
// a function that returns one. The shape belongs to the document and must not be used after it.
const TShape& OnlyShape(TBIFF5& document) {
  const auto& drawing = document.Sheets().GetSheet(0).Drawing;
  EXPECT_TRUE(drawing);
  EXPECT_EQ(drawing->ShapeCount(), 1u);
  return *drawing->Root().Children.at(0);
}

TEST(XlsDrawingWorkbook, UnusedPicturesGoAndLongRecordsAreContinued) {
  const std::string longName(4200, 'n');  // 8,402 bytes of UTF-16
  sscore::TTessaroon5 component;
  TBIFF5 document(component.GetManager());
  Load(document, Workbook(longName));
  // Entry 1 has no references and is dropped on loading, so the used one moves from place 2 to 1
  // and the shape's index has to move with it.
  ASSERT_EQ(document.DrawingGroup().PictureCount(), 1u);
  EXPECT_EQ(document.DrawingGroup().GetMSOPicture(0).Data(), Bytes({2, 2, 2}));
  EXPECT_EQ(OnlyShape(document).Properties.FindPictureIndex(), 1) << "renumbered";
  EXPECT_EQ(OnlyShape(document).Properties.GetString(896), longName);

  ssruntime::TMemoryStream out;
  document.SaveToStream(&out);
  out.SetPosition(0);
  TXLSStream stream(nullptr);
  stream.SetSourceStream(&out);
  ASSERT_EQ(stream.OpenRead(""), ssruntime::xvExcel97);
  std::vector<std::pair<std::uint16_t, std::size_t>> drawingRecords;
  TBIFFHeader header;
  Bytes data;
  std::uint16_t last = 0;
  // A complete header is 4 bytes, so any other count ends the loop. The data has to be read even
  // where it is not looked at, since that brings the stream to the next header.
  while (stream.ReadHeader(header) == 4) {
    data.resize(header.Length);
    ASSERT_EQ(stream.Read(data.data(), data.size()), data.size());
    if (header.RecID == kRecIdMSODRAWING ||
        (header.RecID == kRecIdCONTINUE && last == kRecIdMSODRAWING))
      drawingRecords.emplace_back(header.RecID, header.Length);
    // CONTINUE does not replace the remembered id, so several in a row would still count as part
    // of the drawing, while those after other records are left out.
    if (header.RecID != kRecIdCONTINUE) last = header.RecID;
  }
  stream.Close();
  ASSERT_EQ(drawingRecords.size(), 2u);
  // 8,224 bytes is the most a BIFF8 record may hold: the writer fills the first record completely
  // and does not keep the cut at 8,000 from the input.
  EXPECT_EQ(drawingRecords[0], std::make_pair(kRecIdMSODRAWING, std::size_t{8224}));
  EXPECT_EQ(drawingRecords[1].first, kRecIdCONTINUE);

  // The scan above has used up the stream, so it is rewound before the second load.
  out.SetPosition(0);
  sscore::TTessaroon5 otherComponent;
  TBIFF5 again(otherComponent.GetManager());
  again.LoadFromStream(&out);
  EXPECT_EQ(again.DrawingGroup().PictureCount(), 1u);
  EXPECT_EQ(again.DrawingGroup().GetMSOPicture(0).RefCount(), 1);
  EXPECT_EQ(OnlyShape(again).Properties.FindPictureIndex(), 1);
  EXPECT_EQ(OnlyShape(again).Properties.GetString(896), longName);
}

}  // namespace
}  // namespace ssxls
