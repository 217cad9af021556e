// sstool commands over the workbook's style sheet and shared-string table: each runs a list of
// operations on a fresh object and prints what they answer. Engine errors print their message
// on stderr and exit 2; malformed operations are usage errors (exit 1).
#include "spreadsheet/core/styles/Xc12DataSST5.h"
#include "spreadsheet/core/styles/Xc12DataStyleSheet5.h"
#include "spreadsheet/runtime/ESpreadsheet.h"
#include "tools/common/ToolCommands.h"
#include "tools/sstool/EngineCall.h"
#include "tools/sstool/JsonText.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

using namespace sscore;

using sstool::EngineCall;

// The whole text has to be one decimal number that fits an int. from_chars skips no leading space
// and takes no plus sign, so "12x", " 12", "+5" and the empty text are all usage errors, while
// "-3" gives -3.
int ParseInt(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size())
    throw tools::EUsage{"not a number: " + std::string(text)};
  return value;
}

using sstool::JsonString;

// Binary mode keeps carriage returns and other bytes as they are in the file. A file that cannot
// be opened throws the engine's exception type, not EUsage, so it counts as an engine error. An
// empty file gives an empty string.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ssruntime::ESpreadsheet("cannot read '" + path + "'");
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// All operations work on one table in argument order, so an index printed by an earlier "+" can be
// used by a later "-N" or "?N". Those before a malformed one have already run and printed their
// answers.
int SstRun(const std::vector<std::string>& args) {
  std::size_t first = 0;
  // The switch counts only as the first argument. Further on, "--xls" lands in the "-" branch,
  // where ParseInt rejects "-xls".
  const bool xls = !args.empty() && args[0] == "--xls";
  if (xls) first = 1;
  return EngineCall([&] {
    TXc12DataStyleSheet styles;
    TXc12DataSST table(&styles);
    table.SetIsExcel97(xls);
    for (std::size_t i = first; i < args.size(); ++i) {
      const std::string& op = args[i];
      if (op == "#") {
        std::cout << "count " << table.Count() << " free " << table.FreeSlots() << "\n";
      } else if (op.starts_with("+@")) {
        // This prefix is tested before the plain "+", which would otherwise add the file name as
        // text. A text that itself begins with "@" therefore has to come from a file.
        const int index = table.AddString(ReadWholeFile(op.substr(2)));
        table.AddRef(index);
        std::cout << index << "\n";
      } else if (op.starts_with("+")) {
        const int index = table.AddString(std::string_view(op).substr(1));
        // Each "+" takes one reference for itself, the counterpart of the one that "-N" releases.
        table.AddRef(index);
        std::cout << index << "\n";
      } else if (op.starts_with("-")) {
        table.Release(ParseInt(std::string_view(op).substr(1)));
      } else if (op.starts_with("?")) {
        const int index = ParseInt(std::string_view(op).substr(1));
        // A slot without an item prints a bare nil, which stays distinct from a stored text "nil",
        // printed as a JSON string.
        std::cout << (table.GetItems(index) ? JsonString(table.GetItemText(index)) : "nil") << "\n";
      } else {
        throw tools::EUsage{"unknown operation: " + op};
      }
    }
    return 0;
  });
}

// Adds each newline-terminated line as a string and takes a reference for it, repeated lines
// included. An empty line adds the empty string, and a carriage return before the newline stays
// part of the text.
int SstLines(const std::vector<std::string>& args) {
  tools::RequireArgs(args, 1, 1);
  return EngineCall([&] {
    TXc12DataStyleSheet styles;
    TXc12DataSST table(&styles);
    const std::string content = ReadWholeFile(args[0]);
    std::size_t lines = 0;
    // The newline ends a line, it does not separate two: for "a\nb\n" the loop adds [0,1) and
    // [2,3), then finds no newline from 4 on and stops with lines at 2.
    for (std::size_t start = 0, end; (end = content.find('\n', start)) != std::string::npos;
         start = end + 1) {
      table.AddRef(table.AddString(std::string_view(content).substr(start, end - start)));
      ++lines;
    }
    std::cout << "lines " << lines << " entries " << table.Count() << "\n";
    return 0;
  });
}

int RunSst(const std::vector<std::string>& args) {
  if (args.empty()) throw tools::EUsage{"sst needs a subcommand: run or lines"};
  // The subcommand is dropped so that SstRun finds its switch, and SstLines its file, at index 0.
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "run") return SstRun(rest);
  if (args[0] == "lines") return SstLines(rest);
  throw tools::EUsage{"unknown sst subcommand: " + args[0]};
}

// Every slot is listed with its index, and one that is empty or has no font shows "-", so the
// positions stay readable. Each entry brings its own leading space, so the caller puts its label
// directly in front.
std::string XFList(const TXc12XFs& xfs) {
  std::string line;
  for (std::size_t i = 0; i < xfs.Count(); ++i) {
    const TXc12XF* xf = xfs.GetItems(i);
    line += " " + std::to_string(i) + ":" + (xf && xf->GetFont() ? xf->GetFont()->GetName() : "-");
  }
  return line;
}

