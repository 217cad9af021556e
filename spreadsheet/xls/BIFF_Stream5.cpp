/*
 * Opens the workbook stream of a spreadsheet file, reads its records and, on closing, commits
 * whatever was written. Each open call first runs Close, so a pending output is saved before its
 * state is dropped, and then sets up a reader, a writer or an append target, which Data() hands to
 * the other methods. A header read stores where the record's data ends, and continued reads rely
 * on that bound to cross into the following records. Sources, targets and kept elements must be
 * set before opening, because the open calls and Commit choose their path by them.
 */
#include "spreadsheet/xls/BIFF_Stream5.h"

#include "platform/CompoundFile.h"
#include "platform/Utf16.h"
#include "spreadsheet/runtime/BIFF_Utils5.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSSpillFile5.h"
#include "spreadsheet/runtime/XLSUtils5.h"
#include "spreadsheet/xls/BIFF_RecordIds5.h"
#include "spreadsheet/xls/BIFF_VBA5.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

namespace ssxls {

const char* const kNotExcelWorkbook = "The file is not an Excel workbook";
const char* const kFilenameMissing = "Filename is missing";
const char* const kContinueMissing = "CONTINUE record is missing";
const char* const kContinueReadActive = "CONTINUE read active";
const char* const kUnhandledExcelVersion = "Unhandled Excel version";

namespace {

constexpr const char* kWorkbookStreamName = "Workbook";  // BIFF8
constexpr const char* kBookStreamName = "Book";          // BIFF5
// A continuing HFPICTURE record repeats a header of its own (FrtHeader and flags) first.
constexpr std::int64_t kHFPictureContinueHeader = 14;

// Joins the low byte first, whatever the byte order of the machine: bytes 00 06 give 0x0600.
std::uint16_t Get16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

bool ContinuesRecord(std::uint16_t id) {
  return id == kRecIdCONTINUE || id == kRecIdMSODRAWINGGROUP || id == kRecIdHFPICTURE ||
         id == kRecIdGELFRAME;
}

// The version of a plain BIFF file by its first record id.
constexpr std::uint16_t kBofVersionBiff8 = 0x0600;
constexpr std::uint16_t kBofVersionBiff5 = 0x0500;

// The exact BIFF2 id is tested first, then the high byte decides: 0x0209 & 0xFF00 is 0x0200, hence
// xvExcel30. An id that fits none gives xvNone, and no error is raised.
ssruntime::TExcelVersion PlainVersion(std::uint16_t firstId) {
  if (firstId == kRecIdBOF_BIFF2) return ssruntime::xvExcel21;
  if ((firstId & 0xFF00) == 0x0200) return ssruntime::xvExcel30;
  if ((firstId & 0xFF00) == 0x0400) return ssruntime::xvExcel40;
  return ssruntime::xvNone;
}

// Reads a whole block of memory owned elsewhere.
std::unique_ptr<ssruntime::TStream> ReaderOver(const std::vector<std::uint8_t>& bytes) {
  // The reader points into the vector, so the vector must outlive it and must not be resized
  // meanwhile.
  auto reader = std::make_unique<ssruntime::TPointerMemoryStream>();
  reader->SetMemory(bytes.data(), bytes.size());
  return reader;
}

// A workbook stream read from the file where it lies, through a window of the bytes around the
// position: the records are read in order, and a large stream is never held whole.
class TStreamOnDisk final : public ssruntime::TStream {
 public:
  explicit TStreamOnDisk(platform::TCfbStreamOnDisk stream) : FStream(std::move(stream)) {}

