#include "ui/URunPagePackages.h"

#include "ui/EUi.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace ui {

namespace {

template <class T>
T* ControlOrFail(QWidget* form, const std::string& name) {
  auto* control = qobject_cast<T*>(FindControlOrFail(form, name));
  if (control == nullptr)
    throw EUi("Can not find '" + name + "' in '" + form->objectName().toStdString() + "'");
  return control;
}

}  // namespace

void TOutputUIPackage::Bind(QWidget* form) {
  FBar = ControlOrFail<QProgressBar>(form, "pbConvert");
  FMessageLabel = ControlOrFail<QLabel>(form, "lblMessage");
  FNotifyLabel = ControlOrFail<QLabel>(form, "lblNotify");
  FPercentLabel = ControlOrFail<QLabel>(form, "lblPercent");
  FMemo = ControlOrFail<QPlainTextEdit>(form, "memOutput");
}

void TProgressBatchOutputUIPackage::Bind(QWidget* form) {
  FBar = ControlOrFail<QProgressBar>(form, "pbBatch");
  FMessageLabel = ControlOrFail<QLabel>(form, "lblBatchMessage");
  FNotifyLabel = ControlOrFail<QLabel>(form, "lblBatchNotify");
  FPercentLabel = ControlOrFail<QLabel>(form, "lblBatchPercent");
}

void TConvertExecuteUIPackage::Bind(QWidget* form) {
  FOutputPackage.Bind(form);
  FViewButton = ControlOrFail<QPushButton>(form, "btnView");
}

void TConvertExecuteUIPackage::SetViewLastCaption() {
  FViewButton->setText("View &Last");
}

void TNItemConvertExecuteUIPackage::Bind(QWidget* form) {
  TConvertExecuteUIPackage::Bind(form);
  FBatchPackage.Bind(form);
}

}  // namespace ui
