// The one channel for BIFF records: reads and writes the workbook stream ("Workbook" for BIFF8,
// "Book" for BIFF5) of a compound file, on disk or in a caller's stream, or a plain BIFF2-4
// file. It frames records (u16 id, u16 length, data), joins and splits records across CONTINUE
// records, and keeps the compound file's other elements aside so that they are written back.
// It carries the RC4 encryption of the workbook stream (MS-OFFCRYPTO) and hands the compound
// file to the VBA project, which keeps the macro storage.
#pragma once

#include "platform/Rc4.h"
#include "spreadsheet/runtime/Xc12Utils5.h"
#include "spreadsheet/xls/ESpreadsheetXls.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class TCompoundFile;
class TCfbStreamOnDisk;
}  // namespace platform
namespace ssruntime {
class TStream;
class TMemoryStream;
}  // namespace ssruntime

namespace ssxls {

class TXLSVBA;

constexpr std::size_t kMaxRecordData97 = 8224;  // BIFF8 record data limit (MS-XLS)
constexpr std::size_t kMaxRecordData50 = 2080;  // BIFF5 and earlier

extern const char* const kNotExcelWorkbook;       // "The file is not an Excel workbook"
extern const char* const kFilenameMissing;        // "Filename is missing"
extern const char* const kContinueMissing;        // "CONTINUE record is missing"
extern const char* const kContinueReadActive;     // "CONTINUE read active"
extern const char* const kUnhandledExcelVersion;  // "Unhandled Excel version"

constexpr std::size_t kFilePassLength = 54;  // FILEPASS of the RC4 encryption
using TFilePassData = std::array<std::uint8_t, kFilePassLength>;
// The password of workbooks encrypted without one of their user's (MS-OFFCRYPTO).
extern const char* const kDefaultXlsPassword;  // "VelvetSweatshop"

// How many leading data bytes of a record stay plain in an encrypted workbook stream: the whole
// record for BOF, FILEPASS, USREXCL, FILELOCK, INTERFACEHDR, RRDINFO and RRDHEAD, the sheet's
// stream offset (4 bytes) of BOUNDSHEET, none of any other record (MS-XLS).
std::size_t PlainDataBytes(std::uint16_t id, std::size_t length);

// The encryption a FILEPASS record announces.
enum class TFilePassKind {
  Rc4,        // type 1, version 1.1: handled
  CryptoApi,  // type 1, versions 2.2, 3.2, 4.2
  Xor,        // type 0: XOR obfuscation
  Unknown,
};
TFilePassKind FilePassKind(std::span<const std::uint8_t> data);

struct TBIFFHeader {
  std::uint16_t RecID = 0;
  std::uint16_t Length = 0;
};

// The compound-file elements of a file read, other than its workbook stream, kept by the xls
// document from one read to the next write.
class TExtraObjects {
 public:
  TExtraObjects();
  ~TExtraObjects();
  TExtraObjects(const TExtraObjects&) = delete;
  TExtraObjects& operator=(const TExtraObjects&) = delete;

  void Clear();
  // nullptr when nothing is kept.
  const platform::TCompoundFile* Storage() const { return FStorage.get(); }
  void SetStorage(std::unique_ptr<platform::TCompoundFile> storage);

 private:
  std::unique_ptr<platform::TCompoundFile> FStorage;
};

class TXLSStream {
 public:
  // vba may be nullptr (no macros kept).
  explicit TXLSStream(TXLSVBA* vba);
  // Releases whatever is open without writing it: only Close commits an output.
  ~TXLSStream();
  TXLSStream(const TXLSStream&) = delete;
  TXLSStream& operator=(const TXLSStream&) = delete;

  // --- Set before opening --------------------------------------------------------------------
  // A caller's stream to read the file from instead of a named file (not owned; nullptr for
  // none). Its position is back at 0 after OpenRead.
  void SetSourceStream(ssruntime::TStream* stream) { FSourceStream = stream; }
  // A caller's stream that receives the finished file on Close (not owned).
  void SetTargetStream(ssruntime::TStream* stream) { FTargetStream = stream; }
  void SetExtraObjects(TExtraObjects* extras) { FExtraObjects = extras; }
  void SetSaveMacros(bool save) { FSaveMacros = save; }
  bool SaveMacros() const { return FSaveMacros; }
  // The workbook stream of a compound file is written into a temporary file and read from it
  // into the file on Close, so that a large workbook is never held in memory whole. Not for an
  // encrypted workbook (EncryptStream works in memory). Off by default.
  void SetWorkbookOnDisk(bool onDisk) { FWorkbookOnDisk = onDisk; }

