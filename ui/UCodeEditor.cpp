#include "ui/UCodeEditor.h"

#include <Qsci/qscilexerbash.h>
#include <Qsci/qscilexerbatch.h>
#include <Qsci/qscilexerjson.h>
#include <Qsci/qscilexerproperties.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qscilexerxml.h>

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>

namespace ui {

namespace {

// "Courier New" where it is installed, else the system's fixed-width font.
QFont FixedFont() {
  QFont font("Courier New");
  font.setStyleHint(QFont::Monospace);
  if (!QFontInfo(font).fixedPitch()) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  return font;
}

QsciLexer* NewLexer(TTextLanguage language, QObject* owner) {
  switch (language) {
    case TTextLanguage::Sql:
      return new QsciLexerSQL(owner);
    case TTextLanguage::Xml:
      return new QsciLexerXML(owner);
    case TTextLanguage::Json:
      return new QsciLexerJSON(owner);
    case TTextLanguage::Ini:
      return new QsciLexerProperties(owner);
    case TTextLanguage::Batch:
      return new QsciLexerBatch(owner);
    case TTextLanguage::Shell:
      return new QsciLexerBash(owner);
    case TTextLanguage::None:
      break;
  }
  return nullptr;
}

}  // namespace

TTextLanguage LanguageOfFile(const std::string& fileName) {
  const QString suffix = QFileInfo(QString::fromStdString(fileName)).suffix().toLower();
  if (suffix == "sql") return TTextLanguage::Sql;
  if (suffix == "xml") return TTextLanguage::Xml;
  if (suffix == "json") return TTextLanguage::Json;
  if (suffix == "ini") return TTextLanguage::Ini;
  if (suffix == "bat") return TTextLanguage::Batch;
  if (suffix == "sh") return TTextLanguage::Shell;
  return TTextLanguage::None;
}

TCodeEditor::TCodeEditor(QWidget* parent, TTextLanguage language)
    : QsciScintilla(parent), FFont(FixedFont()) {
  // Texts are UTF-8 everywhere in the program; the editor's own default is Latin-1.
  setUtf8(true);
  setEolMode(EolUnix);
  setFont(FFont);
  // No margin of markers: the text starts at the left edge, as in a plain editor.
  setMarginWidth(1, 0);
  setScrollWidth(1);
  setScrollWidthTracking(true);
  SetLanguage(language);
}

void TCodeEditor::SetLanguage(TTextLanguage language) {
  QsciLexer* old = lexer();
  QsciLexer* fresh = NewLexer(language, this);
  if (fresh != nullptr) {
    // Every style in the one fixed-width font, so columns stay aligned; keywords keep their
    // bold and comments their italics.
    fresh->setDefaultFont(FFont);
    for (int style = 0; style <= QsciScintillaBase::STYLE_MAX; ++style) {
      if (fresh->description(style).isEmpty()) continue;
      const QFont own = fresh->defaultFont(style);
      QFont font = FFont;
      font.setBold(own.bold());
      font.setItalic(own.italic());
      fresh->setFont(font, style);
    }
  }
  setLexer(fresh);
  if (fresh == nullptr) setFont(FFont);
  delete old;
  FLanguage = language;
}

QString TCodeEditor::LexerName() const {
  return lexer() == nullptr ? QString() : QString::fromLatin1(lexer()->language());
}

QString TCodeEditor::PlainText() const {
  return text();
}

void TCodeEditor::SetPlainText(const QString& text) {
  QString lines = text;
  lines.replace("\r\n", "\n");
  lines.replace('\r', '\n');
  setText(lines);
}

QString TCodeEditor::SelectedOrAll() const {
  // Asked of the text itself: the editor's own flag of a selection stays set when typing
  // replaces a selected text (after Select All, say), and its selected text is then empty.
  if (SendScintilla(SCI_GETSELECTIONEMPTY) != 0) return text();
  const auto start = static_cast<int>(SendScintilla(SCI_GETSELECTIONSTART));
  const auto end = static_cast<int>(SendScintilla(SCI_GETSELECTIONEND));
  return text(start, end);
}

void TCodeEditor::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !isListActive() &&
      !isCallTipActive()) {
    event->ignore();
    return;
  }
  QsciScintilla::keyPressEvent(event);
}

void TCodeEditor::SetWordWrap(bool on) {
  setWrapMode(on ? WrapWord : WrapNone);
}

}  // namespace ui
