// The delimited text reader over a file of the input's bytes: as each of the five encodings,
// and behind each byte-order mark, with and without a header row, every row read to the end,
// and the same rows whatever the size of the reads.
#include "FuzzSupport.h"

#include "conversion/UFileReader.h"
#include "platform/EBrannoch.h"

#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string& TempFile() {
  static const std::string path = [] {
    std::string name = "/tmp/fuzz_text_file_reader_XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) fuzzing::Fail("cannot create a temporary file");
    close(fd);
    std::atexit([] { std::remove(TempFile().c_str()); });
    return name;
  }();
  return path;
}

void WriteFile(std::string_view mark, std::string_view bytes) {
  std::ofstream out(TempFile(), std::ios::binary | std::ios::trunc);
  out.write(mark.data(), static_cast<std::streamsize>(mark.size()));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) fuzzing::Fail("cannot write the temporary file");
}

// Every name and value read, or the message that refused the file.
std::vector<std::string> ReadAll(const std::string& encoding, bool header, std::size_t chunk) {
  conversion::TTxtFileReader reader;
  reader.SetFileName(TempFile());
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

// The file is read in pieces: where they end must not change what is read. Reads of the
// default size (a megabyte, set up afresh by every reader) would keep the harness at a few runs
// a second; pieces larger than any input read it whole as well.
constexpr std::size_t kWholeInput = 1 << 16;
void CheckReads(const std::string& encoding, bool header) {
  if (ReadAll(encoding, header, kWholeInput) != ReadAll(encoding, header, 3))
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
