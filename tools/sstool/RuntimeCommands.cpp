// sstool commands over the spreadsheet runtime: checksums, cell references, RK numbers, error
// texts and the zip archive. Engine errors print their message on stderr and exit 2.
#include "spreadsheet/runtime/BIFF_Utils5.h"
#include "spreadsheet/runtime/XLSUtils5.h"
#include "spreadsheet/runtime/XLSZip5.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "tools/common/ToolCommands.h"
#include "tools/sstool/EngineCall.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>

namespace {

using namespace ssruntime;

using sstool::EngineCall;

// The whole text must be one number: from_chars takes no leading space or plus sign, and empty
// text, trailing characters ("12a") or a value too large for T all end as a usage error. A minus
// sign is accepted only for signed T.
template <typename T>
T ParseNumber(const std::string& text, int base = 10) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size())
    throw tools::EUsage{"not a number: " + text};
  return value;
}

// Eight digits and the terminating null fill the buffer exactly; 255 gives "000000FF".
std::string Hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

int Crc32(const std::vector<std::string>& args) {
  tools::RequireArgs(args, 1, 1);
  return EngineCall([&] {
    TMemoryStream data;
    data.LoadFromFile(args[0]);
    std::cout << Hex8(CalcCRC32(data.Memory(), static_cast<std::size_t>(data.Size()))) << "\n";
    return 0;
  });
}

// Column 0 is A and 26 is AA. A negative number parses as an int, so it is refused separately.
int ColName(const std::vector<std::string>& args) {
  tools::RequireArgs(args, 1, 1);
  const int col = ParseNumber<int>(args[0]);
  if (col < 0) throw tools::EUsage{"column must be 0 or more"};
  std::cout << ColToRefStr(col) << "\n";
  return 0;
}

int ParseRef(const std::vector<std::string>& args) {
  tools::RequireArgs(args, 1, 1);
  int col = 0, row = 0;
  bool colAbs = false, rowAbs = false;
  // Text that is no reference is an answer rather than an engine error, hence exit code 1 and not
  // 2.
  if (!RefStrToColRowAbs(args[0], col, row, colAbs, rowAbs)) {
    std::cerr << "not a cell reference: " << args[0] << "\n";
    return 1;
  }
  std::cout << col << " " << row << " " << int(colAbs) << " " << int(rowAbs) << "\n";
  return 0;
}

int ParseArea(const std::vector<std::string>& args) {
  tools::RequireArgs(args, 1, 1);
  int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
  // Same convention as ParseRef: exit code 1 when the text does not parse, otherwise the four
  // numbers on one line.
  if (!AreaStrToColRow(args[0], col1, row1, col2, row2)) {
    std::cerr << "not an area: " << args[0] << "\n";
    return 1;
  }
  std::cout << col1 << " " << row1 << " " << col2 << " " << row2 << "\n";
  return 0;
}

int Rk(const std::vector<std::string>& args) {
  tools::RequireArgs(args, 1, 1);
  std::string hex = args[0];
  // from_chars does not accept a 0x prefix, so it is cut here. A bare "0x" is left alone and then
  // refused, because parsing stops at the x.
  if (hex.size() > 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) hex.erase(0, 2);
  // Parsed as unsigned so that values from 80000000 up fit, then taken as the same 32 bits signed:
  // FFFFFFFF becomes -1.
  const auto rk = static_cast<std::int32_t>(ParseNumber<std::uint32_t>(hex, 16));
  char text[32];
  // Writes the shortest text that reads back as the same double, at most 24 characters. It adds no
  // terminating null, so the string is built from the end pointer.
  const auto [end, ec] = std::to_chars(text, text + sizeof text, RKToFloat(rk));
  std::cout << std::string(text, end) << "\n";
  return 0;
}

int ErrText(const std::vector<std::string>& args) {
  tools::RequireArgs(args, 1, 1);
  // The code is read as decimal; a hexadecimal form such as 0x2A is a usage error.
  std::cout << ErrorCodeToText(ParseNumber<int>(args[0])) << "\n";
  return 0;
}

// Removes a half-written output file when the command fails.
struct TOutputGuard {
  std::string Path;
  bool Done = false;
  // Runs during unwinding too, so it uses the overload of remove that reports through an error
  // code; an exception leaving here would end the program. Declare the guard before the output
  // stream: locals are destroyed in reverse order, so the file is closed before it is removed.
  ~TOutputGuard() {
    std::error_code ignored;  // best effort: the failure itself is already being reported
    if (!Done) std::filesystem::remove(Path, ignored);
  }
};

