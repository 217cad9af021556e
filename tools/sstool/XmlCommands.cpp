// sstool xml: drives the engine's XML reader and writer for tests.
//   xml events [--general] FILE   one line per reader event (Parse, or ParseGeneral)
//   xml chunk N FILE              the same stream, reading N bytes at a time
//   xml write SCRIPT OUT          writes OUT through the XML writer from a script of calls
//   xml copy IN OUT [--timing]    the reader parses IN into a list of events in memory, the
//                                 writer writes them to OUT (the raw baseline of the element
//                                 classes); --timing ends stderr with "read SECONDS" and
//                                 "write SECONDS" (the parse, and the writing to memory)
// Event lines are TAB-separated fields, each escaped (\\ \t \r \n):
//   start QNAME [NAME=VALUE]... [#text=TEXT]    a start or empty-element tag; #text when it has
//   text end QNAME | pi TARGET | comment BODY
// Script lines use the same fields and escapes (plus \xHH for any byte):
//   attr NAME VALUE | raw TEXT | begin NAME | end | empty NAME | text NAME TEXT | pending TEXT
// Engine errors print their message on stderr and exit 2.
#include "spreadsheet/runtime/UStream.h"
#include "spreadsheet/runtime/xpgPXML.h"
#include "tools/common/ToolCommands.h"

#include "tools/sstool/PartKinds.h"

#include <cstdint>
#include <fstream>
#include <iostream>
#include <vector>

namespace {

using ssruntime::TXpgReadXML;

std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw tools::EUsage{"bad \\x escape in script"};
}

std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char code = text[++i];
    if (code == 't') {
      out += '\t';
    } else if (code == 'r') {
      out += '\r';
    } else if (code == 'n') {
      out += '\n';
    } else if (code == 'x' && i + 2 < text.size()) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += code;
    }
  }
  return out;
}

class TEventPrinter : public TXpgReadXML {
 public:
  explicit TEventPrinter(std::ostream& out) : FOut(out) {}

  void BeginTag() override {
    FOut << "start\t" << Escape(GetQName());
    for (int i = 0; i < Attributes().Count(); ++i)
      FOut << '\t' << Escape(Attributes().GetAttributes(i)) << '='
           << Escape(Attributes().GetValues(i));
    if (HasText()) FOut << "\t#text=" << Escape(GetText());
    FOut << '\n';
  }
  void EndTag() override { FOut << "end\t" << Escape(GetQName()) << '\n'; }
  void ProcessingInstruction() override {
    FOut << "pi\t" << Escape(GetLocalName()) << '\n';
    TXpgReadXML::ProcessingInstruction();
  }
  void Comment() override { FOut << "comment\t" << Escape(GetComment()) << '\n'; }

 private:
  std::ostream& FOut;
};

int PrintEvents(const std::string& fileName, bool general, std::size_t chunkSize) {
  ssruntime::TFileStream stream(fileName, ssruntime::TFileMode::fmOpenRead);
  TEventPrinter printer(std::cout);
  if (chunkSize > 0) printer.SetChunkSize(chunkSize);
  if (general) {
    (void)printer.ParseGeneral(stream);
  } else {
    (void)printer.Parse(stream);
  }
  std::cout.flush();
  return 0;
}

