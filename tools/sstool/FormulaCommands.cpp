// sstool formula ... and sstool biff decode: the formula units of the spreadsheet engine on the
// command line. Sheets named with --sheets S1,S2,... exist in the workbook the formulas compile
// against (sheet index 0 is the formula's own sheet); without it the workbook has "Sheet1".
// Engine errors print their message on stderr and exit with 2.
#include "spreadsheet/runtime/ESpreadsheet.h"
#include "spreadsheet/runtime/XLSDecodeFmla5.h"
#include "spreadsheet/runtime/XLSFormula5.h"
#include "spreadsheet/runtime/XLSTokenizer5.h"
#include "tools/common/ToolCommands.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace sstool {
// BiffEncodeCommand.cpp
int RunBiffEncode(const std::vector<std::string>& args);
// These two are declared by hand rather than through a header, so a changed parameter list shows
// up only when linking, and the return types must be kept in step with the definitions by eye.
std::vector<std::string> TakeBiffLists(const std::vector<std::string>& args, std::size_t first);
ssruntime::TFmla97NameFn BiffNames(const std::vector<std::string>& args);
}  // namespace sstool

namespace {

using ssruntime::TXLSFormulaSheets;

// Status for errors the engine throws; bad arguments leave the commands as tools::EUsage
// exceptions.
constexpr int kEngineErrorExit = 2;

// Splits off "--sheets S1,S2" and fills the model's sheets; returns the remaining arguments.
std::vector<std::string> TakeSheets(const std::vector<std::string>& args,
                                    TXLSFormulaSheets& model) {
  std::vector<std::string> rest;
  // The default stands only while no --sheets option is met.
  model.Sheets = {"Sheet1"};
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--sheets") {
      rest.push_back(args[i]);
      continue;
    }
    if (i + 1 >= args.size()) throw tools::EUsage{"--sheets needs a list of sheet names"};
    // Clearing drops the default and the names of an earlier --sheets, so the last list given wins
    // and lists are not joined.
    model.Sheets.clear();
    std::stringstream list(args[++i]);
    // Names are split at commas and kept as they are: "A,,B" gives three sheets, the middle one
    // with an empty name, while "A," gives just A and an empty value leaves the model with no
    // sheets.
    for (std::string name; std::getline(list, name, ',');) model.Sheets.push_back(name);
  }
  return rest;
}

// Gives two uppercase digits per byte with single spaces between, so the bytes 30 and 1 become "1E
// 01"; no bytes give an empty text.
std::string HexText(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (std::uint8_t byte : bytes) {
    // Four characters are just enough for the space, two digits and the closing null.
    char digits[4];
    std::snprintf(digits, sizeof digits, "%s%02X", text.empty() ? "" : " ", byte);
    text += digits;
  }
  return text;
}

// The words are joined before they are cut into pairs, so "1E01", "1E 01" and even "1" "E01" all
// give the bytes 1E 01.
std::vector<std::uint8_t> ParseHex(const std::vector<std::string>& words) {
  std::string digits;
  for (const auto& word : words) {
    for (char ch : word) {
      if (ch != ' ') digits += ch;
    }
  }
  // An even count is needed for the loop below, which reads two digits at a time and would
  // otherwise run past the end.
  if (digits.size() % 2 != 0) throw tools::EUsage{"hex bytes need two digits each"};
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data() + i, digits.data() + i + 2, value, 16);
    // Comparing the end catches a pair that is hex only in part: for "1G" the parse succeeds with
    // 1 but stops after one character.
    if (ec != std::errc() || end != digits.data() + i + 2)
      throw tools::EUsage{"not a hex byte: " + digits.substr(i, 2)};
    bytes.push_back(static_cast<std::uint8_t>(value));
  }
  return bytes;
}

// The whole text must be a decimal number within the range of int: "-3" passes, while "+3", "3x"
// and an empty text are usage errors.
int ParseInt(const std::string& text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size())
    throw tools::EUsage{"not an integer: " + text};
  return value;
}

std::vector<std::uint8_t> Compile(TXLSFormulaSheets& model, const std::string& text) {
  std::vector<std::uint8_t> code;
  ssruntime::EncodeFormulaText(model, text, code, 0);
  return code;
}

// Sheet names come from the model passed in, so code made by Compile has to be decoded with the
// same model.
std::string Decode(TXLSFormulaSheets& model, const std::vector<std::uint8_t>& code) {
  ssruntime::TXLSFormulaHandler handler(model);
  return handler.DecodeFormula(nullptr, 0, code, true);
}

