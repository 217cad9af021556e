// The spreadsheet engine's streaming XML reader and its forward-only XML writer.
//
// The reader is a tokenizer built for the machine-written parts of XLSX packages, not a
// validating parser: it calls a hook per tag with the tag's name, attributes and following text
// and builds no tree. Names are compared as bytes, only UTF-8 is accepted, and element
// dispatch in the element classes works on hashes of the names' bytes.
#pragma once

#include "spreadsheet/runtime/xpgPUtils.h"
#include "spreadsheet/runtime/xpgPXMLUtils.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ssruntime {

class TStream;

class TXpgReadXML {
 public:
  // Bytes requested from the stream per read; a construct longer than that is read on.
  static constexpr std::size_t kDefaultChunkSize = 0x8000;

  TXpgReadXML();
  virtual ~TXpgReadXML();
  TXpgReadXML(const TXpgReadXML&) = delete;
  TXpgReadXML& operator=(const TXpgReadXML&) = delete;

  // Resets the stop flag before a new parse.
  virtual TXpgReadXML& Clear();
  // Tokenizes the rest of the stream, calling the hooks; returns the bytes read. Throws
  // EXpgError "Unexcpected end of file in XML" when the stream ends inside a construct,
  // "Syntax error in XML: can not find \"<\"" for a stream without any tag, and
  // "Unsupported encoding of xml: \"NAME\". Must be utf-8" for another declared encoding.
  // The result is the same whatever the chunk size. Hooks may throw; the parse then ends.
  virtual std::int64_t Parse(TStream& stream);
  // As Parse, with a more tolerant attribute syntax (blanks around '=', unquoted values) and
  // text that starts after any leading line breaks; no fast path for one-letter tags.
  virtual std::int64_t ParseGeneral(TStream& stream);
  // Called for every processing instruction; checks the encoding of the XML declaration.
  virtual void ProcessingInstruction();
  // Called for every start tag and empty-element tag.
  virtual void BeginTag() {}
  // Called for every end tag, and right after BeginTag for an empty-element tag.
  virtual void EndTag() {}
  // Called for every comment; GetComment() gives its body.
  virtual void Comment() {}

  // Ends the parse before the next tag.
  void Stop() { FStop = true; }
  bool Stopped() const { return FStop; }
  // Test parameter: how many bytes each stream read asks for (at least 1).
  void SetChunkSize(std::size_t chunkSize) { FChunkSize = chunkSize == 0 ? 1 : chunkSize; }

  // Accessors valid inside the hooks; views point into the read buffer.
  std::string_view GetLocalName() const { return View(FLocalFirst, FNameEnd); }
  // prefix:local as written, or the local name alone.
  std::string_view GetQName() const { return View(FNameFirst, FNameEnd); }
  std::string_view GetPrefix() const {
    return FHasPrefix ? View(FNameFirst, FLocalFirst - 1) : std::string_view();
  }
  bool HasPrefix() const { return FHasPrefix; }
  // Byte sum of the qualified name (':' counting 58) / its multiplicative hash.
  std::uint32_t GetQNameHashA() const { return XmlByteSumHash(GetQName()); }
  std::uint32_t GetQNameHashB() const { return XmlMultiplicativeHash(GetQName()); }
  bool LocalNameIs(std::string_view text) const { return GetLocalName() == text; }
  // Only the first byte of the local name is compared (the sheet-data fast path).
  bool IsTagC() const { return FNameEnd > FLocalFirst && FBuffer[FLocalFirst] == 'c'; }
  bool IsTagV() const { return FNameEnd > FLocalFirst && FBuffer[FLocalFirst] == 'v'; }
  // Whether characters other than a tag follow the current start tag. An empty-element tag
  // never has text.
  bool HasText() const { return FHasText; }
  // That text decoded up to the next tag (CDATA sections included); empty without text.
  const std::string& GetText();
  const std::string& GetComment();
  TXpgXMLAttributeList& Attributes() { return FAttributes; }
  // The raw value of the first raw attribute with exactly that name (used for the XML
  // declaration, whose attributes never reach the attribute list); empty when none.
  std::string FindRawAttribute(std::string_view name) const;

 private:
  enum class TSyntax { Fast, General };
  static constexpr std::size_t kNeedMore = static_cast<std::size_t>(-1);

  std::int64_t Run(TStream& stream, TSyntax syntax);
  bool Refill(std::size_t keepFrom, std::size_t minimumRead);
  std::size_t NextToken(std::size_t pos);
  std::size_t StartTag(std::size_t pos);
  std::size_t EndTagToken(std::size_t pos);
  std::size_t BangToken(std::size_t pos);
  std::size_t ProcessingToken(std::size_t pos);
  std::size_t ScanName(std::size_t pos, bool& emptyElement);
  std::size_t ScanAttributesFast(std::size_t pos, std::size_t limit, bool& emptyElement);
  std::size_t ScanAttributesGeneral(std::size_t pos, std::size_t limit, bool& emptyElement);
  std::size_t FindTextEnd(std::size_t pos, bool& hasCData) const;
  std::size_t Find(std::size_t from, std::string_view pattern) const;
  void RecordAttribute(std::size_t nameFirst, std::size_t nameLast, std::size_t valueFirst,
                       std::size_t valueLast);
  void SetText(std::size_t first, std::size_t last, bool hasCData);
  void DeliverStartTag(bool emptyElement);
  std::string_view View(std::size_t first, std::size_t last) const {
    return std::string_view(FBuffer.data() + first, last - first);
  }

