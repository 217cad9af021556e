// The viewer of a written output file: the file's text in a fixed-width editor, coloured by the
// file's kind (XML, JSON, SQL, INI, batch or shell script), in a window captioned with the
// file's name.
#pragma once

#include <QDialog>

#include <string>

namespace ui {

class TCodeEditor;

class TFileViewerForm : public QDialog {
 public:
  explicit TFileViewerForm(QWidget* parent);

  // Creates the viewer on the file, shows it modally and frees it.
  static void ShowFile(QWidget* parent, const std::string& fileName);
  // Caption := the file name; the highlighter by the extension; then the file's text.
  void LoadFile(const std::string& fileName);
  // A read-only viewer shows the text and takes no typing.
  void SetReadOnly(bool readOnly);
  // The lexer colouring the text ("XML", "JSON", "SQL", "Properties", "Batch", "Bash"); empty
  // for a kind without one.
  QString LexerName() const;

 private:
  TCodeEditor* FContent;
};

}  // namespace ui
