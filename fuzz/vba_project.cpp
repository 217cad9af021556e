// The VBA project's decoding: any bytes as a compressed container (decompressed, then parsed
// as a dir stream), as a dir stream as it is, and as the dir stream and a module stream of a
// project storage read by the xls document's VBA store, which must keep the storage and write
// it back unchanged whatever it holds. Bytes that form a compound file are a whole project (or
// a workbook file holding one): its "_VBA_PROJECT_CUR" is read with every module, so that many
// modules naming one stream are met too. Damage must end in EVBADamaged, never in a crash, a
// hang or memory out of proportion to the input, and a project decodes within its budget.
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

// Reads the project of root, checks its budget and that it is written back as it was.
void ReadProject(const platform::TCfbElement& root) {
  ssxls::TXLSVBA project;
  const platform::TCfbElement* kept = root.Find(std::string_view("_VBA_PROJECT_CUR"));
  if (project.Read(root) != 1) return;
  if (!project.HasVBA()) fuzzing::Fail("project not kept");
  std::size_t lines = 0;
  for (std::size_t index = 0; index < project.ModuleCount(); ++index)
    lines += project.GetModules(index).Attributes.size() + project.GetModules(index).Source.size();
  if (lines > ssxls::TVBADecodeBudget::kLines) fuzzing::Fail("project decoded past its budget");
  platform::TCompoundFile written;
  project.Write(written.Root().CreateStorage("_VBA_PROJECT_CUR"));
  const platform::TCfbElement* dir = written.Root().FindPath("_VBA_PROJECT_CUR/VBA/dir");
  const platform::TCfbElement* read = kept->FindPath("VBA/dir");
  if (dir == nullptr || read == nullptr || dir->Bytes() != read->Bytes())
    fuzzing::Fail("dir stream not written back unchanged");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  if (platform::TCompoundFile::IsCompoundFile(input)) {
    try {
      const platform::TCompoundFile file = platform::TCompoundFile::Open(input);
      ReadProject(file.Root());
    } catch (const platform::ECompoundFile&) {
      // not a compound file after all
    }
    return 0;
  }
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
  ReadProject(file.Root());
  return 0;
}
