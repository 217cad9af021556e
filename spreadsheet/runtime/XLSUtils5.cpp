#include "spreadsheet/runtime/XLSUtils5.h"

#include <array>
#include <cmath>

namespace ssruntime {

namespace {

struct TMessage {
  int Code;
  const char* Text;  // "%s" takes the text argument
};

// The engine's numbered messages. Their texts are matched by users and logs: keep them as they
// are, misspellings included.
constexpr TMessage kMessages[] = {
    {1002, "Unknown type of encryption"},
    // The password that workbooks "encrypted" without a user password use (MS-OFFCRYPTO).
    {1003,
     "File is encrypted, password missing. If you think the file is unencrypted, try "
     "\"VelvetSweatshop\""},
    {1004, "File is encrypted, password is wrong."},
    {1005, "Direct write: Cell columna and row can not be the same as previous"},
    {2001, "XML read error: \"%s\""},
    {3001, "Can not find Defined Name \"%s\""},
    {3002, "Circular formula \"%s\""},
    {3003, "There is allready a sheet with name \"%s\""},
    {3004, "Invalid cell reference \"%s\""},
    {3005, "Invalid cell value"},
    {3006, "Unknown image type \"%s\""},
    {3007, "Unsupported image type \"%s\" Use JPEG or PNG images"},
    {3008, "Image error"},
    {3009, "Can not change part of a merged cell"},
    {3101, "Can not edit this shape as Text box"},
    {3102, "Can not edit this shape"},
    {4001, "Unknown error constant \"%s\""},
    {4002, "Invalid exponent value"},
    {4003, "Invalid fractional number"},
    {4004, "Missing end quote character"},
    {4005, "Invalid array constant"},
    {4006, "Error in formula"},
    {4007, "Missing right paranthesis"},
    {4008, "Invalid use of \"%s\""},
    {4009, "Missing expression after \"%s\""},
    {4010, "Invalid cell reference"},
    {4011, "Invalid sheet name"},
    {4012, "Invalid workbook name"},
    {4013, "Missing \"%s\""},
    {4014, "Invalid R1C1 reference"},
    {4015, "Missing operand"},
    {4016, "Uknown sheet name \"%s\""},
    {4017, "Uknown external sheet \"%s\""},
    {4018, "Invalid use of operator"},
    {4019, "Uknown name \"%s\""},
    {4020, "Missing argument for function \"%s\""},
    {4021, "To many arguments for function \"%s\""},
    {4022, "Array constant columns not the same on each row"},
    {4023, "Error in table \"%s\""},
    {4024, "Unknown table \"%s\""},
    {4025, "Unknown table columns \"%s\""},
    {4026, "Unknown table special \"%s\""},
    {4027, "Table \"%s\" is missing end bracket\""},
    {4028, "Invalid use of operator in table"},
    {4029, "Invalid combination if table specials"},
    {4030, "Table specials must be first in expression"},
    {4031, "Name text is empty"},
    {4032, "Name \"%s\" is allready defined"},
    {4033, "Invalid reference \"%s\" in hyperlink"},
    {4034, "Formula is too complex: more than %s values pending"},
    {5001, "Unknown built in name \"%s\""},
    {5002, "Can not find built in name \"%s\""},
    {6001, "Filename is missing in %s"},
    {6002, "No Tessaroon defined"},
    {6003, "Workbook not empty. Data will be discarded when changing filetype."},
    {6004, "%s can not be performed on multiple selected areas"},
    {6005, "Invalid simple tag \"%s\""},
    {7001, "Formula result in cell \"%s\" do not match."},
};

constexpr int kXmlReadWarning = 2001;  // routed from the XLSX reader's XML parser

std::string FormatMessage(std::string_view pattern, const std::string& text) {
  const auto at = pattern.find("%s");
  if (at == std::string_view::npos) return std::string(pattern);
  std::string result;
  result.reserve(pattern.size() + text.size());
  result.append(pattern.substr(0, at)).append(text).append(pattern.substr(at + 2));
  return result;
}

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr auto kCrcTable = MakeCrcTable();

}  // namespace

std::string TXLSErrorManager::CodeToText(const std::string& text, int code) {
  std::string message;
  for (const auto& entry : kMessages) {
    if (entry.Code == code) {
      message = FormatMessage(entry.Text, text);
      break;
    }
  }
  return std::to_string(code) + ": " + message;
}

void TXLSErrorManager::Error(const std::string& text, int code) {
  FLastError = code;
  if (FErrorsOff) return;
  ++FErrors;
  const std::string message = std::string("E").append(CodeToText(text, code));
  if (FSaveToList) FList.push_back({message, code});
  if (FOnError && !FFilter.Contains(xelError)) {
    FOnError(*this, xelError, message);
    return;
  }
  if (!FSaveToList) throw ESpreadsheet(message);
}

void TXLSErrorManager::Warning(const std::string& text, int code) {
  if (FIgnoreXMLWarnings && code == kXmlReadWarning) return;
  ++FWarnings;
  const std::string message = std::string("W").append(CodeToText(text, code));
  if (FSaveToList) FList.push_back({message, code});
  if (FOnError && !FFilter.Contains(xelWarning)) FOnError(*this, xelWarning, message);
}

int TIntegerList::Pop() {
  const int value = FItems.back();
  FItems.pop_back();
  return value;
}

TIndexObject& TIndexObjectList::Add(std::unique_ptr<TIndexObject> item) {
  TIndexObject& added = *FItems.emplace_back(std::move(item));
  added.SetIndex(static_cast<int>(FItems.size()) - 1);
  return added;
}

void TIndexObjectList::Insert(std::size_t index, std::unique_ptr<TIndexObject> item) {
  if (index > FItems.size())
    throw ESpreadsheet("List index out of bounds (" + std::to_string(index) + ")");
  auto& inserted =
      *FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
  inserted->SetIndex(static_cast<int>(FItems.size()) - 1);  // as a plain add numbers it
}

void TIndexObjectList::Delete(std::size_t index) {
  if (index >= FItems.size())
    throw ESpreadsheet("List index out of bounds (" + std::to_string(index) + ")");
  FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(index));
  ReIndex();
}

