// TXpgWriteXML and TXpgStrStack: the writer half of xpgPXML.h.
#include "spreadsheet/runtime/xpgPXML.h"

#include "platform/Utf16.h"
#include "spreadsheet/runtime/UStream.h"

#include <array>
#include <cstdio>

namespace ssruntime {

namespace {

// The tags written below end in a lone CR as well, which XML readers take as a line end. A CR
// inside escaped text is written as a reference and so stays distinct from these.
constexpr std::string_view kDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r";
// Output is handed to the stream in blocks of about this size.
constexpr std::size_t kFlushSize = 1 << 16;

// Bytes that cannot be copied as they are: markup, quotes, controls and
// everything non-ASCII (validated as UTF-8).
constexpr std::array<bool, 256> MakeSpecialTable() {
  // Evaluated at compile time, which leaves one table lookup per byte at run time.
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = true;
  for (int c = 0x80; c < 0x100; ++c) table[static_cast<std::size_t>(c)] = true;
  for (unsigned char c : {'<', '>', '&', '"', '\''}) table[c] = true;
  return table;
}
constexpr std::array<bool, 256> kSpecial = MakeSpecialTable();

// "_x", four digits, "_" and the terminating NUL fill the eight bytes exactly, so unit must not
// exceed 0xFFFF. Unit 1 gives "_x0001_".
void AppendUnitEscape(std::string& out, unsigned unit) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "_x%04X_", unit);
  out += escape;
}

bool IsAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// The form the writers of this thread write declarations in (TXpgStrictForm).
thread_local bool strictForm = false;

}  // namespace

// Scopes nest by saving the previous form, so they must end in reverse order and on the thread
// that opened them. A writer samples the form in BeginFragment; a scope opened later does not
// affect it.
TXpgStrictForm::TXpgStrictForm(bool strict) : FPrevious(strictForm) {
  strictForm = strict;
}

TXpgStrictForm::~TXpgStrictForm() {
  strictForm = FPrevious;
}

bool TXpgStrictForm::Active() {
  return strictForm;
}

void XpgAppendEscaped(std::string& out, std::string_view text, bool inAttribute) {
  std::size_t pos = 0;
  while (pos < text.size() && !kSpecial[static_cast<unsigned char>(text[pos])]) ++pos;
  // Text without special bytes is finished after this single append.
  out.append(text.substr(0, pos));
  while (pos < text.size()) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (!kSpecial[c]) {
      out += static_cast<char>(c);
      ++pos;
      continue;
    }
    if (c >= 0x80) {
      const std::size_t first = pos;
      // DecodeUtf8 moves pos past the whole sequence, which is why this branch continues before
      // the ++pos below.
      const char32_t codePoint = platform::DecodeUtf8(text, pos);
      if (codePoint == 0xFFFE || codePoint == 0xFFFF) {
        AppendUnitEscape(out, static_cast<unsigned>(codePoint));  // not characters in XML
      } else if (codePoint == 0xFFFD && pos == first + 1) {
        platform::AppendUtf8(out, 0xFFFD);  // an invalid byte
      } else {
        out.append(text.substr(first, pos - first));
      }
      continue;
    }
    ++pos;
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      // Conforming readers turn a raw CR into LF, and CR, LF and tab in attribute values into
      // blanks; references keep them.
      case '\r':
        out += "&#13;";
        break;
      case '\n':
        out += inAttribute ? "&#10;" : "\n";
        break;
      case '\t':
        out += inAttribute ? "&#9;" : "\t";
        break;
      default:
        AppendUnitEscape(out, c);
        break;  // controls XML 1.0 cannot carry
    }
  }
}

std::string TXpgStrStack::Pop() {
  // An EndElement without a matching begin ends up here and throws.
  if (FItems.empty()) throw EXpgError("Empty stack");
  std::string name = std::move(FItems.back());
  FItems.pop_back();
  return name;
}

void TXpgWriteXML::BeginWrite(TStream& stream) {
  BeginFragment(stream);
  WriteDeclaration();
  Flush();
}

// Drops everything left from earlier use, including output not yet flushed and names still open.
// The stream is held by pointer and must stay alive until the last Flush.
void TXpgWriteXML::BeginFragment(TStream& stream) {
  FStream = &stream;
  FStrict = TXpgStrictForm::Active();
  FOut.clear();
  FAttributes.clear();
  FPendingText.clear();
  FStack = TXpgStrStack();
  FDeferredDepth = 0;
}

void TXpgWriteXML::WriteDeclaration() {
  FOut += kDeclaration;
}

void TXpgWriteXML::AppendName(std::string& out, std::string_view name) {
  if (IsAscii(name)) {
    out += name;
  } else {
    out += platform::SanitizeUtf8(name);
  }
}

// Attributes are queued before the tag that takes them. Each leaves a trailing blank as separator,
// so a start tag reads <c r="A1" >.
void TXpgWriteXML::AddAttribute(std::string_view name, std::string_view value) {
  AppendName(FAttributes, name);
  FAttributes += "=\"";
  if (FStrict && (name == "xmlns" || name.starts_with("xmlns:"))) {
    // The Strict view refers to the constant namespace table, so value stays valid after this
    // block.
    if (const std::string_view strict = XpgStrictNamespace(value); !strict.empty()) value = strict;
  }
  XpgAppendEscaped(FAttributes, value, true);
  FAttributes += "\" ";
}

