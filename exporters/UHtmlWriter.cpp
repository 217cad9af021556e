#include "exporters/UHtmlWriter.h"

#include "exporters/UCharsetName_p.h"

#include "conversion/UByteSet.h"

namespace exporters {

BRANNOCH_REGISTER_CLASS(THtmlWriter);

namespace {

constexpr std::string_view kPreludeHead = "<html>\r\n";
constexpr std::string_view kPreludeStyle =
    "<style type=\"text/css\">\r\n"
    "body { padding:0px; margin: 0px auto; text-align: center; background-color: #DEE3E7;}\r\n"
    "body,td { font-size: 12px; line-height:22px; color: #000000;}\r\n"
    "table { width: 90%; border-collapse: collapse; }\r\n"
    "td { border: 1px outset #D1D7DC;}\r\n"
    "</style>\r\n"
    "<body>\r\n"
    "<br />\r\n"
    "<table>\r\n";

// The markup characters a value may hold; most values hold none and are copied whole.
constexpr conversion::TByteSet kMarkup(0, {'&', '<', '>', '"'});

}  // namespace

void THtmlWriter::AppendEscaped(std::string& out, std::string_view text) {
  std::size_t copyFrom = 0;  // start of the run that goes out as it is
  for (std::size_t i = kMarkup.Find(text); i != std::string_view::npos;
       i = kMarkup.Find(text, copyFrom)) {
    std::string_view entity;
    switch (text[i]) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      default:
        entity = "&quot;";
        break;
    }
    out.append(text, copyFrom, i - copyFrom);
    out += entity;
    copyFrom = i + 1;
  }
  out.append(text, copyFrom, text.size() - copyFrom);
}

void THtmlWriter::BeforeWork() {
  OpenFile();
  std::string& line = Line();
  line.assign(kPreludeHead);
  // Without it a browser guesses the encoding, and guesses wrong for non-ASCII text.
  line += "<meta charset=\"" + CharsetOfEncoding(Encoding()) + "\">\r\n";
  line += kPreludeStyle;
  line += "<tr>\r\n";
  for (const std::string& name : GetFieldNames()) {
    line += "<td>";
    AppendEscaped(line, name);
    line += "</td>\r\n";
  }
  line += "</tr>\r\n";
  WriteText(line);
  line.clear();
}

void THtmlWriter::AfterWork() {
  if (IsOpen()) WriteText("</table>\r\n</body>\r\n</html>");
  TFlatFileWriter::AfterWork();
}

void THtmlWriter::SetValue(int columnIndex, const std::string& value) {
  std::string& line = Line();
  line += "<td>";
  AppendEscaped(line, value);
  line += "</td>\r\n";
  NoteValue(columnIndex, value);
}

void THtmlWriter::Write() {
  Line() += "</tr>\r\n";
  WriteText(Line());
}

}  // namespace exporters
