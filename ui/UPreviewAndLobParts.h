// Parts a session can be given that no page of this program carries: the grid preview of a
// database destination (on the preview summary page) and the large-object options dialog with
// the controller of a page's "btnBlobFieldSetting" button. uitool shows them alone.
#pragma once

#include "ui/UConvertSessionViewConfiguration.h"
#include "ui/UWizardPages.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace conversion {
class TBlobUnloadOptions;
}

namespace ui {

// The simple summary page with "Label2" "Preview" and the sample grid "grdPreview" between the
// summary and the row settings.
class TPreviewSummaryDlg : public TSummaryDlg {
 public:
  explicit TPreviewSummaryDlg(QWidget* parent);
  void ShowSession(const conversion::TTaskSession& session) override;
};

// The package of the preview grid ("grdPreview").
class TGridPreviewUIPackage : public TPartUIPackage {
 public:
  void Bind(QWidget* form) override;
  QTableWidget* Grid() const { return FGrid; }

 private:
  QTableWidget* FGrid = nullptr;
};

// The sample rows of the source under the destination's column names; unselected columns are
// hidden (width 0).
class TGridPreviewController : public TPreviewController {
 public:
  void InitUI() override;
  void UpdateView() override;
  // Selects the whole grid column and scrolls it to the left edge when the columns are wider
  // than the grid.
  void SelectColumn(int column);
  void SourceChanged() override { ShowSampleRows(); }
  void FieldMapChanged() override;
  void SetDestOptions(conversion::TDestOptions* options) override { FDest = options; }
  void SetSourceOptions(conversion::TSourceOptions* options) { FSource = options; }

  void ShowSampleRows();
  void ShowHeaders();
  void HideUnselectedColumns();

 private:
  void ResetGrid();
  void FitColumn(int column, const std::string& text);

  QTableWidget* FGrid = nullptr;
  conversion::TDestOptions* FDest = nullptr;      // not owned
  conversion::TSourceOptions* FSource = nullptr;  // not owned
};

// "BLOB Unload Options": what large objects go out and whether into files of their own.
class TBlobUnloadOptionForm : public QDialog {
 public:
  explicit TBlobUnloadOptionForm(QWidget* parent);
  // An empty folder shows the documents folder, a file count of 0 shows 1000.
  void LoadFrom(const conversion::TBlobUnloadOptions& options);
  void SaveTo(conversion::TBlobUnloadOptions& options) const;
  // Shows the form modally; answers whether OK closed it.
  bool Execute();
  void SetBlobTypeName(const std::string& name);
  void SetClobTypeName(const std::string& name);
  bool Confirmed() const { return FConfirmed; }

 private:
  // The folder and the count take input only for separate files.
  void UpdateEnabled();

  QCheckBox* FExportBlob;
  QCheckBox* FExportClob;
  QCheckBox* FToSeparateFile;
  QLineEdit* FFolderRoot;
  QSpinBox* FFileCount;
  bool FConfirmed = false;
};

// The package of a page's LOB button ("btnBlobFieldSetting").
class TLobUnloadDetailUIPackage : public TPartUIPackage {
 public:
  void Bind(QWidget* form) override;
  QPushButton* BlobButton() const { return FBlobButton; }

 private:
  QPushButton* FBlobButton = nullptr;
};

// The button opens the LOB dialog on the options; OK stores the dialog's values.
class TLobUnloadDetailController : public TDataConvertController {
 public:
  // The check boxes name the large-object types of the source's dialect.
  TLobUnloadDetailController(const std::string& blobTypeName, const std::string& clobTypeName);
  ~TLobUnloadDetailController() override;
  void InitUI() override;
  void ShowOptions();
  TBlobUnloadOptionForm& LobForm() { return *FLobForm; }

 private:
  std::unique_ptr<TBlobUnloadOptionForm> FLobForm;
  QPushButton* FBlobButton = nullptr;
};

}  // namespace ui
