// The viewer of a written output file: the file's text in a fixed-width editor, coloured by the
// file's kind (XML, JSON, SQL, INI, batch), in a window captioned with the file's name.
#pragma once

#include <QDialog>

#include <string>

class QPlainTextEdit;
class QSyntaxHighlighter;

namespace ui {

class TFileViewerForm : public QDialog {
 public:
  explicit TFileViewerForm(QWidget* parent);

  // Creates the viewer on the file, shows it modally and frees it.
  static void ShowFile(QWidget* parent, const std::string& fileName);
  // Caption := the file name; the highlighter by the extension; then the file's text.
  void LoadFile(const std::string& fileName);
  // A read-only viewer shows the text and takes no typing.
  void SetReadOnly(bool readOnly);
  // The highlighter in use ("synXML", ...); null for a kind without one.
  QSyntaxHighlighter* Highlighter() const { return FHighlighter; }

 private:
  QPlainTextEdit* FContent;
  QSyntaxHighlighter* FHighlighter = nullptr;
};

}  // namespace ui