std::vector<std::string> SplitFields(const std::string& line) {
  // Empty fields count, a trailing one included ("attr\tk\t" is an empty value).
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(Unescape(std::string_view(line).substr(start, tab - start)));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

int WriteFromScript(const std::string& scriptName, const std::string& outName) {
  std::ifstream script(scriptName, std::ios::binary);
  if (!script) throw tools::EUsage{"cannot read script '" + scriptName + "'"};
  ssruntime::TFileStream out(outName, ssruntime::TFileMode::fmCreate);
  ssruntime::TXpgWriteXML writer;
  writer.BeginWrite(out);
  int lineNumber = 0;
  for (std::string line; std::getline(script, line);) {
    ++lineNumber;
    if (line.empty()) continue;
    const auto fields = SplitFields(line);
    const auto field = [&](std::size_t index) -> const std::string& {
      if (index >= fields.size())
        throw tools::EUsage{"script line " + std::to_string(lineNumber) + ": missing field"};
      return fields[index];
    };
    const std::string& verb = fields.front();
    if (verb == "attr") {
      writer.AddAttribute(field(1), field(2));
    } else if (verb == "raw") {
      writer.AddRawAttributes(field(1));
    } else if (verb == "begin") {
      writer.BeginElement(field(1));
    } else if (verb == "end") {
      writer.EndElement();
    } else if (verb == "empty") {
      writer.EmptyElement(field(1));
    } else if (verb == "text") {
      writer.SimpleTextElement(field(1), fields.size() > 2 ? fields[2] : std::string());
    } else if (verb == "pending") {
      writer.SetPendingText(fields.size() > 1 ? fields[1] : std::string());
    } else {
      throw tools::EUsage{"script line " + std::to_string(lineNumber) + ": unknown verb '" + verb +
                          "'"};
    }
  }
  writer.Flush();
  out.Close();
  return 0;
}

// The events of a document as flat records over one text arena: a start tag with its
// attributes and the text after it, or an end tag.
class TEventList : public TXpgReadXML {
 public:
  struct TText {
    std::uint32_t Offset, Length;
  };
  struct TEvent {
    bool Start;
    bool HasText;
    TText Name, Text;
    std::uint32_t FirstAttribute, AttributeCount;
  };

  void BeginTag() override {
    TEvent event{true,
                 HasText(),
                 Put(GetQName()),
                 {},
                 static_cast<std::uint32_t>(FAttributes.size() / 2),
                 static_cast<std::uint32_t>(Attributes().Count())};
    for (int i = 0; i < Attributes().Count(); ++i) {
      FAttributes.push_back(Put(Attributes().GetAttributes(i)));
      FAttributes.push_back(Put(Attributes().GetValues(i)));
    }
    if (event.HasText) event.Text = Put(GetText());
    FEvents.push_back(event);
  }
  void EndTag() override { FEvents.push_back(TEvent{false, false, {}, {}, 0, 0}); }

  // Room for a document of that many bytes, so that the lists do not move while it is read.
  void Reserve(std::size_t bytes) {
    FArena.reserve(bytes);
    FEvents.reserve(bytes / 16);
    FAttributes.reserve(bytes / 16);
  }

  void Write(ssruntime::TXpgWriteXML& writer) const {
    for (std::size_t i = 0; i < FEvents.size(); ++i) {
      const TEvent& event = FEvents[i];
      if (!event.Start) {
        writer.EndElement();
        continue;
      }
      for (std::uint32_t a = 0; a < event.AttributeCount; ++a)
        writer.AddAttribute(Get(FAttributes[2 * (event.FirstAttribute + a)]),
                            Get(FAttributes[2 * (event.FirstAttribute + a) + 1]));
      const std::string_view name = Get(event.Name);
      if (i + 1 < FEvents.size() && !FEvents[i + 1].Start) {
        // Nothing inside but perhaps text: one element.
        if (event.HasText) {
          writer.SimpleTextElement(name, Get(event.Text));
        } else {
          writer.EmptyElement(name);
        }
        ++i;
      } else if (event.HasText) {
        writer.BeginElementWithText(name, Get(event.Text));
      } else {
        writer.BeginElement(name);
      }
    }
  }

 private:
  TText Put(std::string_view text) {
    TText at{static_cast<std::uint32_t>(FArena.size()), static_cast<std::uint32_t>(text.size())};
    FArena.append(text);
    return at;
  }
  std::string_view Get(TText at) const {
    return std::string_view(FArena).substr(at.Offset, at.Length);
  }

  std::string FArena;
  std::vector<TText> FAttributes;  // name and value of each attribute, in turn
  std::vector<TEvent> FEvents;
};

int CopyEvents(const std::vector<std::string>& args) {
  tools::RequireArgs(args, 3, 4);
  const bool timing = args.size() == 4;
  if (timing && args[3] != "--timing") throw tools::EUsage{"unknown option '" + args[3] + "'"};
  ssruntime::TMemoryStream in;
  in.LoadFromFile(args[1]);
  sstool::TPhaseClock clock;
  TEventList events;
  events.Reserve(static_cast<std::size_t>(in.Size()));
  (void)events.Parse(in);
  clock.Mark();
  ssruntime::TMemoryStream out;
  ssruntime::TXpgWriteXML writer;
  writer.BeginWrite(out);
  events.Write(writer);
  writer.Flush();
  clock.Mark();
  out.SaveToFile(args[2]);
  if (timing) clock.Report(std::cerr);
  return 0;
}

int RunXml(const std::vector<std::string>& args) {
  if (args.empty()) throw tools::EUsage{"missing subcommand"};
  try {
    if (args[0] == "events") {
      tools::RequireArgs(args, 2, 3);
      const bool general = args.size() == 3;
      if (general && args[1] != "--general")
        throw tools::EUsage{"unknown option '" + args[1] + "'"};
      return PrintEvents(args.back(), general, 0);
    }
    if (args[0] == "chunk") {
      tools::RequireArgs(args, 3, 3);
      std::size_t chunkSize = 0;
      try {
        chunkSize = std::stoul(args[1]);
      } catch (const std::exception&) {
        throw tools::EUsage{"chunk size must be a number"};
      }
      if (chunkSize == 0) throw tools::EUsage{"chunk size must be at least 1"};
      return PrintEvents(args[2], false, chunkSize);
    }
    if (args[0] == "copy") return CopyEvents(args);
    if (args[0] == "write") {
      tools::RequireArgs(args, 3, 3);
      return WriteFromScript(args[1], args[2]);
    }
  } catch (const ssruntime::ESpreadsheet& error) {
    std::cout.flush();
    std::cerr << tools::MessageLines(error.what()) << "\n";
    return 2;
  }
  throw tools::EUsage{"unknown subcommand '" + args[0] + "'"};
}

const bool registered = tools::RegisterCommand(
    {"xml",
     "xml events [--general] FILE | xml chunk N FILE | xml write SCRIPT OUT | "
     "xml copy IN OUT [--timing]",
     RunXml});

}  // namespace
