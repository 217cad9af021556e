/*
 * Finds the VBA project in an xls compound file, keeps a copy of its storage and decodes its
 * records and sources for reading. Read makes the copy first and then runs Decode, which
 * decompresses the dir stream, parses it into project and module records, and uses each module's
 * stream name and text offset to find, decompress and split its source. An EVBADamaged thrown on
 * that path ends in Read as a stored message, so the copy is still there for Write, which uses
 * nothing else. The small byte helpers check no bounds; their callers must do so first.
 */
#include "spreadsheet/xls/BIFF_VBA5.h"

#include "platform/CompoundFile.h"
#include "platform/TextCodec.h"
#include "platform/Utf16.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace ssxls {

namespace {

constexpr const char* kVBAStorageName = "_VBA_PROJECT_CUR";
constexpr const char* kVBAName = "VBA";
constexpr const char* kDirName = "dir";
constexpr std::size_t kChunkSize = 4096;  // decompressed bytes of a whole chunk

// dir stream records (MS-OVBA 2.3.4.2).
constexpr std::uint16_t kPROJECTCODEPAGE = 0x0003;
constexpr std::uint16_t kPROJECTVERSION = 0x0009;
constexpr std::uint16_t kPROJECTMODULES = 0x000F;
constexpr std::uint16_t kTERMINATOR = 0x0010;
constexpr std::uint16_t kMODULENAME = 0x0019;
constexpr std::uint16_t kMODULESTREAMNAME = 0x001A;
constexpr std::uint16_t kMODULETYPEPROCEDURAL = 0x0021;
constexpr std::uint16_t kMODULETYPEDOCUMENT = 0x0022;
constexpr std::uint16_t kMODULETERMINATOR = 0x002B;
constexpr std::uint16_t kMODULEOFFSET = 0x0031;
constexpr std::uint16_t kSTREAMNAMEUNICODE = 0x0032;
constexpr std::uint16_t kMODULENAMEUNICODE = 0x0047;
// PROJECTVERSION's size field says 4 although 6 bytes follow it.
constexpr std::uint32_t kProjectVersionData = 6;

std::uint16_t Get16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Get32(const std::uint8_t* p) {
  // The top byte is widened before its shift, so a value of 0x80 or more does not land in the sign
  // bit of an int.
  return static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) |
         (static_cast<std::uint32_t>(p[3]) << 24);
}