// The text must already be escaped, and no blank is added: if further attributes follow, it has to
// end in one.
void TXpgWriteXML::AddRawAttributes(std::string_view text) {
  if (FStrict) {
    FAttributes += XpgStrictDeclarations(text);
    return;
  }
  FAttributes += text;
}

// Leaves the tag open so that the caller can finish it with ">" or "/>". The queue is emptied
// here, so attributes go to the first tag opened after them.
void TXpgWriteXML::OpenTag(std::string_view name) {
  FOut += '<';
  AppendName(FOut, name);
  if (FAttributes.empty()) return;
  FOut += ' ';
  FOut += FAttributes;
  FAttributes.clear();
}

void TXpgWriteXML::BeginElement(std::string_view name) {
  OpenTag(name);
  FOut += ">\r";
  FStack.Push(name);
  FlushIfFull();
}

// Remembers where the start tag begins and ends in FOut. With 100 bytes buffered, "<a>" plus CR
// gives mark 100 and end 104; if the size is still 104 at the end tag, the buffer is cut back to
// 100. One element can be pending at a time: a nested deferred one takes over the marks, and the
// outer start tag then stays.
void TXpgWriteXML::BeginElementDeferred(std::string_view name) {
  FDeferredMark = FOut.size();
  OpenTag(name);
  FOut += ">\r";
  FStack.Push(name);
  FDeferredEnd = FOut.size();
  FDeferredDepth = FStack.Count();
  // No flush here: the start tag stays in FOut until something follows it.
}

void TXpgWriteXML::BeginElementWithText(std::string_view name, std::string_view text) {
  OpenTag(name);
  FOut += '>';
  XpgAppendEscaped(FOut, text, false);
  FStack.Push(name);
  FlushIfFull();
}

void TXpgWriteXML::EndElement() {
  // Equal depth means that the deferred element itself is closing, not a child of it.
  if (FDeferredDepth != 0 && FDeferredDepth == FStack.Count()) {
    FDeferredDepth = 0;
    if (FOut.size() == FDeferredEnd && FPendingText.empty()) {
      // Nothing came inside the deferred element: take its start tag back.
      FStack.Pop();
      FOut.resize(FDeferredMark);
      return;
    }
  }
  const std::string name = FStack.Pop();
  // Pending text goes out just before the end tag, after any children already written.
  if (!FPendingText.empty()) {
    XpgAppendEscaped(FOut, FPendingText, false);
    FPendingText.clear();
  }
  FOut += "</";
  AppendName(FOut, name);
  FOut += ">\r";
  CloseTagIfRoot();
}

void TXpgWriteXML::EmptyElement(std::string_view name) {
  if (!FPendingText.empty()) {
    // Moved to a local first, because a moved-from string has no defined content and must be
    // cleared before its next use.
    const std::string text = std::move(FPendingText);
    FPendingText.clear();
    SimpleTextElement(name, text);
    return;
  }
  OpenTag(name);
  FOut += "/>\r";
  CloseTagIfRoot();
}

void TXpgWriteXML::SimpleTextElement(std::string_view name, std::string_view text) {
  OpenTag(name);
  FOut += '>';
  XpgAppendEscaped(FOut, text, false);
  FOut += "</";
  AppendName(FOut, name);
  FOut += ">\r";
  CloseTagIfRoot();
}

// Unlike EmptyElement, leaves queued attributes and pending text untouched for a later tag.
void TXpgWriteXML::EmptyTag(std::string_view name) {
  FOut += '<';
  AppendName(FOut, name);
  FOut += "/>\r";
  CloseTagIfRoot();
}

// Copied without escaping, so the text must already be well-formed markup.
void TXpgWriteXML::WriteString(std::string_view text) {
  FOut += text;
  FlushIfFull();
}

void TXpgWriteXML::WriteBuffer(const void* bytes, std::size_t count) {
  FOut.append(static_cast<const char*>(bytes), count);
  FlushIfFull();
}

void TXpgWriteXML::Flush() {
  if (FOut.empty()) return;
  // The deferred marks are offsets into FOut and mean nothing once it is emptied.
  FDeferredDepth = 0;  // handed over: a deferred start tag stays
  if (!FStream) throw EXpgError("Write XML: no target stream (BeginWrite was not called)");
  FStream->WriteBuffer(FOut.data(), FOut.size());
  FOut.clear();
}

void TXpgWriteXML::CloseTagIfRoot() {
  // With the root element closed the document is complete: hand it to the stream now.
  if (FStack.Count() == 0) {
    Flush();
  } else {
    FlushIfFull();
  }
}

void TXpgWriteXML::FlushIfFull() {
  // Tested after an append, so a block can be larger than 65536 bytes.
  if (FOut.size() >= kFlushSize) Flush();
}

}  // namespace ssruntime
