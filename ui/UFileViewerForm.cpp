/*
 * Shows a text file in a code editor that fills a dialog. ShowFile builds the dialog, loads the
 * file and only then runs it modally, so a file that can't be opened throws EUi before any window
 * appears.
 */
#include "ui/UFileViewerForm.h"

#include "ui/EUi.h"
#include "ui/UCodeEditor.h"
#include "ui/UControls.h"
#include "ui/UDialogs.h"

#include <QFile>
#include <QTextStream>
#include <QVBoxLayout>

namespace ui {

TFileViewerForm::TFileViewerForm(QWidget* parent)
    : QDialog(parent), FContent(new TCodeEditor(this, TTextLanguage::None)) {
  setObjectName("FileViewerForm");
  setWindowTitle("File");
  resize(624, 442);
  FContent->setObjectName("edtFileContent");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FContent);
}

void TFileViewerForm::SetReadOnly(bool readOnly) {
  FContent->setReadOnly(readOnly);
}

QString TFileViewerForm::LexerName() const {
  return FContent->LexerName();
}

void TFileViewerForm::ShowFile(QWidget* parent, const std::string& fileName) {
  TFileViewerForm viewer(parent);
  viewer.LoadFile(fileName);
  Dialogs().Exec(viewer);
}

void TFileViewerForm::LoadFile(const std::string& fileName) {
  // The caption changes before the open, so after a failed load it names the new file while the
  // editor keeps its earlier text.
  setWindowTitle(Q(fileName));
  QFile file(Q(fileName));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    throw EUi("Can not open \"" + fileName + "\": " + file.errorString().toStdString());
  // UTF-8 unless a byte-order mark says otherwise ("Unicode" outputs carry one).
  QTextStream text(&file);
  FContent->SetLanguage(LanguageOfFile(fileName));
  FContent->SetPlainText(text.readAll());
}

}  // namespace ui