  // --- Opening and closing -------------------------------------------------------------------
  // Opens a compound file (from the source stream, else the named file) and its "Workbook"
  // stream (xvExcel97) or "Book" stream (xvExcel50); a file that is no compound file is read
  // as plain BIFF: xvExcel21, xvExcel30, xvExcel40 by its first record, else xvNone.
  // Throws kNotExcelWorkbook, or the compound file's error for a damaged file. Other streams
  // of the compound file whose size or sectors do not hold are left out (DamagedStreams says
  // which); a damaged workbook stream fails the open with its message.
  ssruntime::TExcelVersion OpenRead(const std::string& fileName);
  // The messages of the streams the last OpenRead left out.
  const std::vector<std::string>& DamagedStreams() const { return FDamagedStreams; }
  // Versions below xvExcel50 write a plain file, the others a compound file with the kept
  // elements and a "Book" (xvExcel50) or "Workbook" stream. Written on Close, into the target
  // stream when one is set, else the named file (kFilenameMissing when the name is empty).
  void OpenWrite(const std::string& fileName, ssruntime::TExcelVersion version);
  // Replaces any output by an empty memory stream, version xvExcel97, for building record data.
  void OpenMemory();
  // Writes records, version xvExcel97, onto the end of a caller's stream (not owned), which
  // keeps them: Close commits nothing.
  void OpenAppend(ssruntime::TStream& target);
  // Commits an output (the file is written here; failures raise) and releases everything.
  void Close();

  ssruntime::TExcelVersion Version() const { return FVersion; }
  std::int64_t StreamSize() const { return FStreamSize; }

  // --- Reading -------------------------------------------------------------------------------
  // Read a record header with decryption and continuation reading off: 4 or, at the end, fewer.
  [[nodiscard]] std::size_t ReadHeader(TBIFFHeader& header);
  // As ReadHeader, leaving continuation reading as it is.
  [[nodiscard]] std::size_t ReadHeaderKeepContinue(TBIFFHeader& header);
  // Record data; in continuation mode it goes on in the following CONTINUE records (or
  // MSODRAWINGGROUP, HFPICTURE, GELFRAME) by the lengths of their headers. Returns the bytes
  // read, fewer at the end of the stream; throws kContinueMissing where another record stands.
  [[nodiscard]] std::size_t Read(void* buffer, std::size_t count);
  // Read without deciphering; the keystream is untouched.
  [[nodiscard]] std::size_t ReadRaw(void* buffer, std::size_t count);
  // Read without deciphering; the keystream moves over the bytes (BOF data).
  [[nodiscard]] std::size_t ReadPlain(void* buffer, std::size_t count);
  // A flag byte, then charCount characters: UTF-16 when the flag is 1, else 8-bit. Returns the
  // bytes consumed; text gets the characters as UTF-8.
  std::size_t ReadFlaggedStr(std::size_t charCount, std::string& text);
  // The next record's id (or second word) without moving; 0 when fewer than 4 bytes remain.
  std::uint16_t PeekRecordId();
  std::uint16_t PeekSecondWord();
  // origin 0 start, 1 current, 2 end; another origin returns 0 and does not move.
  std::int64_t Seek(std::int64_t offset, int origin);
  std::int64_t GetPosition();

  void BeginContinueRead();  // throws kContinueReadActive when already on
  void EndContinueRead();
  // The current record's data starts again at the current position (continuation stays on).
  void ResetContinuePos();

  // --- Writing -------------------------------------------------------------------------------
  void WriteHeader(std::uint16_t id, std::uint16_t length);
  void WriteWordRecord(std::uint16_t id, std::uint16_t value);
  std::size_t WriteRaw(const void* buffer, std::size_t count);
  // In continuation mode the data is split into records of the maximum length.
  void Write(const void* buffer, std::size_t count);
  void WriteLong(std::uint32_t value);
  void WriteWord(std::uint16_t value);
  void WriteByte(std::uint8_t value);
  // An 8-bit byte string whose first byte is the BIFF8 string flag: a count of its characters
  // (16-bit resp. 8-bit), then the whole string; an empty string writes a count of 0 only.
  void WriteStr16(std::string_view flagged);
  void WriteStr8(std::string_view flagged);
  // UTF-8 text as BIFF8 UTF-16: optionally a u16 character count, then flag 1 and the
  // characters (nothing more for an empty text).
  void WriteWideStr(std::string_view text, bool withCount);
  // First row, last row, first column, last column as u16; kUnhandledExcelVersion above
  // xvExcel97.
  void WriteRef8(const ssruntime::TXLSCellArea& area);
  void WriteEscherHeader(unsigned version, unsigned instance, std::uint16_t type,
                         std::uint32_t length);
  // The whole record, split into CONTINUE records after every 8,224 bytes of data.
  void WriteRecordContinued(std::uint16_t id, const void* data, std::size_t length);
  // For records whose length is known only once written: after BeginContinueWrite the caller
  // writes the header with any length; Write then splits the data into records of at most
  // maxLength bytes, fixing the lengths, and EndContinueWrite fixes the last one. No empty
  // CONTINUE record is ever written.
  void BeginContinueWrite(std::size_t maxLength);
  void EndContinueWrite();

