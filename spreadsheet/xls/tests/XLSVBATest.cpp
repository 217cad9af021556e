// The VBA project's decoding: MS-OVBA decompression (the standard's worked examples, chunks
// stored uncompressed, damaged containers), the dir stream and the split of a module's text.
#include "spreadsheet/xls/BIFF_VBA5.h"

#include "platform/CompoundFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ssxls {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::HasSubstr;
using testing::ThrowsMessage;

Bytes Hex(std::string_view text) {
  Bytes bytes;
  for (std::size_t at = 0; at + 1 < text.size();) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    bytes.push_back(
        static_cast<std::uint8_t>(std::stoi(std::string(text.substr(at, 2)), nullptr, 16)));
    at += 2;
  }
  return bytes;
}

std::string Text(const Bytes& bytes) {
  return {bytes.begin(), bytes.end()};
}

TEST(XLSVBA, DecompressesTheStandardsExamples) {
  struct TCase {
    const char* text;
    const char* compressed;
  };
  const TCase cases[] = {
      // Literals only.
      {"abcdefghijklmnopqrstuv.",
       "01 19 B0 00 61 62 63 64 65 66 67 68 00 69 6A 6B 6C 6D 6E 6F 70 00 71 72 73 74 75 76 2E"},
      // Copy tokens whose offset and length split moves as the chunk grows.
      {"#aaabcdefaaaaghijaaaaaklaaamnopqaaaaaaaaaaaarstuvwxyzaaa",
       "01 2F B0 00 23 61 61 61 62 63 64 65 82 66 00 70 61 67 68 69 6A 01 38 08 61 6B 6C 00 30 "
       "6D 6E 6F 70 06 71 02 70 04 10 72 73 74 75 76 10 77 78 79 7A 00 3C"},
      // One literal, then a copy of offset 1 that overlaps the bytes it produces: with one
      // byte behind it the token has 12 length bits, 0x0045 + 3 = 72 bytes.
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
       "01 03 B0 02 61 45 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Text(DecompressVBA(Hex(c.compressed), 0)), c.text);
  }
  // Decoding starts at the offset given (a module stream's cache before it).
  Bytes shifted = {0xEE, 0xEE, 0xEE};
  const Bytes example = Hex(cases[2].compressed);
  shifted.insert(shifted.end(), example.begin(), example.end());
  EXPECT_EQ(Text(DecompressVBA(shifted, 3)), cases[2].text);
}

TEST(XLSVBA, ChunksStoredUncompressedAndWholeChunksComeBackWhole) {
  Bytes raw(4096);
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i * 31 + 7);
  // Container: signature, a raw chunk (header 0x3FFF: size 4098, flag clear), then a
  // compressed chunk of 8 literals.
  Bytes data = {0x01, 0xFF, 0x3F};
  data.insert(data.end(), raw.begin(), raw.end());
  const Bytes tail = Hex("08 B0 00 61 62 63 64 65 66 67 68");
  data.insert(data.end(), tail.begin(), tail.end());
  const Bytes out = DecompressVBA(data, 0);
  ASSERT_EQ(out.size(), 4104u);
  EXPECT_TRUE(std::equal(raw.begin(), raw.end(), out.begin()));
  EXPECT_EQ(Text(Bytes(out.begin() + 4096, out.end())), "abcdefgh");
}

TEST(XLSVBA, DamagedContainersAreRefusedWithoutReadingOutside) {
  struct TCase {
    const char* label;
    Bytes data;
    const char* message;
  };
  const TCase cases[] = {
      {"empty", {}, "starts past the end"},
      {"header cut off", {0x01, 0x19}, "chunk header at 1 is cut off"},
      {"raw chunk short", Hex("01 FF 3F 61 62 63"), "holds fewer than 4096 bytes"},
      {"token before chunk", Hex("01 03 B0 01 00 00"), "reaches before its chunk"},
      {"token cut off", Hex("01 03 B0 02 61 45"), "copy token at 5 is cut off"},
      // Offset 1 and the longest length, again and again: more than a chunk holds.
      {"chunk overflows", Hex("01 0F B0 FE 61 FF 0F FF 0F FF 0F FF 0F FF 0F FF 0F FF 0F"),
       "decompresses to more than 4096 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_THAT([&] { (void)DecompressVBA(c.data, 0); },
                ThrowsMessage<EVBADamaged>(HasSubstr(c.message)));
  }
  EXPECT_THAT([&] { (void)DecompressVBA(Hex("01 19 B0 00 61 62 63 64 65 66 67 68"), 0, 4); },
              ThrowsMessage<EVBADamaged>(HasSubstr("more than 4 bytes")));
}