void DumpStyles(TXc12DataStyleSheet& styles) {
  std::cout << "numfmts " << styles.NumFmts().Count();
  for (std::size_t i = 0; i < styles.NumFmts().Count(); ++i) {
    const TXc12NumberFormat* format = styles.NumFmts().GetItems(i);
    // The count above covers all slots, but only custom formats are named, each with its index.
    if (format && format->IsCustom()) std::cout << " custom " << i << ":" << format->GetValue();
  }
  std::cout << "\nfonts";
  for (std::size_t i = 0; i < styles.Fonts().Count(); ++i)
    std::cout << " " << styles.Fonts()[i].GetName();
  std::cout << "\nfills";
  for (std::size_t i = 0; i < styles.Fills().Count(); ++i)
    std::cout << " " << FillPatternName(styles.Fills()[i].GetPatternType());
  std::cout << "\nborders " << styles.Borders().Count() << "\n";
  std::cout << "xfs" << XFList(styles.XFs()) << "\n";
  std::cout << "stylexfs" << XFList(styles.StyleXFs()) << "\n";
  std::cout << "cellstyles";
  for (std::size_t i = 0; i < styles.CellStyles().Count(); ++i)
    std::cout << " " << styles.CellStyles()[i].GetName();
  std::cout << "\n";
}

// Runs one "name=value" operation of styles run.
void StyleOperation(TXc12DataStyleSheet& styles, const std::string& op) {
  // The split is at the first "=", so "font=A=B" has the value "A=B". Without any "=", name is the
  // whole operation and value is empty, which ParseInt then rejects where a number is needed.
  const std::size_t equals = op.find('=');
  const std::string name = op.substr(0, equals);
  const std::string value = equals == std::string::npos ? std::string() : op.substr(equals + 1);
  const auto fontAt = [&](const std::string& text) {
    return styles.Fonts().GetItems(static_cast<std::size_t>(ParseInt(text)));
  };
  const auto newXF = [&](TXc12XFs& list) {
    TXc12XF& xf = list.Add();
    // The default parts go in first, so that the font chosen by the operation is set last and
    // stands.
    styles.SetDefaultParts(xf);
    xf.SetFont(fontAt(value));
    std::cout << xf.Index() << "\n";
  };
  if (name == "font" || name == "runfont") {
    auto font = std::make_unique<TXc12Font>(nullptr);
    font->SetName(value);
    // The size is fixed, so the fonts made here differ only by name.
    font->SetSize(11);
    if (name == "runfont") {
      // Here the font is only lent for the call and destroyed at the end of the branch. The other
      // branch hands its ownership to the font list.
      std::cout << styles.XFEditor().UseFont(*font).Index() << "\n";
    } else {
      std::cout << styles.Fonts().AddFont(std::move(font)).Index() << "\n";
    }
  } else if (name == "xf") {
    newXF(styles.XFs());
  } else if (name == "sxf") {
    newXF(styles.StyleXFs());
  } else if (name == "xf0") {
    // Changes the default XF in place, so there is no new index to print.
    styles.XFs().GetDefault()->SetFont(fontAt(value));
  } else if (name == "use") {
    styles.XFEditor().UseXFIndex(ParseInt(value));
  } else if (name == "release") {
    styles.XFEditor().ReleaseXFIndex(ParseInt(value));
  } else if (name == "numfmt") {
    // Only the first colon separates, because a format may hold colons itself: "164:h:mm" stores
    // "h:mm" at 164.
    const std::size_t colon = value.find(':');
    if (colon == std::string::npos) throw tools::EUsage{"expected numfmt=I:TEXT: " + op};
    styles.NumFmts().StoreFormat(value.substr(colon + 1), ParseInt(value.substr(0, colon)));
  } else if (op == "purge") {
    // purge and dump take no value and are compared with the whole operation, so "dump=1" is
    // unknown.
    styles.BeforeWrite();
  } else if (op == "dump") {
    DumpStyles(styles);
  } else {
    throw tools::EUsage{"unknown operation: " + op};
  }
}

// One style sheet serves the whole run, so later operations can use the indexes printed by earlier
// ones. A run without operations is valid and prints nothing.
int RunStyles(const std::vector<std::string>& args) {
  if (args.empty() || args[0] != "run") throw tools::EUsage{"styles needs the subcommand run"};
  return EngineCall([&] {
    TXc12DataStyleSheet styles;
    for (std::size_t i = 1; i < args.size(); ++i) StyleOperation(styles, args[i]);
    return 0;
  });
}

const bool registeredSst = tools::RegisterCommand(
    {"sst", "sst run [--xls] (+TEXT|+@FILE|-N|?N|#)... | sst lines FILE", RunSst});
const bool registeredStyles = tools::RegisterCommand(
    {"styles",
     "styles run (font=NAME|runfont=NAME|xf=F|xf0=F|sxf=F|use=X|release=X|numfmt=I:TEXT|purge|"
     "dump)...",
     RunStyles});

}  // namespace