  // Creates the storage "_VBA_PROJECT_CUR" and lets the VBA project write into it, when one is
  // attached and holds a project.
  void WriteVBAStorage();

  // --- Encryption ----------------------------------------------------------------------------
  // Verifies the password against an RC4 FILEPASS (its data as read); when it is right the
  // rest of the stream is deciphered from here on. A FILEPASS of another kind or shorter than
  // 54 bytes is never right.
  [[nodiscard]] bool CheckPassword(std::span<const std::uint8_t> filePass,
                                   std::string_view password);
  bool Encrypted() const { return FEncrypted; }
  // Fills salt, encrypted verifier and its encrypted hash (offsets 6 to 53) for the password
  // and keeps its digest for EncryptStream; the caller sets the type and version words.
  void CreateFilePass(TFilePassData& data, std::string_view password);
  // Enciphers the finished workbook stream in place, every record after FILEPASS, with the
  // digest that CreateFilePass left. Throws when no FILEPASS was created or none was written.
  void EncryptStream();

 private:
  [[nodiscard]] std::size_t ReadData(void* buffer, std::size_t count);
  [[nodiscard]] std::size_t ReadContinued(std::uint8_t* buffer, std::size_t count);
  std::size_t ReadHeaderBytes(TBIFFHeader& header);
  // The u16 at offset 0 or 2 of the next 4 bytes, without moving; 0 when fewer remain.
  std::uint16_t PeekWord(std::size_t offset);
  void WriteContinued(const std::uint8_t* data, std::size_t count);
  void PatchLength(std::int64_t headerPosition, std::size_t length);
  // Deciphers or enciphers bytes at a stream position in place; data nullptr only moves the
  // keystream. The key follows the position: block position / 1,024, byte position % 1,024.
  void Crypt(std::uint8_t* data, std::size_t count, std::int64_t position);
  void PassKeystream(std::int64_t position, std::size_t count);
  // Crypt for the bytes of the current record's data at position that are not plain.
  void CryptRecordData(std::uint8_t* data, std::size_t count, std::int64_t position);
  ssruntime::TStream& Data();
  // A workbook stream in onDisk is read from the file piece by piece, not held whole.
  void OpenCompound(platform::TCompoundFile file,
                    std::vector<platform::TCfbStreamOnDisk>* onDisk = nullptr);
  void OpenPlain(std::unique_ptr<ssruntime::TStream> stream);
  void Commit();
  void Release();

  // Where the written bytes go on Close: nowhere (a memory output), a plain BIFF file, or the
  // workbook stream of a compound file; each to the target stream when set, else the file.
  enum class TOutput { None, Memory, Plain, Compound };

  std::unique_ptr<platform::TCompoundFile> FRoot;  // the compound file being written
  std::vector<std::string> FDamagedStreams;        // left out by OpenRead
  std::vector<std::uint8_t> FWorkbookBytes;        // the workbook stream (or plain file) read
  std::unique_ptr<ssruntime::TStream> FReader;  // FWorkbookBytes, a stream on disk or a plain file
  std::unique_ptr<ssruntime::TStream> FWriter;  // the workbook stream being written
  ssruntime::TMemoryStream* FMemoryWriter = nullptr;  // FWriter when it is held in memory
  ssruntime::TStream* FAppendTo = nullptr;            // OpenAppend's target
  TOutput FOutput = TOutput::None;
  std::string FFileName;  // the named output written on Close
  ssruntime::TStream* FTargetStream = nullptr;
  ssruntime::TStream* FSourceStream = nullptr;
  TExtraObjects* FExtraObjects = nullptr;
  TXLSVBA* FVBA = nullptr;
  ssruntime::TExcelVersion FVersion = ssruntime::xvNone;
  std::int64_t FStreamSize = 0;
  // Continuation writing.
  std::size_t FWriteCounter = 0;
  std::int64_t FContinueWritePos = -1;
  std::size_t FMaxContinueLength = 0;  // 0: off
  // Continuation reading: the current record's length and where its data ends.
  std::uint16_t FRecordId = 0;
  std::uint16_t FRecordLength = 0;
  std::int64_t FRecordDataEnd = 0;
  bool FContinueRead = false;
  bool FSaveMacros = false;
  bool FWorkbookOnDisk = false;
  // Document encryption: the password digest from which block keys derive, the RC4 state of
  // the current block key, that block's number (-1 none yet) and the stream position the
  // keystream has reached. FEncrypted is set by a verified password.
  bool FEncrypted = false;
  bool FHasDigest = false;
  platform::TMd5Digest FPasswordDigest{};
  platform::TRc4 FRc4;
  std::int64_t FKeyBlock = -1;
  std::int64_t FKeyPosition = 0;
};

}  // namespace ssxls
