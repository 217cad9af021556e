// The packages of the run page: the progress of the running item with its output memo, the
// "View" button, and for runs of several items the item bar.
#pragma once

#include "ui/UConvertSessionViewConfiguration.h"

#include <string>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace ui {

// A progress bar with its message, notice and percent labels.
class TProgressUIPackage : public TPartUIPackage {
 public:
  QProgressBar* Bar() const { return FBar; }
  QLabel* MessageLabel() const { return FMessageLabel; }
  QLabel* NotifyLabel() const { return FNotifyLabel; }
  QLabel* PercentLabel() const { return FPercentLabel; }

 protected:
  // The bar of that name, and "lbl<infix>Message", "lbl<infix>Notify", "lbl<infix>Percent".
  void BindProgress(QWidget* form, const std::string& bar, const std::string& infix);

 private:
  QProgressBar* FBar = nullptr;
  QLabel* FMessageLabel = nullptr;
  QLabel* FNotifyLabel = nullptr;
  QLabel* FPercentLabel = nullptr;
};

// "pbConvert", "lblMessage", "lblNotify", "lblPercent", "memOutput".
class TOutputUIPackage : public TProgressUIPackage {
 public:
  void Bind(QWidget* form) override;
  QPlainTextEdit* Memo() const { return FMemo; }

 private:
  QPlainTextEdit* FMemo = nullptr;
};

// The item bar of a run of several items: "pbBatch", "lblBatchMessage", "lblBatchNotify",
// "lblBatchPercent".
class TProgressBatchOutputUIPackage : public TProgressUIPackage {
 public:
  void Bind(QWidget* form) override { BindProgress(form, "pbBatch", "Batch"); }
};

// The output package on the same page, and "btnView".
class TConvertExecuteUIPackage : public TPartUIPackage {
 public:
  void Bind(QWidget* form) override;
  TOutputUIPackage& OutputPackage() { return FOutputPackage; }
  QPushButton* ViewButton() const { return FViewButton; }
  // A run of many files shows the file of the item converted last.
  void SetViewLastCaption();

 private:
  TOutputUIPackage FOutputPackage;
  QPushButton* FViewButton = nullptr;
};

// The run page of several items: the inherited controls and the item bar.
class TNItemConvertExecuteUIPackage : public TConvertExecuteUIPackage {
 public:
  void Bind(QWidget* form) override;
  TProgressBatchOutputUIPackage& BatchPackage() { return FBatchPackage; }

 private:
  TProgressBatchOutputUIPackage FBatchPackage;
};

// The parts of a wizard of many items into many outputs, whose run page shows the item bar.
class TBatchConvertUIPackage : public TConvertUIPackage {
 public:
  TNItemConvertExecuteUIPackage& ExecutePackage() {
    return static_cast<TNItemConvertExecuteUIPackage&>(*Execute);
  }
};

}  // namespace ui