std::unique_ptr<TIndexObject> TIndexObjectList::Extract(std::size_t index) {
  if (index >= FItems.size())
    throw ESpreadsheet("List index out of bounds (" + std::to_string(index) + ")");
  auto item = std::move(FItems[index]);
  FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(index));
  ReIndex();
  return item;
}

void TIndexObjectList::ReIndex() {
  for (std::size_t i = 0; i < FItems.size(); ++i) FItems[i]->SetIndex(static_cast<int>(i));
}

void TPointerMemoryStream::SetMemory(const void* memory, std::size_t size) {
  SetPointer(static_cast<const std::uint8_t*>(memory), size);
  FPosition = 0;
}

std::size_t TPointerMemoryStream::Write(const void* buffer, std::size_t count) {
  (void)buffer;
  if (count == 0) return 0;
  throw ESpreadsheet("Stream write error");
}

std::uint32_t CalcCRC32(const void* buffer, std::size_t length) {
  std::uint32_t crc = 0xFFFFFFFFu;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  for (std::size_t i = 0; i < length; ++i) crc = kCrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

bool IsZipStream(TStream& stream) {
  std::uint8_t signature[4] = {};
  const std::size_t got = stream.Read(signature, sizeof signature);
  stream.Seek(-static_cast<std::int64_t>(got), TSeekOrigin::soCurrent);
  return got == 4 && signature[0] == 'P' && signature[1] == 'K' && signature[2] == 3 &&
         signature[3] == 4;
}

int CharPos(char character, std::string_view text) {
  const auto at = text.find(character);
  return at == std::string_view::npos ? -1 : static_cast<int>(at) + 1;
}

int CharPosLast(char character, std::string_view text) {
  const auto at = text.rfind(character);
  return at == std::string_view::npos ? -1 : static_cast<int>(at) + 1;
}

void SplitAtChar(char character, std::string& text, std::string& head) {
  const auto at = text.find(character);
  if (at == std::string::npos) {
    head = std::move(text);
    text.clear();
    return;
  }
  head = text.substr(0, at);
  text.erase(0, at + 1);
}

double EmuToCm(int emu) {
  return emu / 360000.0;
}

int CmToEmu(double cm) {
  return static_cast<int>(std::lround(cm * 360000.0));
}

bool IsByteString(std::string_view text) {
  // UTF-8: code points below 256 are ASCII bytes or a two-byte form led by 0xC2/0xC3.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) continue;
    if ((byte == 0xC2 || byte == 0xC3) && i + 1 < text.size() &&
        (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
      ++i;
      continue;
    }
    return false;
  }
  return true;
}

int ClampInt(int value, int minimum, int maximum) {
  if (value < minimum) return minimum;
  return value < maximum ? value : maximum;
}

std::string IndentStr(int count) {
  return count <= 0 ? std::string() : std::string(static_cast<std::size_t>(count) * 2, ' ');
}

}  // namespace ssruntime