  TStream* FStream = nullptr;
  bool FStop = false;
  bool FEof = false;
  bool FSawTag = false;
  bool FSawContent = false;  // a byte other than whitespace or the byte-order mark was read
  TSyntax FSyntax = TSyntax::Fast;
  std::size_t FChunkSize = kDefaultChunkSize;
  std::vector<char> FBuffer;
  std::size_t FDataEnd = 0;
  std::int64_t FBytesRead = 0;
  // Current tag: offsets into FBuffer.
  std::size_t FNameFirst = 0;
  std::size_t FLocalFirst = 0;
  std::size_t FNameEnd = 0;
  bool FHasPrefix = false;
  std::size_t FRawCount = 0;
  std::size_t FTextFirst = 0;
  std::size_t FTextEnd = 0;
  bool FHasText = false;
  bool FTextHasCData = false;
  bool FTextDecoded = false;
  std::string FText;
  std::size_t FCommentFirst = 0;
  std::size_t FCommentEnd = 0;
  std::string FComment;
  TXpgXMLAttributeList FAttributes;
};

// The names of the open elements, for the writer's end tags.
class TXpgStrStack {
 public:
  void Push(std::string_view name) { FItems.emplace_back(name); }
  // Throws EXpgError "Empty stack" when nothing is open.
  std::string Pop();
  std::size_t Count() const { return FItems.size(); }

 private:
  std::vector<std::string> FItems;
};

// While one lives, the XML writers its thread starts write the declarations of transitional
// namespaces in their Strict Open XML form: a package read in that form is written back in it.
// Guards nest; each gives back the form it found.
class TXpgStrictForm {
 public:
  explicit TXpgStrictForm(bool strict);
  ~TXpgStrictForm();
  TXpgStrictForm(const TXpgStrictForm&) = delete;
  TXpgStrictForm& operator=(const TXpgStrictForm&) = delete;
  // Whether the writers of this thread write Strict Open XML now.
  static bool Active();

 private:
  bool FPrevious;
};

// Writes UTF-8 XML with a fixed declaration, a CR after every tag and no indentation.
// Attributes are queued for the next tag; each queued attribute ends in a blank, so a tag with
// attributes has a blank before its '>' or "/>". Values and texts are escaped: the five
// predefined entities; CR, LF and tab in attribute values and CR in texts as character
// references (conforming readers would normalise them away); control characters XML cannot
// carry as _xHHHH_, their only form; invalid UTF-8 as U+FFFD. Anything else goes out as it is,
// a literal "_xHHHH_" included (the workbook model escapes the texts it owns). Output is buffered
// and handed to the stream in blocks; the document is on the stream when its root element is closed
// (or after Flush).
class TXpgWriteXML {
 public:
  TXpgWriteXML() = default;
  TXpgWriteXML(const TXpgWriteXML&) = delete;
  TXpgWriteXML& operator=(const TXpgWriteXML&) = delete;

  // Sets the target stream and writes the declaration.
  void BeginWrite(TStream& stream);
  // Sets the target stream for elements that go inside a document written elsewhere: no
  // declaration.
  void BeginFragment(TStream& stream);
  // <?xml version="1.0" encoding="UTF-8" standalone="yes"?> and CR.
  void WriteDeclaration();
  // Queues name="value" and a blank for the next tag. In the Strict form (TXpgStrictForm, as
  // the writer began) a declaration of a transitional namespace names its Strict twin.
  void AddAttribute(std::string_view name, std::string_view value);
  // Queues the text as it is (namespace declarations of a root element), in the Strict form
  // with the declarations as AddAttribute writes them.
  void AddRawAttributes(std::string_view text);
  // Start tag with the queued attributes, CR; the name is pushed.
  void BeginElement(std::string_view name);
  // As BeginElement, but the element is left out when its end comes with nothing written
  // inside it (a container whose items are only known while it is written). One at a time: a
  // second one makes the first an ordinary element.
  void BeginElementDeferred(std::string_view name);
  // Start tag with the queued attributes and the escaped text right after it (mixed content:
  // child elements follow), no CR; pushes the name.
  void BeginElementWithText(std::string_view name, std::string_view text);
  // The pending text (escaped) if any, then the end tag of the popped name and CR.
  // Throws EXpgError "Empty stack" when no element is open.
  void EndElement();
  // With pending text: a text element carrying it (the text is cleared); else an empty-element
  // tag with the queued attributes; then CR.
  void EmptyElement(std::string_view name);
  // Start tag with the queued attributes, the escaped text (also when empty), end tag, CR.
  void SimpleTextElement(std::string_view name, std::string_view text);
  // An empty-element tag without attributes, CR; queued attributes and pending text stay.
  void EmptyTag(std::string_view name);
  // Writes the text as it is / raw bytes.
  void WriteString(std::string_view text);
  void WriteBuffer(const void* bytes, std::size_t count);
  // Hands everything written so far to the stream.
  void Flush();

  const std::string& PendingText() const { return FPendingText; }
  void SetPendingText(std::string text) { FPendingText = std::move(text); }

 private:
  void AppendName(std::string& out, std::string_view name);
  void OpenTag(std::string_view name);
  void CloseTagIfRoot();
  void FlushIfFull();

  TStream* FStream = nullptr;
  bool FStrict = false;  // declarations in the Strict form
  std::string FPendingText;
  std::string FAttributes;  // queued attribute bytes, escaped and encoded
  std::string FOut;         // output not yet handed to the stream
  TXpgStrStack FStack;
  // The open deferred element: its depth (0 none), where its start tag begins and ends in FOut.
  std::size_t FDeferredDepth = 0, FDeferredMark = 0, FDeferredEnd = 0;
};

// Appends the writer's escaped form of a value (attribute values when inAttribute is true,
// element texts otherwise).
void XpgAppendEscaped(std::string& out, std::string_view text, bool inAttribute);

}  // namespace ssruntime
