// The page that downloads a file source from a URL before its source page: the URL, the file it
// is saved to, Save File with its progress bar and lines, and Stop. The wizards of this program
// have no file source, so only uitool shows it.
#pragma once

#include "ui/UWizardPages.h"

#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace conversion {
class TFileDownloader;
}

namespace ui {

class TDownloadMonitor;

class TOpenUrlDlg : public TWizardDlg {
 public:
  // sourceType names the default file's extension: "xls" for "Excel", else the type in lower
  // case.
  TOpenUrlDlg(QWidget* parent, const std::string& sourceType);
  ~TOpenUrlDlg() override;

  // The URL's file name: the text after the last "/", cut at the first "?", "a" when nothing
  // is left, without its extension.
  static std::string NameFromUrl(const std::string& url);

  // Input check, then the download into the save-to file; a failure is raised again after the
  // page shows it.
  void SaveFile();
  void StopSave();
  // The check of Next: the input, an existing file, and a complete download (a file that this
  // page did not download whole is downloaded again first).
  bool CheckDownload();
  // Closing during a download stops the download; the page stays until it has ended.
  void reject() override;

 private:
  void UrlChanged();
  bool CheckInput();
  bool Refuse(QWidget* control, const std::string& text);

  bool FDownloading = false;
  std::string FExtension;
  QLineEdit* FUrl;
  QLineEdit* FSaveTo;
  QPushButton* FBtnSaveFile;
  QPushButton* FBtnStop;
  QProgressBar* FBar;
  std::unique_ptr<TDownloadMonitor> FMonitor;
  std::unique_ptr<conversion::TFileDownloader> FDownloader;
};

}  // namespace ui