  // Copies from the window piece by piece and refills it whenever the position lies outside. At or
  // past the end of the stream it returns 0.
  std::size_t Read(void* buffer, std::size_t count) override {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count && FPosition < FStream.Size()) {
      // The window starts out empty, so the first read satisfies the second test and fills it.
      if (FPosition < FWindowStart || FPosition >= FWindowStart + FWindow.size()) Fill();
      // A refill that brought no bytes ends the read short; without this the loop would never
      // advance.
      if (FWindow.empty()) break;
      const auto at = static_cast<std::size_t>(FPosition - FWindowStart);
      const std::size_t part = std::min(count - done, FWindow.size() - at);
      std::memcpy(out + done, FWindow.data() + at, part);
      done += part;
      FPosition += part;
    }
    return done;
  }
  std::size_t Write(const void*, std::size_t) override {
    throw ESpreadsheetXls("The workbook stream read from the file cannot be written");
  }
  std::int64_t Seek(std::int64_t offset, ssruntime::TSeekOrigin origin) override {
    std::int64_t target = offset;
    if (origin == ssruntime::TSeekOrigin::soCurrent) target += static_cast<std::int64_t>(FPosition);
    if (origin == ssruntime::TSeekOrigin::soEnd) target += Size();
    // Thrown before FPosition changes, so a failed seek leaves the position as it was. A target
    // past the end is accepted, and the next Read then returns 0.
    if (target < 0) throw ESpreadsheetXls("Stream seek error: position " + std::to_string(target));
    FPosition = static_cast<std::uint64_t>(target);
    return target;
  }
  std::int64_t Size() override { return static_cast<std::int64_t>(FStream.Size()); }

 private:
  static constexpr std::size_t kWindowSize = 128 * 1024;  // a few dozen reads for a full sheet

  // Called only while FPosition is below the stream size, so the unsigned subtraction cannot wrap.
  // At position 262,144 of a 300,000-byte stream the window gets the last 37,856 bytes.
  void Fill() {
    FWindowStart = FPosition;
    FWindow.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(kWindowSize, FStream.Size() - FPosition)));
    // Cuts the window to the bytes really read, so that Read never copies the zero filling left by
    // the first resize.
    FWindow.resize(FStream.ReadAt(FPosition, FWindow.data(), FWindow.size()));
  }

  platform::TCfbStreamOnDisk FStream;
  std::vector<std::uint8_t> FWindow;
  std::uint64_t FWindowStart = 0;
  std::uint64_t FPosition = 0;
};

}  // namespace

// --- Kept elements -------------------------------------------------------------------------

TExtraObjects::TExtraObjects() = default;
// Defined here, where TCompoundFile is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
TExtraObjects::~TExtraObjects() = default;

void TExtraObjects::Clear() {
  FStorage.reset();
}

void TExtraObjects::SetStorage(std::unique_ptr<platform::TCompoundFile> storage) {
  FStorage = std::move(storage);
}

// --- Opening and closing -------------------------------------------------------------------

TXLSStream::TXLSStream(TXLSVBA* vba) : FVBA(vba) {}

TXLSStream::~TXLSStream() = default;

// A writer or append target comes before the reader. Reads go through here too, so they also work
// on an output that is being built.
ssruntime::TStream& TXLSStream::Data() {
  if (FWriter) return *FWriter;
  if (FAppendTo != nullptr) return *FAppendTo;
  if (FReader) return *FReader;
  throw ESpreadsheetXls("The xls stream is not open");
}

// A source stream takes precedence over the file name. A failed open releases everything before
// the error leaves, and compound file errors are turned into ESpreadsheetXls, so callers need to
// catch only the spreadsheet exceptions.
ssruntime::TExcelVersion TXLSStream::OpenRead(const std::string& fileName) {
  Close();
  FDamagedStreams.clear();
  try {
    if (FSourceStream != nullptr) {
      FSourceStream->SetPosition(0);
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(FSourceStream->Size()));
      FSourceStream->ReadBuffer(bytes.data(), bytes.size());
      FSourceStream->SetPosition(0);
      if (platform::TCompoundFile::IsCompoundFile(bytes)) {
        OpenCompound(platform::TCompoundFile::Open(bytes, &FDamagedStreams));
      } else {
        // The bytes go into the member first, since the reader made from them keeps pointing there
        // after this method returns.
        FWorkbookBytes = std::move(bytes);
        OpenPlain(ReaderOver(FWorkbookBytes));
      }
    } else if (platform::TCompoundFile::IsCompoundFileAt(fileName)) {
      constexpr std::string_view kStreams[] = {kWorkbookStreamName, kBookStreamName};
      std::vector<platform::TCfbStreamOnDisk> onDisk;
      auto file =
          platform::TCompoundFile::OpenFileLeaving(fileName, kStreams, onDisk, &FDamagedStreams);
      OpenCompound(std::move(file), &onDisk);
    } else {
      OpenPlain(
          std::make_unique<ssruntime::TFileStream>(fileName, ssruntime::TFileMode::fmOpenRead));
    }
  } catch (const platform::ECompoundFile& error) {
    Release();
    throw ESpreadsheetXls(error.what());
  } catch (const ssruntime::ESpreadsheet&) {
    Release();
    throw;
  }
  return FVersion;
}

