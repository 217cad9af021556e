// "Select Convert Type": the format of an export's destination.
#pragma once

#include <QDialog>

#include <string>

namespace ui {

class TRadioGroup;

class TSelectDestFileTypeDlg : public QDialog {
 public:
  explicit TSelectDestFileTypeDlg(QWidget* parent);
  bool Confirmed() const { return FConfirmed; }
  void ResetConfirmed() { FConfirmed = false; }
  // Shows modally; the choice survives between showings.
  bool Execute();
  // "Sql", "Txt", "Csv", "Tsv", "Excel", "Xml", "Json", "Html" for the chosen item; throws
  // "Wrong Export File Type: <item>" for any other.
  std::string GetDestType() const;
  static std::string DestTypeOfItem(const std::string& item);

 private:
  TRadioGroup* FRgTargetFormat;
  bool FConfirmed = false;
};

}  // namespace ui
