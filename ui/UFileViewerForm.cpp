#include "ui/UFileViewerForm.h"

#include "ui/EUi.h"
#include "ui/UControls.h"
#include "ui/UDialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextStream>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace ui {

namespace {

// Colours the matches of a few patterns, line by line.
class TRuleHighlighter : public QSyntaxHighlighter {
 public:
  struct TRule {
    QRegularExpression Pattern;
    QTextCharFormat Format;
  };
  TRuleHighlighter(QObject* owner, const char* name, std::vector<TRule> rules)
      : QSyntaxHighlighter(owner), FRules(std::move(rules)) {
    setObjectName(name);
  }

 protected:
  void highlightBlock(const QString& text) override {
    for (const TRule& rule : FRules) {
      auto matches = rule.Pattern.globalMatch(text);
      while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        setFormat(static_cast<int>(match.capturedStart()), static_cast<int>(match.capturedLength()),
                  rule.Format);
      }
    }
  }

 private:
  std::vector<TRule> FRules;
};

QTextCharFormat Coloured(Qt::GlobalColor colour, bool bold = false) {
  QTextCharFormat format;
  format.setForeground(colour);
  if (bold) format.setFontWeight(QFont::Bold);
  return format;
}

TRuleHighlighter::TRule Rule(const char* pattern, QTextCharFormat format, bool ignoreCase = false) {
  QRegularExpression expression(pattern);
  if (ignoreCase) expression.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
  return {expression, std::move(format)};
}

// The highlighter of an extension (lower case, with its point); null for any other.
QSyntaxHighlighter* NewHighlighter(QObject* owner, const QString& extension) {
  const auto quoted = Rule(R"("(?:[^"\\]|\\.)*")", Coloured(Qt::darkRed));
  if (extension == ".xml")
    return new TRuleHighlighter(owner, "synXML",
                                {Rule(R"(</?[^\s>/]+|/?>)", Coloured(Qt::darkBlue, true)),
                                 Rule(R"(\s[\w:.-]+=)", Coloured(Qt::red)), quoted,
                                 Rule(R"(<!--.*-->)", Coloured(Qt::darkGreen))});
  if (extension == ".json")
    return new TRuleHighlighter(
        owner, "synJS",
        {Rule(R"(\b(?:true|false|null)\b)", Coloured(Qt::darkBlue, true)),
         Rule(R"(-?\b\d+(?:\.\d+)?(?:[eE][-+]?\d+)?\b)", Coloured(Qt::darkMagenta)), quoted});
  if (extension == ".sql")
    return new TRuleHighlighter(
        owner, "synSQL",
        {Rule(R"(\b(?:select|from|where|insert|into|values|update|set|delete|merge|on|using|when|)"
              R"(matched|then|create|table|null|and|or|not|replace|conflict|do)\b)",
              Coloured(Qt::darkBlue, true), true),
         Rule(R"('(?:[^']|'')*')", Coloured(Qt::darkRed)),
         Rule(R"(--.*$)", Coloured(Qt::darkGreen))});
  if (extension == ".ini")
    return new TRuleHighlighter(owner, "synINI",
                                {Rule(R"(^[^=\[;]+(?==))", Coloured(Qt::darkBlue)),
                                 Rule(R"(^\[.*\])", Coloured(Qt::darkRed, true)),
                                 Rule(R"(^;.*$)", Coloured(Qt::darkGreen))});
  if (extension == ".bat")
    return new TRuleHighlighter(
        owner, "synBat",
        {Rule(R"(\b(?:echo|set|call|goto|if|exist|not|for|in|do|exit|cd|start)\b)",
              Coloured(Qt::darkBlue, true), true),
         Rule(R"(%[^%\s]+%)", Coloured(Qt::darkMagenta)), quoted,
         Rule(R"(^\s*(?:rem\b|::).*$)", Coloured(Qt::darkGreen), true)});
  return nullptr;
}

}  // namespace

TFileViewerForm::TFileViewerForm(QWidget* parent) : QDialog(parent) {
  setObjectName("FileViewerForm");
  setWindowTitle("File");
  resize(624, 442);
  FContent = new QPlainTextEdit(this);
  FContent->setObjectName("edtFileContent");
  FContent->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont font("Courier New");
  font.setStyleHint(QFont::Monospace);
  if (!QFontInfo(font).fixedPitch()) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  FContent->setFont(font);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FContent);
}

void TFileViewerForm::SetReadOnly(bool readOnly) {
  FContent->setReadOnly(readOnly);
}

void TFileViewerForm::ShowFile(QWidget* parent, const std::string& fileName) {
  TFileViewerForm viewer(parent);
  viewer.LoadFile(fileName);
  Dialogs().Exec(viewer);
}

void TFileViewerForm::LoadFile(const std::string& fileName) {
  setWindowTitle(Q(fileName));
  delete FHighlighter;
  FHighlighter = nullptr;
  QFile file(Q(fileName));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    throw EUi("Can not open \"" + fileName + "\": " + file.errorString().toStdString());
  // UTF-8 unless a byte-order mark says otherwise ("Unicode" outputs carry one).
  QTextStream text(&file);
  FContent->setPlainText(text.readAll());
  const QString suffix = QFileInfo(Q(fileName)).suffix().toLower();
  FHighlighter = NewHighlighter(this, suffix.isEmpty() ? QString() : "." + suffix);
  if (FHighlighter != nullptr) FHighlighter->setDocument(FContent->document());
}

}  // namespace ui
