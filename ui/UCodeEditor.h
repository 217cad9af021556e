// The editors of SQL text and the viewer of written files: text in a fixed-width font,
// coloured by its language with the lexers of QScintilla's editor.
#pragma once

#include <Qsci/qsciscintilla.h>

#include <string>

namespace ui {

enum class TTextLanguage { None, Sql, Xml, Json, Ini, Batch, Shell };

// The language of a file by its extension, letter case aside: ".sql", ".xml", ".json", ".ini",
// ".bat" (batch) and ".sh" (shell); None for any other.
TTextLanguage LanguageOfFile(const std::string& fileName);

class TCodeEditor : public QsciScintilla {
 public:
  explicit TCodeEditor(QWidget* parent, TTextLanguage language = TTextLanguage::Sql);

  // Colours the text as the language's lexer reads it; None shows it plain.
  void SetLanguage(TTextLanguage language);
  TTextLanguage Language() const { return FLanguage; }
  // The lexer's name ("SQL", "XML", "JSON", "Properties", "Batch", "Bash"), empty without one.
  QString LexerName() const;

  // The text, its lines ended by "\n".
  QString PlainText() const;
  // Any line ends (CR LF, CR) become "\n".
  void SetPlainText(const QString& text);
  // The selected part of the text now in the editor, or the whole text when none is selected.
  QString SelectedOrAll() const;
  void SetWordWrap(bool on);

 protected:
  // Escape is the window's (it closes a dialog) while the editor shows no list or tip.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QFont FFont;
  TTextLanguage FLanguage = TTextLanguage::None;
};

}  // namespace ui
