// The delimited text reader over a file of the input's bytes: as each of the five encodings,
// and behind each byte-order mark, with and without a header row, every row read to the end,
// and the same rows whatever the size of the reads.
#include "FuzzSupport.h"

#include "conversion/UFileReader.h"
#include "platform/EBrannoch.h"

#include <string>
#include <vector>

namespace {

// The input's bytes as a file (in memory: no disk under the reads).
const fuzzing::TMemoryFile& InputFile() {
  static const fuzzing::TMemoryFile file("fuzz_text_file_reader");
  return file;
}

void WriteFile(std::string_view mark, std::string_view bytes) {
  std::string content;
  content.reserve(mark.size() + bytes.size());
  content.append(mark).append(bytes);
  InputFile().Assign(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
}

// Every name and value read, or the message that refused the file.
std::vector<std::string> ReadAll(const std::string& encoding, bool header, std::size_t chunk) {
  conversion::TTxtFileReader reader;
  reader.SetFileName(InputFile().Path());
  reader.SetEncoding(encoding);
  reader.SetHasHeader(header);
  reader.SetAddFileNameColumn(!header);
  if (chunk > 0) reader.SetChunkBytes(chunk);
  std::vector<std::string> seen;
  try {
    reader.Open();
    for (int column = 0; column < reader.GetColumnCount(); ++column)
      seen.push_back(reader.GetFieldName(column));
    std::int64_t rows = 0;
    while (reader.HasNext()) {
      for (int column = 0; column < reader.GetColumnCount(); ++column)
        seen.push_back(reader.GetValue(column));
      reader.Next();
      if (++rows > (1 << 20)) fuzzing::Fail("the reader does not reach the end of the text");
    }
    reader.Close();
  } catch (const EBrannoch& error) {
    // refused with a message (a row with more values than columns)
    seen.push_back(std::string("error: ") + error.what());
  }
  return seen;
}

// The file is read in pieces: where they end must not change what is read. The reads the
// program makes (a few kilobytes first, then as much as was read so far, up to a megabyte)
// against pieces of 3 bytes, which cut every character and record somewhere.
void CheckReads(const std::string& encoding, bool header) {
  if (ReadAll(encoding, header, 0) != ReadAll(encoding, header, 3))
    fuzzing::Fail("the rows depend on the size of the reads");
}

constexpr const char* kEncodings[] = {"ANSI", "UTF-8", "UTF-8 + BOM", "Unicode",
                                      "Unicode Big Endian"};
constexpr std::string_view kMarks[] = {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzzing::AsText(data, size);
  WriteFile({}, bytes);
  bool header = true;
  for (const char* encoding : kEncodings) {
    CheckReads(encoding, header);
    header = !header;
  }
  for (std::string_view mark : kMarks) {
    WriteFile(mark, bytes);
    CheckReads("ANSI", header);
    header = !header;
  }
  return 0;
}
