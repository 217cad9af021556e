/*
 * Asks for an export format in a modal dialog and turns the chosen caption into the program's type
 * name. Execute tells whether OK was pressed; GetDestType then reads the selection.
 */
#include "ui/USelectDestFileTypeDlg.h"

#include "ui/EUi.h"
#include "ui/UControls.h"
#include "ui/UDialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

TSelectDestFileTypeDlg::TSelectDestFileTypeDlg(QWidget* parent)
    : QDialog(parent),
      FRgTargetFormat(new TRadioGroup(
          "&Format", {"SQL", "TXT", "CSV", "TSV", "Excel", "XML", "JSON", "Html"}, 8, this)) {
  setObjectName("SelectDestFileTypeDlg");
  setWindowTitle("Select Convert Type");
  FRgTargetFormat->setObjectName("rgTargetFormat");
  // Preselects "SQL", so OK without a choice gives "Sql".
  FRgTargetFormat->SetItemIndex(0);
  auto* label = new QLabel("Target Type", this);
  label->setObjectName("Label1");
  auto* next = new QPushButton("&OK", this);
  next->setObjectName("btnNext");
  next->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(next);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(FRgTargetFormat);
  layout->addLayout(buttons);
  connect(next, &QPushButton::clicked, this, [this] {
    FConfirmed = true;
    accept();
  });
}

bool TSelectDestFileTypeDlg::Execute() {
  // Only the OK button sets this again, so closing the window otherwise answers false.
  FConfirmed = false;
  Dialogs().Exec(*this);
  return FConfirmed;
}

// The match is exact: "TXT" gives "Txt", while "txt" raises the error. A caption added to the
// radio group needs its pair here too.
std::string TSelectDestFileTypeDlg::DestTypeOfItem(const std::string& item) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {"SQL", "Sql"},     {"TXT", "Txt"}, {"CSV", "Csv"},   {"TSV", "Tsv"},
      {"Excel", "Excel"}, {"XML", "Xml"}, {"JSON", "Json"}, {"Html", "Html"}};
  for (const auto& [name, type] : kTypes) {
    if (item == name) return type;
  }
  throw EUi("Wrong Export File Type: " + item);
}

std::string TSelectDestFileTypeDlg::GetDestType() const {
  return DestTypeOfItem(FRgTargetFormat->SelectedText());
}

}  // namespace ui