// Takes "Workbook" if it is a stream, else "Book". The pointers root and stream lead into file, so
// everything that uses them has to come before file is moved into the kept elements at the end.
void TXLSStream::OpenCompound(platform::TCompoundFile file,
                              std::vector<platform::TCfbStreamOnDisk>* onDisk) {
  platform::TCfbElement& root = file.Root();
  platform::TCfbElement* stream = root.Find(std::string_view(kWorkbookStreamName));
  FVersion = ssruntime::xvExcel97;
  if (stream == nullptr || !stream->IsStream()) {
    stream = root.Find(std::string_view(kBookStreamName));
    FVersion = ssruntime::xvExcel50;
  }
  if (stream == nullptr || !stream->IsStream()) {
    // A workbook stream left out as damaged fails the read with what is wrong with it.
    for (const std::string& damaged : FDamagedStreams)
      for (const std::string_view name : {kWorkbookStreamName, kBookStreamName})
        if (damaged.find("stream \"" + std::string(name) + "\"") != std::string::npos)
          throw ESpreadsheetXls(damaged);
    throw ESpreadsheetXls(kNotExcelWorkbook);
  }
  // Both names may have been left on disk. The candidate used is the one whose name leads to the
  // very element chosen above; with none, the bytes held in the element are used.
  platform::TCfbStreamOnDisk* left = nullptr;
  if (onDisk != nullptr)
    for (platform::TCfbStreamOnDisk& candidate : *onDisk)
      if (root.Find(std::string_view(candidate.Name())) == stream) left = &candidate;
  if (left != nullptr) {
    FReader = std::make_unique<TStreamOnDisk>(std::move(*left));
    FStreamSize = FReader->Size();
  } else {
    FWorkbookBytes = std::move(stream->Bytes());
    FReader = ReaderOver(FWorkbookBytes);
    FStreamSize = static_cast<std::int64_t>(FWorkbookBytes.size());
  }
  // The first BOF names the version of the records; the stream's name only guesses it. A few
  // writers put BIFF8 records into a stream named "Book".
  std::uint8_t head[6] = {};
  // Six bytes cover the record id, its length and the version word at offset 4. A shorter stream,
  // another first record or another version value leaves the guess from the name standing.
  const std::size_t count = FReader->Read(head, sizeof head);
  // Back to the start, so that the first ReadHeader meets the BOF record again.
  FReader->SetPosition(0);
  if (count == sizeof head && Get16(head) == kRecIdBOF) {
    if (Get16(head + 4) == kBofVersionBiff8) FVersion = ssruntime::xvExcel97;
    if (Get16(head + 4) == kBofVersionBiff5) FVersion = ssruntime::xvExcel50;
  }
  // The VBA project reads from the tree while it is still whole, before the deletions and the move
  // below.
  if (FVBA != nullptr) FVBA->Read(root);
  if (FExtraObjects != nullptr) {
    // Never a second workbook stream: both names go, whichever was read.
    root.Delete(kWorkbookStreamName);
    root.Delete(kBookStreamName);
    FExtraObjects->SetStorage(std::make_unique<platform::TCompoundFile>(std::move(file)));
  }
}

// Fewer than four bytes give xvNone, as an unknown first id does, and the reader stays open.
void TXLSStream::OpenPlain(std::unique_ptr<ssruntime::TStream> stream) {
  FReader = std::move(stream);
  FStreamSize = FReader->Size();
  std::uint8_t head[4] = {};
  const std::size_t count = FReader->Read(head, sizeof head);
  FReader->SetPosition(0);
  FVersion = count == sizeof head ? PlainVersion(Get16(head)) : ssruntime::xvNone;
}

