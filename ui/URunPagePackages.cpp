#include "ui/URunPagePackages.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace ui {

void TOutputUIPackage::Bind(QWidget* form) {
  FBar = FindControlOrFailAs<QProgressBar>(form, "pbConvert");
  FMessageLabel = FindControlOrFailAs<QLabel>(form, "lblMessage");
  FNotifyLabel = FindControlOrFailAs<QLabel>(form, "lblNotify");
  FPercentLabel = FindControlOrFailAs<QLabel>(form, "lblPercent");
  FMemo = FindControlOrFailAs<QPlainTextEdit>(form, "memOutput");
}

void TProgressBatchOutputUIPackage::Bind(QWidget* form) {
  FBar = FindControlOrFailAs<QProgressBar>(form, "pbBatch");
  FMessageLabel = FindControlOrFailAs<QLabel>(form, "lblBatchMessage");
  FNotifyLabel = FindControlOrFailAs<QLabel>(form, "lblBatchNotify");
  FPercentLabel = FindControlOrFailAs<QLabel>(form, "lblBatchPercent");
}

void TConvertExecuteUIPackage::Bind(QWidget* form) {
  FOutputPackage.Bind(form);
  FViewButton = FindControlOrFailAs<QPushButton>(form, "btnView");
}

void TConvertExecuteUIPackage::SetViewLastCaption() {
  FViewButton->setText("View &Last");
}

void TNItemConvertExecuteUIPackage::Bind(QWidget* form) {
  TConvertExecuteUIPackage::Bind(form);
  FBatchPackage.Bind(form);
}

}  // namespace ui