std::u16string Utf16Of(const std::vector<std::uint8_t>& bytes) {
  // An odd last byte is dropped: 5 bytes give 2 units.
  std::u16string text(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(Get16(&bytes[2 * i]));
  return text;
}

std::string_view AsText(const std::vector<std::uint8_t>& bytes) {
  // The view borrows the vector's bytes, so it must not outlive the vector or a change to it.
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Reads id, size and data at pos; throws when they run past the stream.
TVBARecord NextRecord(std::span<const std::uint8_t> dir, std::size_t& pos) {
  // The subtraction cannot wrap, because pos moves on only after a check that the bytes are there.
  // A header is 6 bytes: two of id and four of size.
  if (dir.size() - pos < 6)
    throw EVBADamaged("VBA dir stream: record header at " + std::to_string(pos) +
                      " runs past the end");
  TVBARecord record;
  record.Id = Get16(&dir[pos]);
  std::uint32_t size = Get32(&dir[pos + 2]);
  // Taking the stated size would start the next record header 2 bytes too early and misread all
  // that follows.
  if (record.Id == kPROJECTVERSION) size = kProjectVersionData;
  pos += 6;
  // Compared with what is left instead of adding size to pos, so that a huge size cannot overflow
  // the sum.
  if (size > dir.size() - pos)
    throw EVBADamaged("VBA dir stream: record " + std::to_string(record.Id) + " at " +
                      std::to_string(pos - 6) + " holds " + std::to_string(size) +
                      " bytes, past the end");
  record.Data.assign(dir.begin() + static_cast<std::ptrdiff_t>(pos),
                     dir.begin() + static_cast<std::ptrdiff_t>(pos + size));
  pos += size;
  return record;
}

// The smallest n >= 4 with 2^n >= bytes already produced in the chunk (MS-OVBA 2.4.1.3.19.1).
unsigned CopyTokenBits(std::size_t produced) {
  // A chunk with 16 bytes produced gives 4 bits, 17 gives 5 and a full 4096 gives 12, so a token
  // has 4 to 12 bits for the distance and the rest for the length.
  unsigned bits = 4;
  while ((std::size_t{1} << bits) < produced) ++bits;
  return bits;
}

}  // namespace

std::vector<std::uint8_t> DecompressVBA(std::span<const std::uint8_t> data, std::size_t offset,
                                        std::size_t maxOutput) {
  if (offset >= data.size())
    throw EVBADamaged("Compressed VBA container at " + std::to_string(offset) +
                      " starts past the end of its " + std::to_string(data.size()) + " bytes");
  // The output of all chunks goes into this one vector, and outStart marks where the current chunk
  // begins. The bound is tested only after each chunk, so the vector may already be past maxOutput
  // when the exception is thrown.
  std::vector<std::uint8_t> out;
  std::size_t pos = offset + 1;  // the signature byte is not tested
  while (pos < data.size()) {
    const std::size_t chunkStart = pos;
    if (data.size() - pos < 2)
      throw EVBADamaged("Compressed VBA chunk header at " + std::to_string(pos) + " is cut off");
    const std::uint16_t header = Get16(&data[pos]);
    pos += 2;
    // The low 12 bits hold the size of the chunk, header included, less 3: a field of 3 means 6
    // bytes, 4 of them after the header. The minimum lets a last chunk that is cut short decode as
    // far as its bytes go.
    const std::size_t chunkEnd = std::min(data.size(), chunkStart + (header & 0x0FFF) + 3);
    const std::size_t outStart = out.size();
    // With the top bit clear the chunk is 4096 raw bytes. The size field cannot describe more than
    // that after the header, so pos then equals chunkEnd and the token loop below has nothing to
    // do.
    if ((header & 0x8000) == 0) {
      if (chunkEnd - pos < kChunkSize)
        throw EVBADamaged("Uncompressed VBA chunk at " + std::to_string(chunkStart) +
                          " holds fewer than 4096 bytes");
      out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(pos),
                 data.begin() + static_cast<std::ptrdiff_t>(pos + kChunkSize));
      pos += kChunkSize;
    }
    while (pos < chunkEnd) {
      // One flag byte governs up to eight items, lowest bit first: a clear bit is a literal byte,
      // a set bit a two-byte copy token. The last group may be shorter, so the inner loop also
      // watches chunkEnd.
      const std::uint8_t flags = data[pos++];
      for (unsigned bit = 0; bit < 8 && pos < chunkEnd; ++bit) {
        if ((flags & (1u << bit)) == 0) {
          out.push_back(data[pos++]);
        } else {
          if (chunkEnd - pos < 2)
            throw EVBADamaged("Compressed VBA copy token at " + std::to_string(pos) +
                              " is cut off");
          const std::uint16_t token = Get16(&data[pos]);
          pos += 2;
          const std::size_t produced = out.size() - outStart;
          // The split between distance and length moves as the chunk fills. With 20 bytes produced
          // there are 5 distance bits, so token 0x1802 has length 2 + 3 = 5 and distance 3 + 1 =
          // 4.
          const unsigned bits = CopyTokenBits(produced);
          const std::size_t length = (token & (0xFFFFu >> bits)) + 3u;
          const std::size_t distance = (static_cast<std::size_t>(token) >> (16 - bits)) + 1;
          // Keeps the copy below from indexing before the chunk. A copy token as the first item
          // always fails here, as the distance is at least 1 and nothing has been produced.
          if (distance > produced)
            throw EVBADamaged("Compressed VBA copy token at " + std::to_string(pos - 2) +
                              " reaches before its chunk");
          // Copied byte by byte because the source may run into the bytes being written: with
          // distance 4 and length 5, the fifth byte is the first one just copied.
          for (std::size_t i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
        }
        // Tested after each item, which also keeps the count given to CopyTokenBits at 4096 or
        // less.
        if (out.size() - outStart > kChunkSize)
          throw EVBADamaged("Compressed VBA chunk at " + std::to_string(chunkStart) +
                            " decompresses to more than 4096 bytes");
      }
    }
    if (out.size() > maxOutput)
      throw EVBATooLarge("Compressed VBA container decompresses to more than " +
                         std::to_string(maxOutput) + " bytes");
  }
  return out;
}

const TVBARecord* TRecordStorageVBA::Find(std::uint16_t id) const {
  // The first record with the id wins. The pointer goes into FItems, so a later Add or Clear can
  // leave it dangling.
  for (const TVBARecord& record : FItems)
    if (record.Id == id) return &record;
  return nullptr;
}

TVBADir ParseVBADir(std::span<const std::uint8_t> dir) {
  TVBADir parsed;
  std::size_t pos = 0;
  // Two passes share pos: project records up to the first MODULENAME, then exactly this many
  // modules. The count and the code page must therefore come before the first module; with a count
  // of 0, a MODULENAME fails the terminator test at the end.
  std::size_t moduleCount = 0;
  for (;;) {
    const std::size_t start = pos;
    TVBARecord record = NextRecord(dir, pos);
    if (record.Id == kTERMINATOR) {
      if (moduleCount != 0) throw EVBADamaged("VBA dir stream ends before its modules");
      return parsed;
    }
    if (record.Id == kMODULENAME) {
      pos = start;  // the first module's first record
      break;
    }
    if (record.Id == kPROJECTMODULES && record.Data.size() >= 2)
      moduleCount = Get16(record.Data.data());
    if (record.Id == kPROJECTCODEPAGE && record.Data.size() >= 2)
      parsed.CodePage = Get16(record.Data.data());
    parsed.Project.Add(record.Id, std::move(record.Data));
  }
  for (std::size_t index = 0; index < moduleCount; ++index) {
    auto module = std::make_unique<TVBAModuleSource>();
    for (;;) {
      TVBARecord record = NextRecord(dir, pos);
      const std::uint16_t id = record.Id;
      // The Unicode name replaces the 8-bit one, and an 8-bit name that comes after it is ignored
      // because Name is already filled.
      if (id == kMODULENAME && module->Name.empty())
        module->Name = platform::CodePageToUtf8(parsed.CodePage, AsText(record.Data));
      else if (id == kMODULENAMEUNICODE)
        module->Name = platform::Utf16ToUtf8(Utf16Of(record.Data));
      else if (id == kMODULETYPEPROCEDURAL)
        module->ModuleType = 0;
      else if (id == kMODULETYPEDOCUMENT)
        module->ModuleType = 1;
      else if (id == kMODULEOFFSET) {
        if (record.Data.size() != 4) throw EVBADamaged("VBA dir stream: MODULEOFFSET size");
        module->TextOffset = Get32(record.Data.data());
      }
      // The data is moved out last, since the branches above still read it.
      module->Records.Add(id, std::move(record.Data));
      if (id == kMODULETERMINATOR) break;
    }
    parsed.Modules.push_back(std::move(module));
  }
  if (NextRecord(dir, pos).Id != kTERMINATOR) throw EVBADamaged("EOF missing in VBA dir stream");
  return parsed;
}

void SplitModuleText(std::string_view text, TVBAModuleSource& module, std::size_t maxLines) {
  module.Attributes.clear();
  module.Source.clear();
  // Whatever follows the last line feed is dropped, and a text without one gives no lines.
  const std::size_t lastFeed = text.rfind('\n');
  text = lastFeed == std::string_view::npos ? std::string_view() : text.substr(0, lastFeed + 1);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\r' && text[at] != '\n') continue;
    // Tested before a line is added, so exactly maxLines lines pass and the next one throws.
    if (lines.size() == maxLines)
      throw EVBATooLarge("VBA module \"" + module.Name + "\" holds more than " +
                         std::to_string(maxLines) + " lines");
    lines.emplace_back(text.substr(start, at - start));
    // A CR LF pair ends one line, not two; a lone CR or a lone LF also ends one.
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
    start = at + 1;
  }
  std::size_t first = 0;
  const auto isAttribute = [](std::string_view line) {
    constexpr std::string_view kWord = "attribute";
    if (line.size() < kWord.size()) return false;
    // The cast matters because tolower is undefined for negative values, which bytes above 0x7F
    // can be.
    for (std::size_t i = 0; i < kWord.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(line[i])) != kWord[i]) return false;
    return true;
  };
  // Stops at the first other line, so an attribute line further down stays in Source.
  for (; first < lines.size() && isAttribute(lines[first]); ++first) {
    const std::string& line = lines[first];
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) {
      module.Attributes.push_back(line);
      continue;
    }
    // A line such as Attribute VB_Name = "Sheet1" is kept as VB_Name = "Sheet1"; one with only
    // blanks after the first word gives an empty entry, so the entries still match the lines one
    // to one.
    const std::size_t from = line.find_first_not_of(" \t", blank);
    const std::size_t to = line.find_last_not_of(" \t");
    module.Attributes.push_back(from == std::string::npos ? std::string()
                                                          : line.substr(from, to - from + 1));
  }
  module.Source.assign(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end());
}