Bytes Record(std::uint16_t id, const Bytes& data, std::uint32_t size) {
  Bytes out = {static_cast<std::uint8_t>(id),         static_cast<std::uint8_t>(id >> 8),
               static_cast<std::uint8_t>(size),       static_cast<std::uint8_t>(size >> 8),
               static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes Record(std::uint16_t id, const Bytes& data) {
  return Record(id, data, static_cast<std::uint32_t>(data.size()));
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Ascii(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(XLSVBA, ParsesTheDirStreamAndNamesItsModules) {
  const Bytes dir = Join({
      Record(0x0003, {0xE4, 0x04}),                             // code page 1252
      Record(0x0009, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, 4),  // 6 bytes behind a size of 4
      Record(0x000F, {0x02, 0x00}),                             // two modules
      Record(0x0013, {0xFF, 0xFF}),
      Record(0x0019, Ascii("Modul\xFC")),  // Windows-1252
      Record(0x001A, Ascii("Stream1")),
      Record(0x0032, {'S', 0, '1', 0}),
      Record(0x0031, {0x10, 0x00, 0x00, 0x00}),
      Record(0x0021, {}),
      Record(0x002B, {}),
      Record(0x0019, Ascii("Sheet")),
      Record(0x0047, {'B', 0, 'l', 0, 0x41, 0x30}),
      Record(0x0022, {}),
      Record(0x002B, {}),
      Record(0x0010, {}),
  });
  const TVBADir parsed = ParseVBADir(dir);
  EXPECT_EQ(parsed.CodePage, 1252);
  ASSERT_EQ(parsed.Project.Count(), 4u);
  EXPECT_EQ(parsed.Project.GetItems(1).Data.size(), 6u);
  ASSERT_EQ(parsed.Modules.size(), 2u);
  EXPECT_EQ(parsed.Modules[0]->Name, "Modul\xC3\xBC");
  EXPECT_EQ(parsed.Modules[0]->ModuleType, 0);
  EXPECT_EQ(parsed.Modules[0]->TextOffset, 16u);
  EXPECT_EQ(parsed.Modules[0]->Records.Count(), 6u);
  EXPECT_EQ(parsed.Modules[1]->Name, "Bl\xE3\x81\x81");  // the Unicode name wins
  EXPECT_EQ(parsed.Modules[1]->ModuleType, 1);

  struct TCase {
    const char* label;
    Bytes dir;
    const char* message;
  };
  const TCase damaged[] = {
      {"no terminator", Bytes(dir.begin(), dir.end() - 6), "runs past the end"},
      {"other record at the end", Join({Bytes(dir.begin(), dir.end() - 6), Record(0x0001, {})}),
       "EOF missing in VBA dir stream"},
      {"size past the end", Join({Record(0x0003, {0xE4, 0x04}), Record(0x0004, {}, 0xFFFFFFF0)}),
       "holds 4294967280 bytes, past the end"},
      {"fewer modules", Join({Record(0x000F, {0x01, 0x00}), Record(0x0010, {})}),
       "ends before its modules"},
  };
  for (const auto& c : damaged) {
    SCOPED_TRACE(c.label);
    EXPECT_THAT([&] { (void)ParseVBADir(c.dir); },
                ThrowsMessage<EVBADamaged>(HasSubstr(c.message)));
  }
}

TEST(XLSVBA, LeadingAttributeLinesAreSplitFromTheSource) {
  TVBAModuleSource module;
  SplitModuleText(
      "Attribute VB_Name = \"Module1\"\r\nATTRIBUTE  VB_Exposed = True \nAttributeOnly\r"
      "Sub A()\r\n  Attribute inside\r\nEnd Sub\r\nno line feed at the end",
      module);
  EXPECT_EQ(module.Attributes, (std::vector<std::string>{"VB_Name = \"Module1\"",
                                                         "VB_Exposed = True", "AttributeOnly"}));
  EXPECT_EQ(module.Source, (std::vector<std::string>{"Sub A()", "  Attribute inside", "End Sub"}));
  SplitModuleText("no line feed", module);
  EXPECT_TRUE(module.Attributes.empty());
  EXPECT_TRUE(module.Source.empty());
}

// A container of literal-only chunks (3,584 bytes each: 448 flag bytes of eight literals).
Bytes LiteralContainer(const Bytes& data) {
  Bytes out = {0x01};
  for (std::size_t start = 0; start < data.size(); start += 3584) {
    const std::size_t end = std::min(data.size(), start + 3584);
    Bytes body;
    for (std::size_t at = start; at < end; ++at) {
      if ((at - start) % 8 == 0) body.push_back(0x00);
      body.push_back(data[at]);
    }
    const std::uint16_t header = static_cast<std::uint16_t>(0xB000 | (body.size() + 2 - 3));
    out.push_back(static_cast<std::uint8_t>(header));
    out.push_back(static_cast<std::uint8_t>(header >> 8));
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

// A container of count chunks of 6 bytes, each 4,096 times the byte: a literal, then a copy of
// offset 1 and length 4,095.
Bytes RepeatContainer(std::uint8_t byte, std::size_t count) {
  Bytes out = {0x01};
  for (std::size_t chunk = 0; chunk < count; ++chunk)
    out.insert(out.end(), {0x03, 0xB0, 0x02, byte, 0xFC, 0x0F});
  return out;
}

// A project of modules that all name one stream, as a damaged dir stream may.
platform::TCompoundFile ProjectNamingOneStream(std::size_t modules, const Bytes& stream) {
  Bytes dir = Join(
      {Record(0x0003, {0xE4, 0x04}), Record(0x000F, {static_cast<std::uint8_t>(modules),
                                                     static_cast<std::uint8_t>(modules >> 8)})});
  for (std::size_t index = 0; index < modules; ++index)
    dir = Join({dir, Record(0x0019, Ascii("M" + std::to_string(index))),
                Record(0x001A, Ascii("Shared")), Record(0x0031, {0, 0, 0, 0}), Record(0x0021, {}),
                Record(0x002B, {})});
  dir = Join({dir, Record(0x0010, {})});
  platform::TCompoundFile file;
  platform::TCfbElement& vba = file.Root().CreateStorage("_VBA_PROJECT_CUR").CreateStorage("VBA");
  vba.CreateStream("dir", LiteralContainer(dir));
  vba.CreateStream("Shared", stream);
  return file;
}

TEST(XLSVBA, OneBudgetBoundsTheWholeProject) {
  // Each module decoded its stream anew: 64 modules naming one stream of 96 KB that inflates to
  // 64 MB of line feeds once took gigabytes. Past the project's budget it is kept undecoded.
  struct TCase {
    const char* label;
    std::size_t modules;
    Bytes stream;
    const char* error;  // empty: decoded
  };
  const TCase cases[] = {
      {"many modules, one stream", 64, RepeatContainer('\n', 16384),
       "VBA project decompresses to more than 16777216 bytes"},
      {"bytes past the budget only together", 5, RepeatContainer('a', 1000),
       "VBA project decompresses to more than 16777216 bytes"},
      {"within the budget", 4, RepeatContainer('a', 1000), ""},
      {"lines", 2, RepeatContainer('\n', 200), "VBA project holds more than 1048576 lines"},
      {"lines within the budget", 1, RepeatContainer('\n', 200), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    platform::TCompoundFile file = ProjectNamingOneStream(c.modules, c.stream);
    TXLSVBA project;
    ASSERT_EQ(project.Read(file.Root()), 1);
    EXPECT_TRUE(project.HasVBA());
    EXPECT_EQ(project.DecodeError(), c.error);
    EXPECT_EQ(project.ModuleCount(), *c.error ? 0u : c.modules);
  }
}

}  // namespace
}  // namespace ssxls