void TXLSStream::OpenWrite(const std::string& fileName, ssruntime::TExcelVersion version) {
  Close();
  // Checked after Close, so an earlier output is already committed when this throws.
  if (FTargetStream == nullptr && fileName.empty()) throw ESpreadsheetXls(kFilenameMissing);
  FVersion = version;
  FFileName = fileName;
  FOutput = version < ssruntime::xvExcel50 ? TOutput::Plain : TOutput::Compound;
  if (FOutput == TOutput::Compound && FWorkbookOnDisk) {
    // FMemoryWriter stays null here, and Commit takes that as the sign to read the workbook back
    // from the spill file. A plain output is held in memory even with FWorkbookOnDisk set.
    FWriter = std::make_unique<ssruntime::TSpillFile>();
  } else {
    auto memory = std::make_unique<ssruntime::TMemoryStream>();
    FMemoryWriter = memory.get();
    FWriter = std::move(memory);
  }
  if (FOutput == TOutput::Plain) return;
  FRoot = std::make_unique<platform::TCompoundFile>();
  // Copied rather than moved, so the kept elements remain available for a further write.
  if (FExtraObjects != nullptr && FExtraObjects->Storage() != nullptr)
    FExtraObjects->Storage()->Root().CopyTo(FRoot->Root());
  // The stream written is the only workbook stream of the file.
  FRoot->Root().Delete(kWorkbookStreamName);
  FRoot->Root().Delete(kBookStreamName);
}

// TOutput::Memory keeps Close from committing, so the bytes are dropped there and must be fetched
// beforehand.
void TXLSStream::OpenMemory() {
  Close();
  FVersion = ssruntime::xvExcel97;
  auto memory = std::make_unique<ssruntime::TMemoryStream>();
  FMemoryWriter = memory.get();
  FWriter = std::move(memory);
  FOutput = TOutput::Memory;
}

// FWriter stays null and the target is only borrowed: it has to live until Close or the next open
// call.
void TXLSStream::OpenAppend(ssruntime::TStream& target) {
  Close();
  FVersion = ssruntime::xvExcel97;
  FAppendTo = &target;
  FAppendTo->Seek(0, ssruntime::TSeekOrigin::soEnd);
  FOutput = TOutput::Memory;
}

void TXLSStream::Close() {
  // Released whether or not the commit succeeds.
  struct TRelease {
    TXLSStream& Stream;
    ~TRelease() { Stream.Release(); }
  } release{*this};
  // A reader, a memory output or an append target is merely released. A second Close finds no
  // writer and writes nothing.
  if (FWriter && (FOutput == TOutput::Plain || FOutput == TOutput::Compound)) Commit();
}

// Builds the finished file in the target stream or under FFileName. The bytes are taken out of the
// memory writer, so this can run only once per output; Close releases the state right after it.
void TXLSStream::Commit() {
  std::vector<std::uint8_t> workbook;
  if (FMemoryWriter != nullptr) workbook = FMemoryWriter->TakeBytes();
  try {
    if (FOutput == TOutput::Compound) {
      const char* name = FVersion == ssruntime::xvExcel50 ? kBookStreamName : kWorkbookStreamName;
      // With a spill file the vector is empty at this point, and SetSource below supplies the size
      // and the content.
      platform::TCfbElement& stream = FRoot->Root().CreateStream(name, std::move(workbook));
      if (FMemoryWriter == nullptr) {
        // Read back from the temporary file while the compound file is written.
        ssruntime::TStream& onDisk = *FWriter;
        const std::int64_t size = onDisk.Seek(0, ssruntime::TSeekOrigin::soEnd);
        // The callback refers to FWriter's stream, which therefore has to stay alive until the
        // save below is done; Release destroys it only after Commit has returned.
        stream.SetSource(static_cast<std::uint64_t>(size),
                         [&onDisk](std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
                           onDisk.SetPosition(static_cast<std::int64_t>(offset));
                           onDisk.ReadBuffer(buffer, count);
                         });
      }
      if (FTargetStream != nullptr)
        FRoot->Save([&](const std::uint8_t* data, std::size_t size) {
          FTargetStream->WriteBuffer(data, size);
        });
      else
        FRoot->SaveToFile(FFileName);
    } else if (FTargetStream != nullptr) {
      FTargetStream->WriteBuffer(workbook.data(), workbook.size());
    } else {
      ssruntime::TFileStream file(FFileName, ssruntime::TFileMode::fmCreate);
      file.WriteBuffer(workbook.data(), workbook.size());
      file.Close();
    }
  } catch (const platform::ECompoundFile& error) {
    throw ESpreadsheetXls(error.what());
  }
}