// zip create [--zip64-above N] [--stream] OUT.zip NAME=FILE...: ZIP64 records above N bytes
// instead of 4 GB; entries streamed in (their size unknown at their start) instead of added.
int ZipCreate(std::vector<std::string> args) {
  // Zero means that no threshold was set and the archive keeps its own.
  std::uint64_t zip64Above = 0;
  bool stream = false;
  // Options are taken only from the front; the first word without "--" is OUT.zip. A --zip64-above
  // with nothing after it falls through to the unknown option error.
  while (!args.empty() && args[0].starts_with("--")) {
    if (args[0] == "--stream") {
      stream = true;
      args.erase(args.begin());
    } else if (args[0] == "--zip64-above" && args.size() > 1) {
      zip64Above = std::stoull(args[1]);
      args.erase(args.begin(), args.begin() + 2);
    } else {
      throw tools::EUsage{"unknown option " + args[0]};
    }
  }
  if (args.size() < 2) throw tools::EUsage{"zip create needs OUT.zip and at least one NAME=FILE"};
  // All pairs are checked before the output is created, so a malformed one leaves an existing
  // OUT.zip untouched.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i].find('=') == std::string::npos)
      throw tools::EUsage{"expected NAME=FILE: " + args[i]};
  }
  return EngineCall([&] {
    TOutputGuard guard{args[0]};
    TFileStream out(args[0], TFileMode::fmCreate);
    TXLSZipArchive zip;
    zip.OpenWrite(out);
    if (zip64Above != 0) zip.SetZip64Threshold(zip64Above);
    for (std::size_t i = 1; i < args.size(); ++i) {
      // The first equals sign separates: "a=b=c" stores file "b=c" under the name "a".
      const auto equals = args[i].find('=');
      TFileStream source(args[i].substr(equals + 1), TFileMode::fmOpenRead);
      const std::string name = args[i].substr(0, equals);
      if (stream) {
        auto entry = zip.BeginFile(name);
        entry->CopyFrom(source, source.Size());
        // Hands the entry back to the archive, so it must not be used afterwards.
        zip.EndFile(std::move(entry));
      } else {
        zip.AddFile(name, source);
      }
      source.Close();
    }
    // The order matters: closing the archive writes its central directory into out, then out is
    // closed, and only then is the guard told to keep the file. An exception at any earlier step
    // removes it.
    zip.Close();
    out.Close();
    guard.Done = true;
    return 0;
  });
}

int ZipList(const std::vector<std::string>& args) {
  tools::RequireArgs(args, 1, 1);
  return EngineCall([&] {
    TFileStream in(args[0], TFileMode::fmOpenRead);
    TXLSZipArchive zip;
    zip.OpenRead(in);
    for (int i = 0; i < zip.Count(); ++i) {
      const TXLSZipFile& file = zip.GetItems(i);
      const TZipCentralRecord& entry = file.Central();
      // Sizes are asked of the file object, not the central record: in the zip format the record's
      // 32-bit size fields hold just a marker when the real sizes are in the ZIP64 data.
      std::cout << entry.Name << "\t" << entry.Method << "\t" << file.UncompressedSize() << "\t"
                << file.CompressedSize() << "\t" << Hex8(entry.CRC32) << "\n";
    }
    zip.Close();
    return 0;
  });
}

int ZipExtract(const std::vector<std::string>& args) {
  tools::RequireArgs(args, 3, 3);
  return EngineCall([&] {
    TFileStream in(args[0], TFileMode::fmOpenRead);
    TXLSZipArchiveIntfXLS zip;
    zip.OpenRead(in);
    // Opened before the guard and the output exist, so if this raises, a file already at OUT is
    // neither overwritten nor removed.
    auto entry = zip.OpenFile(args[1]);
    TOutputGuard guard{args[2]};
    TFileStream out(args[2], TFileMode::fmCreate);
    // An empty entry skips the copy and still leaves an empty output file.
    if (entry->Size() > 0) out.CopyFrom(*entry, entry->Size());
    out.Close();
    guard.Done = true;
    return 0;
  });
}

int Zip(const std::vector<std::string>& args) {
  if (args.empty()) throw tools::EUsage{"zip needs a subcommand: create, list or extract"};
  // Drops the subcommand, so each handler sees its own arguments from index 0; the check above
  // makes begin() + 1 valid.
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "create") return ZipCreate(rest);
  if (args[0] == "list") return ZipList(rest);
  if (args[0] == "extract") return ZipExtract(rest);
  throw tools::EUsage{"unknown zip subcommand: " + args[0]};
}

// The initialiser runs during static initialisation and is there for its side effect, adding the
// commands to the table; the value itself carries no information.
const bool registered = [] {
  tools::RegisterCommand({"crc32", "crc32 FILE  (CRC-32/JAMCRC style hash, 8 hex digits)", Crc32});
  tools::RegisterCommand({"colname", "colname N  (0-based column to letters)", ColName});
  tools::RegisterCommand({"parse-ref", "parse-ref TEXT  (prints col row colAbs rowAbs)", ParseRef});
  tools::RegisterCommand(
      {"parse-area", "parse-area TEXT  (prints col1 row1 col2 row2)", ParseArea});
  tools::RegisterCommand({"rk", "rk HEX  (RK number to its double)", Rk});
  tools::RegisterCommand({"errtext", "errtext CODE  (XLS error code to its text)", ErrText});
  tools::RegisterCommand({"zip",
                          "zip create [--zip64-above N] [--stream] OUT.zip NAME=FILE... | zip list "
                          "IN.zip | zip extract IN.zip NAME OUT",
                          Zip});
  return true;
}();

}  // namespace
