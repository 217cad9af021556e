#include "spreadsheet/runtime/xpgPXML.h"
#include "spreadsheet/runtime/xpgPXML_p.h"

#include "platform/LongWork.h"
#include "platform/Utf16.h"
#include "spreadsheet/runtime/ReadBounds.h"
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/XLSZip5.h"

#include <algorithm>
#include <cstring>

namespace ssruntime {

namespace {

constexpr std::size_t kFirstReadSize = 0x1000;

constexpr std::string_view kCDataOpen = "<![CDATA[";

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A byte that may stand alone as a one-letter tag name on the fast path.
bool IsFastNameByte(char c) {
  return !IsSpace(c) && c != '/' && c != '!' && c != '?' && c != '<' && c != '>' && c != '=' &&
         c != '"' && c != '\'';
}

// Whether bytes that end early could still grow into the pattern.
bool IsPrefixOf(std::string_view bytes, std::string_view pattern) {
  return bytes.size() < pattern.size() && pattern.substr(0, bytes.size()) == bytes;
}

}  // namespace

// The entries are set up as tags come: a reader of a few small tags costs few of them.
TXpgReadXML::TXpgReadXML() = default;

TXpgReadXML::~TXpgReadXML() = default;

TXpgReadXML& TXpgReadXML::Clear() {
  FStop = false;
  return *this;
}

std::int64_t TXpgReadXML::Parse(TStream& stream) {
  return Run(stream, TSyntax::Fast);
}

std::int64_t TXpgReadXML::ParseGeneral(TStream& stream) {
  return Run(stream, TSyntax::General);
}

void TXpgReadXML::ProcessingInstruction() {
  if (GetLocalName() != "xml") return;
  const std::string encoding = FindRawAttribute("encoding");
  if (encoding.empty()) return;
  std::string lower = encoding;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  if (lower != "utf-8")
    throw EXpgError("Unsupported encoding of xml: \"" + encoding + "\". Must be utf-8");
}

const std::string& TXpgReadXML::GetText() {
  if (FTextDecoded) return FText;
  FText.clear();
  FTextDecoded = true;
  if (!FHasText) return FText;
  std::string_view raw = View(FTextFirst, FTextEnd);
  if (!FTextHasCData) {
    XpgAppendDecoded(raw, FText);
    return FText;
  }
  // Character data interleaved with CDATA sections: the sections' content is taken as it is.
  while (!raw.empty()) {
    const std::size_t open = raw.find(kCDataOpen);
    XpgAppendDecoded(raw.substr(0, open), FText);
    if (open == std::string_view::npos) break;
    const std::size_t close = raw.find("]]>", open + kCDataOpen.size());
    XpgAppendDecoded(raw.substr(open + kCDataOpen.size(), close - open - kCDataOpen.size()), FText,
                     false);
    raw.remove_prefix(close + 3);
  }
  return FText;
}

const std::string& TXpgReadXML::GetComment() {
  FComment = platform::SanitizeUtf8(View(FCommentFirst, FCommentEnd));
  return FComment;
}

std::string TXpgReadXML::FindRawAttribute(std::string_view name) const {
  for (std::size_t i = 0; i < FRawCount; ++i) {
    const auto& entry = FAttributes.FItems[i];
    if (View(entry.NameFirst, entry.NameFirst + entry.NameLength) == name)
      return std::string(View(entry.ValueFirst, entry.ValueFirst + entry.ValueLength));
  }
  return {};
}

std::int64_t TXpgReadXML::Run(TStream& stream, TSyntax syntax) {
  struct TReset {
    TXpgReadXML& Reader;
    ~TReset() {
      Reader.FStream = nullptr;
      Reader.FDataEnd = 0;
      Reader.FHasText = false;
      Reader.FRawCount = 0;
      Reader.FNameFirst = Reader.FLocalFirst = Reader.FNameEnd = 0;
    }
  } reset{*this};
  FStream = &stream;
  FSyntax = syntax;
  FEof = FSawTag = FSawContent = false;
  FDataEnd = 0;
  FBytesRead = 0;
  std::size_t pos = 0;
  while (!FStop) {
    const char* data = FBuffer.data();
    const void* found = pos < FDataEnd ? std::memchr(data + pos, '<', FDataEnd - pos) : nullptr;
    const std::size_t next =
        found ? static_cast<std::size_t>(static_cast<const char*>(found) - data) : FDataEnd;
    if (!FSawTag && !FSawContent) {
      // Bytes before the first tag: whitespace and the UTF-8 byte-order mark are expected.
      for (std::size_t i = pos; i < next; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (!IsSpace(static_cast<char>(c)) && c != 0xEF && c != 0xBB && c != 0xBF)
          FSawContent = true;
      }
    }
    if (!found) {
      if (FEof) break;
      Refill(FDataEnd, 0);
      pos = 0;
      continue;
    }
    const std::size_t tokenEnd = NextToken(next);
    if (tokenEnd != kNeedMore) {
      pos = tokenEnd;
      continue;
    }
    if (FEof) throw EXpgError("Unexcpected end of file in XML");
    // One tag with its text is held whole: a bound keeps a damaged or hostile part from
    // taking all memory.
    if (FDataEnd - next > kMaxXmlConstructBytes)
      throw ReadBoundError(StreamPartName(stream), "16 MiB in one text or tag");
    // Read at least as much again as the unfinished construct holds, so a long construct is
    // rescanned only a logarithmic number of times.
    Refill(next, FDataEnd - next);
    pos = 0;
  }
  if (!FSawTag && FSawContent) throw EXpgError("Syntax error in XML: can not find \"<\"");
  return FBytesRead;
}

bool TXpgReadXML::Refill(std::size_t keepFrom, std::size_t minimumRead) {
  // A large part takes seconds to read: the program may answer its user (and stop) meanwhile.
  platform::PollLongWork();
  const std::size_t kept = FDataEnd - keepFrom;
  if (kept > 0 && keepFrom > 0) std::memmove(FBuffer.data(), FBuffer.data() + keepFrom, kept);
  FDataEnd = kept;
  // The first read asks for a few kilobytes, every further one for as many bytes as were read
  // so far, up to the chunk size: a small part costs no more buffer than it needs, a large one
  // is soon read a chunk at a time.
  const std::size_t step = std::clamp(static_cast<std::size_t>(FBytesRead), kFirstReadSize,
                                      std::max(FChunkSize, kFirstReadSize));
  const std::size_t want = std::max(std::min(FChunkSize, step), minimumRead);
  if (FBuffer.size() < FDataEnd + want)
    FBuffer.resize(std::max(FDataEnd + want, FBuffer.size() * 2));
  const std::size_t got = FStream->Read(FBuffer.data() + FDataEnd, want);
  if (got == 0) FEof = true;
  FDataEnd += got;
  FBytesRead += static_cast<std::int64_t>(got);
  return got > 0;
}

std::size_t TXpgReadXML::Find(std::size_t from, std::string_view pattern) const {
  if (from > FDataEnd) return kNeedMore;
  const std::string_view rest = View(from, FDataEnd);
  const std::size_t found = rest.find(pattern);
  return found == std::string_view::npos ? kNeedMore : from + found;
}

std::size_t TXpgReadXML::NextToken(std::size_t pos) {
  if (pos + 1 >= FDataEnd) return kNeedMore;
  switch (FBuffer[pos + 1]) {
    case '!':
      return BangToken(pos);
    case '?':
      return ProcessingToken(pos);
    case '/':
      return EndTagToken(pos);
    default:
      return StartTag(pos);
  }
}

std::size_t TXpgReadXML::ScanName(std::size_t pos, bool& emptyElement) {
  emptyElement = false;
  while (pos < FDataEnd && IsSpace(FBuffer[pos])) ++pos;
  FNameFirst = pos;
  std::size_t colon = kNeedMore;
  for (; pos < FDataEnd; ++pos) {
    const char c = FBuffer[pos];
    if (IsSpace(c) || c == '>' || c == '/') break;
    if (c == ':') colon = pos;
  }
  if (pos >= FDataEnd) return kNeedMore;
  FNameEnd = pos;
  FHasPrefix = colon != kNeedMore;
  FLocalFirst = FHasPrefix ? colon + 1 : FNameFirst;
  return pos;
}

void TXpgReadXML::RecordAttribute(std::size_t nameFirst, std::size_t nameLast,
                                  std::size_t valueFirst, std::size_t valueLast) {
  auto& items = FAttributes.FItems;
  if (FRawCount == items.size()) items.resize(GrownAttributes(items.size()));
  auto& entry = items[FRawCount++];
  entry.NameFirst = nameFirst;
  entry.NameLength = nameLast - nameFirst;
  entry.ValueFirst = valueFirst;
  entry.ValueLength = valueLast - valueFirst;
}

// name="value" pairs separated by whitespace; blanks around '=' break the pair, as the
// machine-written parts never have them.
std::size_t TXpgReadXML::ScanAttributesFast(std::size_t pos, std::size_t limit,
                                            bool& emptyElement) {
  std::size_t nameStart = pos;
  std::size_t equals = kNeedMore;
  for (std::size_t p = pos; p < limit; ++p) {
    const char c = FBuffer[p];
    switch (c) {
      case ' ':
      case '\t':
      case '\r':
      case '\n':
        nameStart = p + 1;
        break;
      case '=':
        equals = p;
        break;
      case '"':
      case '\'': {
        const void* quote = std::memchr(FBuffer.data() + p + 1, c, limit - p - 1);
        if (!quote) return kNeedMore;
        const auto close =
            static_cast<std::size_t>(static_cast<const char*>(quote) - FBuffer.data());
        if (equals != kNeedMore && equals > nameStart)
          RecordAttribute(nameStart, equals, p + 1, close);
        equals = kNeedMore;
        nameStart = close + 1;
        p = close;
        break;
      }
      case '>':
        emptyElement = p > pos && FBuffer[p - 1] == '/';
        return p;
      default:
        break;
    }
  }
  return kNeedMore;
}

// Blank, CR or LF starts an attribute; blanks may surround '='; values may be unquoted.
std::size_t TXpgReadXML::ScanAttributesGeneral(std::size_t pos, std::size_t limit,
                                               bool& emptyElement) {
  const auto isBreak = [](char c) { return c == ' ' || c == '\r' || c == '\n'; };
  std::size_t p = pos;
  while (p < limit) {
    const char c = FBuffer[p];
    if (c == '>') {
      emptyElement = p > pos && FBuffer[p - 1] == '/';
      return p;
    }
    if (!isBreak(c)) {
      ++p;
      continue;
    }
    const std::size_t nameFirst = ++p;
    for (; p < limit; ++p) {
      const char n = FBuffer[p];
      if (isBreak(n) || n == '=' || n == '>') break;
      if (n == '/') {
        if (p + 1 >= limit) return kNeedMore;
        if (FBuffer[p + 1] == '>') break;
      }
    }
    if (p >= limit) return kNeedMore;
    const std::size_t nameLast = p;
    if (nameLast == nameFirst) continue;
    while (p < limit && (isBreak(FBuffer[p]) || FBuffer[p] == '\t')) ++p;
    if (p >= limit) return kNeedMore;
    if (FBuffer[p] != '=') {
      if (p > nameLast) --p;  // a name without value: the blank before p starts the next one
      continue;
    }
    ++p;
    while (p < limit && isBreak(FBuffer[p])) ++p;
    if (p >= limit) return kNeedMore;
    const char quote = FBuffer[p];
    if (quote == '"' || quote == '\'') {
      const void* found = std::memchr(FBuffer.data() + p + 1, quote, limit - p - 1);
      if (!found) return kNeedMore;
      const auto close = static_cast<std::size_t>(static_cast<const char*>(found) - FBuffer.data());
      RecordAttribute(nameFirst, nameLast, p + 1, close);
      p = close + 1;
      continue;
    }
    const std::size_t valueFirst = p;
    for (; p < limit; ++p) {
      const char v = FBuffer[p];
      if (isBreak(v) || v == '>') break;
      if (v == '/') {
        if (p + 1 >= limit) return kNeedMore;
        if (FBuffer[p + 1] == '>') break;
      }
    }
    if (p >= limit) return kNeedMore;
    RecordAttribute(nameFirst, nameLast, valueFirst, p);
  }
  return kNeedMore;
}

std::size_t TXpgReadXML::FindTextEnd(std::size_t pos, bool& hasCData) const {
  hasCData = false;
  while (true) {
    const void* found =
        pos < FDataEnd ? std::memchr(FBuffer.data() + pos, '<', FDataEnd - pos) : nullptr;
    if (!found) return FEof ? FDataEnd : kNeedMore;
    const auto open = static_cast<std::size_t>(static_cast<const char*>(found) - FBuffer.data());
    const std::string_view ahead = View(open, std::min(FDataEnd, open + kCDataOpen.size()));
    if (ahead != kCDataOpen) {
      if (!FEof && IsPrefixOf(ahead, kCDataOpen)) return kNeedMore;
      return open;
    }
    const std::size_t close = Find(open + kCDataOpen.size(), "]]>");
    // An unterminated section at the end of the stream ends the text; the next token fails.
    if (close == kNeedMore) return FEof ? open : kNeedMore;
    hasCData = true;
    pos = close + 3;
  }
}

void TXpgReadXML::SetText(std::size_t first, std::size_t last, bool hasCData) {
  if (FSyntax == TSyntax::General) {
    while (first < last && (FBuffer[first] == '\r' || FBuffer[first] == '\n')) ++first;
  }
  FTextFirst = first;
  FTextEnd = last;
  FHasText = last > first;
  FTextHasCData = hasCData;
  FTextDecoded = false;
}

void TXpgReadXML::DeliverStartTag(bool emptyElement) {
  FAttributes.FCount = static_cast<int>(FRawCount);
  for (std::size_t i = 0; i < FRawCount; ++i) {
    auto& entry = FAttributes.FItems[i];
    entry.Name.assign(FBuffer.data() + entry.NameFirst, entry.NameLength);
    entry.Value.clear();
    XpgAppendDecoded(View(entry.ValueFirst, entry.ValueFirst + entry.ValueLength), entry.Value,
                     true, true);
  }
  FRawCount = 0;
  FSawTag = true;
  BeginTag();
  if (emptyElement) EndTag();
}

std::size_t TXpgReadXML::StartTag(std::size_t pos) {
  FRawCount = 0;
  std::size_t tagEnd = 0;
  bool emptyElement = false;
  if (FSyntax == TSyntax::Fast && pos + 2 < FDataEnd && FBuffer[pos + 2] == '>' &&
      IsFastNameByte(FBuffer[pos + 1])) {
    // One-letter start tag without attributes: the c and v cells of sheet data.
    FNameFirst = FLocalFirst = pos + 1;
    FNameEnd = pos + 2;
    FHasPrefix = false;
    tagEnd = pos + 3;
  } else {
    if (FSyntax == TSyntax::Fast && pos + 2 >= FDataEnd) return kNeedMore;
    const std::size_t nameEnd = ScanName(pos + 1, emptyElement);
    if (nameEnd == kNeedMore) return kNeedMore;
    const std::size_t close = FSyntax == TSyntax::Fast
                                  ? ScanAttributesFast(nameEnd, FDataEnd, emptyElement)
                                  : ScanAttributesGeneral(nameEnd, FDataEnd, emptyElement);
    if (close == kNeedMore) return kNeedMore;
    tagEnd = close + 1;
  }
  if (emptyElement) {
    // An empty-element tag has no text, whatever follows it (the writer's CR included).
    SetText(tagEnd, tagEnd, false);
    DeliverStartTag(true);
    return tagEnd;
  }
  bool hasCData = false;
  const std::size_t textEnd = FindTextEnd(tagEnd, hasCData);
  if (textEnd == kNeedMore) return kNeedMore;
  SetText(tagEnd, textEnd, hasCData);
  DeliverStartTag(false);
  return textEnd;
}

std::size_t TXpgReadXML::EndTagToken(std::size_t pos) {
  FHasText = false;
  FTextDecoded = false;
  FAttributes.FCount = 0;
  if (pos + 3 >= FDataEnd) return kNeedMore;
  if (FSyntax == TSyntax::Fast && FBuffer[pos + 3] == '>' && IsFastNameByte(FBuffer[pos + 2])) {
    FNameFirst = FLocalFirst = pos + 2;
    FNameEnd = pos + 3;
    FHasPrefix = false;
    FSawTag = true;
    EndTag();
    return pos + 4;
  }
  bool ignored = false;
  const std::size_t nameEnd = ScanName(pos + 2, ignored);
  if (nameEnd == kNeedMore) return kNeedMore;
  const void* found = std::memchr(FBuffer.data() + nameEnd, '>', FDataEnd - nameEnd);
  if (!found) return kNeedMore;
  FSawTag = true;
  EndTag();
  return static_cast<std::size_t>(static_cast<const char*>(found) - FBuffer.data()) + 1;
}

std::size_t TXpgReadXML::BangToken(std::size_t pos) {
  const std::string_view ahead = View(pos, std::min(FDataEnd, pos + kCDataOpen.size()));
  if (!FEof && (IsPrefixOf(ahead, "<!--") || IsPrefixOf(ahead, kCDataOpen))) return kNeedMore;
  if (ahead.substr(0, 4) == "<!--") {
    const std::size_t close = Find(pos + 4, "-->");
    if (close == kNeedMore) return kNeedMore;
    FCommentFirst = pos + 4;
    FCommentEnd = close;
    FSawTag = true;
    Comment();
    return close + 3;
  }
  if (ahead == kCDataOpen) {
    // A CDATA section that does not follow a start tag belongs to no text the reader keeps.
    const std::size_t close = Find(pos + kCDataOpen.size(), "]]>");
    return close == kNeedMore ? kNeedMore : close + 3;
  }
  // A declaration such as DOCTYPE ends at the '>' outside quotes and its internal subset.
  char quote = 0;
  int depth = 0;
  for (std::size_t p = pos + 2; p < FDataEnd; ++p) {
    const char c = FBuffer[p];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']') {
      depth = std::max(0, depth - 1);
    } else if (c == '>' && depth == 0) {
      FSawTag = true;
      return p + 1;
    }
  }
  return kNeedMore;
}

std::size_t TXpgReadXML::ProcessingToken(std::size_t pos) {
  const std::size_t close = Find(pos + 2, "?>");
  if (close == kNeedMore) return kNeedMore;
  std::size_t p = pos + 2;
  FNameFirst = FLocalFirst = p;
  while (p < close && !IsSpace(FBuffer[p])) ++p;
  FNameEnd = p;
  FHasPrefix = false;
  FHasText = false;
  FTextDecoded = false;
  FRawCount = 0;
  bool ignored = false;
  // The pseudo-attributes end at "?>"; they stay raw and never reach the attribute list.
  if (FSyntax == TSyntax::Fast) {
    (void)ScanAttributesFast(p, close, ignored);
  } else {
    (void)ScanAttributesGeneral(p, close, ignored);
  }
  FAttributes.FCount = 0;
  FSawTag = true;
  ProcessingInstruction();
  FRawCount = 0;
  return close + 2;
}

}  // namespace ssruntime
