// The VBA project's decoding: any bytes as a compressed container (decompressed, then parsed
// as a dir stream), as a dir stream as it is, and as the dir stream and a module stream of a
// project storage read by the xls document's VBA store, which must keep the storage and write
// it back unchanged whatever it holds. Damage must end in EVBADamaged, never in a crash, a
// hang or memory out of proportion to the input.
#include "FuzzSupport.h"

#include "platform/CompoundFile.h"
#include "spreadsheet/xls/BIFF_VBA5.h"

#include <span>

namespace {

void ParseQuietly(std::span<const std::uint8_t> dir) {
  try {
    (void)ssxls::ParseVBADir(dir);
  } catch (const ssxls::EVBADamaged&) {
    // A damaged dir stream: the project would be kept undecoded.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  constexpr std::size_t kLimit = 1u << 20;
  try {
    const std::vector<std::uint8_t> out = ssxls::DecompressVBA(input, 0, kLimit);
    // A chunk header of 2 bytes at least for each 4,096 bytes out, and the limit.
    if (out.size() > kLimit + 4096 || out.size() > (size / 2 + 1) * 4096)
      fuzzing::Fail("decompressed more than its chunks hold");
    ParseQuietly(out);
  } catch (const ssxls::EVBADamaged&) {
  }
  ParseQuietly(input);

  platform::TCompoundFile file;
  platform::TCfbElement& vba = file.Root().CreateStorage("_VBA_PROJECT_CUR").CreateStorage("VBA");
  vba.CreateStream("dir", std::vector<std::uint8_t>(input.begin(), input.end()));
  vba.CreateStream("Module1", std::vector<std::uint8_t>(input.begin(), input.end()));
  ssxls::TXLSVBA project;
  if (project.Read(file.Root()) != 1 || !project.HasVBA()) fuzzing::Fail("project not kept");
  platform::TCompoundFile written;
  project.Write(written.Root().CreateStorage("_VBA_PROJECT_CUR"));
  const platform::TCfbElement* dir = written.Root().FindPath("_VBA_PROJECT_CUR/VBA/dir");
  if (dir == nullptr || dir->Bytes() != vba.Find(std::string_view("dir"))->Bytes())
    fuzzing::Fail("dir stream not written back unchanged");
  return 0;
}