int RunFormula(const std::vector<std::string>& args) {
  if (args.empty()) throw tools::EUsage{"missing formula subcommand"};
  const std::string& command = args[0];
  TXLSFormulaSheets model;
  // Runs ahead of the subcommand choice, so --sheets may stand anywhere after the subcommand and
  // the argument counts below don't include it.
  const std::vector<std::string> rest = TakeSheets({args.begin() + 1, args.end()}, model);
  try {
    if (command == "tokens") {
      tools::RequireArgs(rest, 1, 1);
      ssruntime::TXLSTokenizer tokenizer(model.Errors());
      tokenizer.SetText(rest[0]);
      const auto tokens = tokenizer.Tokenize();
      // With no token list the command prints nothing and still ends with status 0.
      if (!tokens) return 0;
      for (const auto& token : tokens->Items()) {
        std::cout << ssruntime::TokenKindName(token.Kind);
        // The value type tells which member of the token holds its value; a token of any other
        // type prints its kind alone.
        switch (token.ValueType) {
          case ssruntime::TXLSTokenValueType::Integer:
            std::cout << ' ' << token.AsInteger;
            break;
          case ssruntime::TXLSTokenValueType::Float:
            // Uses the stream's default six significant digits, so 3.14159265 shows as 3.14159.
            std::cout << ' ' << token.AsFloat;
            break;
          case ssruntime::TXLSTokenValueType::String:
            std::cout << ' ' << token.AsString;
            break;
          default:
            break;
        }
        std::cout << '\n';
      }
    } else if (command == "encode") {
      tools::RequireArgs(rest, 1, 1);
      std::cout << HexText(Compile(model, rest[0])) << '\n';
    } else if (command == "decode") {
      tools::RequireArgs(rest, 1, 1000);
      std::cout << Decode(model, ParseHex(rest)) << '\n';
    } else if (command == "roundtrip") {
      tools::RequireArgs(rest, 1, 1);
      std::cout << Decode(model, Compile(model, rest[0])) << '\n';
    } else if (command == "shift") {
      tools::RequireArgs(rest, 3, 3);
      // The formula is compiled before the deltas are parsed, so an engine error in the text is
      // reported ahead of a bad delta. The offset then changes the code in place and the changed
      // code is decoded.
      std::vector<std::uint8_t> code = Compile(model, rest[0]);
      ssruntime::OffsetRelativeRefs(code,
                                    {.ColDelta = ParseInt(rest[1]), .RowDelta = ParseInt(rest[2])});
      std::cout << Decode(model, code) << '\n';
    } else {
      throw tools::EUsage{"unknown formula subcommand '" + command + "'"};
    }
  } catch (const ssruntime::ESpreadsheet& error) {
    std::cerr << tools::MessageLines(error.what()) << '\n';
    return kEngineErrorExit;
  }
  return 0;
}

int RunBiff(const std::vector<std::string>& args) {
  // Handed on before the try block below, so engine errors of encode are not caught here.
  if (!args.empty() && args[0] == "encode")
    return sstool::RunBiffEncode({args.begin() + 1, args.end()});
  if (args.empty() || args[0] != "decode") throw tools::EUsage{"expected 'biff decode HEX'"};
  // Starts at 1 to skip the word "decode"; what comes back is read as hex digits.
  const std::vector<std::string> rest = sstool::TakeBiffLists(args, 1);
  tools::RequireArgs(rest, 1, 1000);
  try {
    const std::vector<std::uint8_t> tokens = ParseHex(rest);
    // The names are looked up from the full arguments, because rest is used for the hex words
    // alone.
    std::cout << ssruntime::DecodeFmla97(tokens, ',', sstool::BiffNames(args), 0, 0) << '\n';
  } catch (const ssruntime::ESpreadsheet& error) {
    std::cerr << tools::MessageLines(error.what()) << '\n';
    return kEngineErrorExit;
  }
  return 0;
}

// Nothing reads this variable; its initializer registers the commands during static
// initialization. Because of the &&, biff is registered only if registering formula returned true.
const bool kRegistered =
    tools::RegisterCommand(
        {"formula",
         "formula tokens TEXT | encode [--sheets S1,S2,...] TEXT | decode "
         "[--sheets ...] HEX | roundtrip [--sheets ...] TEXT | shift TEXT DCOL DROW",
         RunFormula}) &&
    tools::RegisterCommand(
        {"biff", "biff decode|encode [--sheets S1,S2] [--names N1,N2] HEX|TEXT", RunBiff});

}  // namespace