// Defined here because the header only declares TCompoundFile, and the unique_ptr needs the whole
// type to destroy it.
TXLSVBA::TXLSVBA() = default;
TXLSVBA::~TXLSVBA() = default;

void TXLSVBA::Clear() {
  FModules.clear();
  FProject.Clear();
  FStorage.reset();
  FDecodeError.clear();
}

int TXLSVBA::Read(const platform::TCfbElement& root) {
  const platform::TCfbElement* project = root.Find(std::string_view(kVBAStorageName));
  if (project == nullptr || !project->IsStorage()) return 0;
  const platform::TCfbElement* vba = project->Find(std::string_view(kVBAName));
  if (vba == nullptr || !vba->IsStorage()) return 0;
  const platform::TCfbElement* dir = vba->Find(std::string_view(kDirName));
  if (dir == nullptr || !dir->IsStream()) return 0;
  // Reached only when storage, VBA folder and dir stream are all there; the returns of 0 above
  // leave a project held earlier as it was.
  Clear();
  FStorage = std::make_unique<platform::TCompoundFile>();
  project->CopyTo(FStorage->Root());
  try {
    Decode(*vba);
  } catch (const EVBADamaged& error) {
    // Kept and written back as it is; only what it holds is not shown.
    FModules.clear();
    FProject.Clear();
    FDecodeError = error.what();
  }
  return 1;
}