// Resets all that belongs to one opened stream. The streams and options set by the caller stay,
// and so do FVersion and FDamagedStreams, which can still be asked for after closing.
void TXLSStream::Release() {
  FRoot.reset();
  // The reader goes before FWorkbookBytes is cleared, because it may point into those bytes.
  FReader.reset();
  FWriter.reset();
  FMemoryWriter = nullptr;
  FAppendTo = nullptr;
  FWorkbookBytes.clear();
  FWorkbookBytes.shrink_to_fit();
  FOutput = TOutput::None;
  FFileName.clear();
  FStreamSize = 0;
  FContinueRead = false;
  FMaxContinueLength = 0;
  FWriteCounter = 0;
  FContinueWritePos = -1;
  FRecordId = 0;
  FRecordLength = 0;
  FRecordDataEnd = 0;
  FEncrypted = false;
  FHasDigest = false;
  FKeyBlock = -1;
  FKeyPosition = 0;
}

// --- Reading -------------------------------------------------------------------------------

std::size_t TXLSStream::ReadHeaderBytes(TBIFFHeader& header) {
  ssruntime::TStream& data = Data();
  const std::int64_t position = data.Position();
  std::uint8_t bytes[4] = {};
  const std::size_t count = data.Read(bytes, sizeof bytes);
  if (FEncrypted) PassKeystream(position, count);
  header = {};
  if (count < sizeof bytes) return count;
  header.RecID = Get16(bytes);
  header.Length = Get16(bytes + 2);
  FRecordId = header.RecID;
  FRecordLength = header.Length;
  // A header at position 100 with length 20 puts the end of the data at 124.
  FRecordDataEnd = position + 4 + header.Length;
  return count;
}

// Switches continuation off, so BeginContinueRead has to follow the header of each record that
// needs it.
std::size_t TXLSStream::ReadHeader(TBIFFHeader& header) {
  FContinueRead = false;
  return ReadHeaderBytes(header);
}

std::size_t TXLSStream::ReadHeaderKeepContinue(TBIFFHeader& header) {
  return ReadHeaderBytes(header);
}

std::size_t TXLSStream::ReadData(void* buffer, std::size_t count) {
  ssruntime::TStream& data = Data();
  // Taken before the read moves it, because the key depends on where the bytes lie in the stream.
  const std::int64_t position = data.Position();
  const std::size_t got = data.Read(buffer, count);
  if (FEncrypted) CryptRecordData(static_cast<std::uint8_t*>(buffer), got, position);
  return got;
}

std::size_t TXLSStream::Read(void* buffer, std::size_t count) {
  if (FContinueRead) return ReadContinued(static_cast<std::uint8_t*>(buffer), count);
  return ReadData(buffer, count);
}

// Follows the lengths in the record headers: the data of the current record first, then that
// of each continuing record. A record need not be full before its CONTINUE.
std::size_t TXLSStream::ReadContinued(std::uint8_t* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    // Asked for 10 bytes with 4 left in the record, the loop reads 4, passes the next header and
    // reads the other 6. A continuing record of length 0 leaves nothing available, so the next
    // header is read at once.
    const std::int64_t available = FRecordDataEnd - Data().Position();
    if (available > 0) {
      const auto part = static_cast<std::size_t>(
          std::min<std::int64_t>(available, static_cast<std::int64_t>(count - done)));
      const std::size_t got = ReadData(buffer + done, part);
      done += got;
      if (got < part) break;  // the end of the stream
      continue;
    }
    TBIFFHeader header;
    // Reading the header also moves FRecordDataEnd to the new record. A stream that ends inside a
    // record's data gives a short count, but one that ends where a header is due throws.
    if (ReadHeaderBytes(header) < 4 || !ContinuesRecord(header.RecID))
      throw ESpreadsheetXls(kContinueMissing);
    if (header.RecID == kRecIdHFPICTURE)
      Data().Seek(std::min<std::int64_t>(kHFPictureContinueHeader, header.Length),
                  ssruntime::TSeekOrigin::soCurrent);
  }
  return done;
}

