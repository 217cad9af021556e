/*
 * Finds the run page's controls by object name and keeps pointers to them. Bind has to run before
 * a control is used; a package inside another is bound to the same form.
 */
#include "ui/URunPagePackages.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace ui {

void TProgressUIPackage::BindProgress(QWidget* form, const std::string& bar,
                                      const std::string& infix) {
  // The infix "Batch" gives "lblBatchMessage", the empty one "lblMessage".
  FBar = FindControlOrFailAs<QProgressBar>(form, bar);
  FMessageLabel = FindControlOrFailAs<QLabel>(form, "lbl" + infix + "Message");
  FNotifyLabel = FindControlOrFailAs<QLabel>(form, "lbl" + infix + "Notify");
  FPercentLabel = FindControlOrFailAs<QLabel>(form, "lbl" + infix + "Percent");
}

void TOutputUIPackage::Bind(QWidget* form) {
  BindProgress(form, "pbConvert", "");
  FMemo = FindControlOrFailAs<QPlainTextEdit>(form, "memOutput");
}

void TConvertExecuteUIPackage::Bind(QWidget* form) {
  FOutputPackage.Bind(form);
  FViewButton = FindControlOrFailAs<QPushButton>(form, "btnView");
}

void TConvertExecuteUIPackage::SetViewLastCaption() {
  // Needs Bind first, as the button is null until then.
  FViewButton->setText("View &Last");
}

void TNItemConvertExecuteUIPackage::Bind(QWidget* form) {
  TConvertExecuteUIPackage::Bind(form);
  FBatchPackage.Bind(form);
}

}  // namespace ui