// Each module's source is looked up by its MODULESTREAMNAME (the Unicode form when there is
// one); a module whose stream is missing is listed without source. All of it together stays
// within one TVBADecodeBudget.
void TXLSVBA::Decode(const platform::TCfbElement& vba) {
  TVBADecodeBudget budget;
  const auto decompress = [&](std::span<const std::uint8_t> data, std::size_t offset) {
    std::vector<std::uint8_t> out;
    try {
      // Passing what is left as the bound makes all streams draw on one total. The message is
      // replaced below because the inner one would name the remainder instead of the whole budget.
      out = DecompressVBA(data, offset, budget.Bytes);
    } catch (const EVBATooLarge&) {
      throw EVBADamaged("VBA project decompresses to more than " +
                        std::to_string(TVBADecodeBudget::kBytes) + " bytes");
    }
    budget.Bytes -= std::min(out.size(), budget.Bytes);
    return out;
  };
  // The result of Find is used without a null test, as Read has already made sure that the dir
  // stream exists.
  TVBADir parsed = ParseVBADir(decompress(vba.Find(std::string_view(kDirName))->Bytes(), 0));
  for (auto& module : parsed.Modules) {
    const TVBARecord* unicodeName = module->Records.Find(kSTREAMNAMEUNICODE);
    const TVBARecord* streamName = module->Records.Find(kMODULESTREAMNAME);
    const platform::TCfbElement* stream = nullptr;
    if (unicodeName != nullptr)
      stream = vba.Find(std::u16string_view(Utf16Of(unicodeName->Data)));
    else if (streamName != nullptr)
      stream = vba.Find(
          std::string_view(platform::CodePageToUtf8(parsed.CodePage, AsText(streamName->Data))));
    if (stream == nullptr || !stream->IsStream()) continue;
    const std::vector<std::uint8_t> text = decompress(stream->Bytes(), module->TextOffset);
    try {
      SplitModuleText(platform::CodePageToUtf8(parsed.CodePage, AsText(text)), *module,
                      budget.Lines);
    } catch (const EVBATooLarge&) {
      throw EVBADamaged("VBA project holds more than " + std::to_string(TVBADecodeBudget::kLines) +
                        " lines");
    }
    // Cannot wrap: each line went into exactly one of the two lists, and SplitModuleText allowed
    // no more than budget.Lines of them.
    budget.Lines -= module->Attributes.size() + module->Source.size();
    module->HasSource = true;
  }
  // The members are set only once everything has been decoded, so an exception on the way leaves
  // no half-filled project.
  FProject = std::move(parsed.Project);
  FModules = std::move(parsed.Modules);
}

void TXLSVBA::Write(platform::TCfbElement& destination) const {
  // Without a kept project the destination is left as it is.
  if (FStorage) FStorage->Root().CopyTo(destination);
}

}  // namespace ssxls