std::size_t TXLSStream::ReadRaw(void* buffer, std::size_t count) {
  // Switched off only for this call; the guard restores the flag even when Read throws.
  const bool encrypted = std::exchange(FEncrypted, false);
  struct TRestore {
    bool& Flag;
    bool Value;
    ~TRestore() { Flag = Value; }
  } restore{FEncrypted, encrypted};
  return Read(buffer, count);
}

std::size_t TXLSStream::ReadPlain(void* buffer, std::size_t count) {
  ssruntime::TStream& data = Data();
  // Noted before the read, so that the keystream passes over the same bytes. ReadRaw has restored
  // FEncrypted by the time it is tested below.
  const std::int64_t position = data.Position();
  const std::size_t got = ReadRaw(buffer, count);
  if (FEncrypted) PassKeystream(position, got);
  return got;
}

// Three characters with flag 1 take 1 + 6 bytes, so 7 is returned. A count of 0 still consumes the
// flag byte and returns 1.
std::size_t TXLSStream::ReadFlaggedStr(std::size_t charCount, std::string& text) {
  text.clear();
  std::uint8_t flag = 0;
  if (Read(&flag, 1) < 1) return 0;
  const std::size_t width = flag == 1 ? 2 : 1;
  std::vector<std::uint8_t> bytes(charCount * width);
  const std::size_t got = Read(bytes.data(), bytes.size());
  if (width == 2) {
    // Rounds down after a short read: 5 bytes give 2 units and the odd byte is left out of the
    // text.
    std::u16string units(got / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
      units[i] = static_cast<char16_t>(Get16(&bytes[2 * i]));
    text = platform::Utf16ToUtf8(units);
  } else {
    text = ssruntime::ByteBufToStr(bytes.data(), got);
  }
  return got + 1;
}

std::uint16_t TXLSStream::PeekWord(std::size_t offset) {
  ssruntime::TStream& data = Data();
  const std::int64_t position = data.Position();
  std::uint8_t bytes[4] = {};
  // Reads the stream directly, so neither the record bounds nor the keystream change. Record
  // headers are plain, so nothing needs deciphering.
  const std::size_t count = data.Read(bytes, sizeof bytes);
  data.SetPosition(position);
  return count < sizeof bytes ? 0 : Get16(bytes + offset);
}

std::uint16_t TXLSStream::PeekRecordId() {
  return PeekWord(0);
}

std::uint16_t TXLSStream::PeekSecondWord() {
  return PeekWord(2);
}

// Moves the stream only. The record bounds still come from the last header read, so continued
// reading after a jump to another record needs a new header first.
std::int64_t TXLSStream::Seek(std::int64_t offset, int origin) {
  switch (origin) {
    case 0:
      return Data().Seek(offset, ssruntime::TSeekOrigin::soBeginning);
    case 1:
      return Data().Seek(offset, ssruntime::TSeekOrigin::soCurrent);
    case 2:
      return Data().Seek(offset, ssruntime::TSeekOrigin::soEnd);
    default:
      return 0;
  }
}

std::int64_t TXLSStream::GetPosition() {
  return Seek(0, 1);
}

void TXLSStream::BeginContinueRead() {
  if (FContinueRead) throw ESpreadsheetXls(kContinueReadActive);
  FContinueRead = true;
}

void TXLSStream::EndContinueRead() {
  FContinueRead = false;
}

// Uses the length from the last header read, which may be that of a continuing record: at position
// 500 with length 20 the data ends at 520.
void TXLSStream::ResetContinuePos() {
  FRecordDataEnd = Data().Position() + FRecordLength;
}

}  // namespace ssxls
