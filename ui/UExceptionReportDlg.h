// "Error Message": the exception report. Shows the error, a screenshot of the active window and
// the debug log, and on "Send Report" posts them to the maker's service; its answer (an HTML
// page) opens in a browser window.
#pragma once

#include "app/UMakerServices.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QPlainTextEdit;

namespace ui {

class TClickLabel;

class TExceptionReportDlg : public QDialog {
 public:
  TExceptionReportDlg(QWidget* parent, const std::string& message,
                      const std::string& screenshotPath);
  // Sets the screenshot and log fields from the boxes, then posts the report.
  void SendReport();
  const app::TReportFields& Fields() const { return FFields; }
  const std::string& Answer() const { return FAnswer; }

 private:
  void FindSolution();
  void PostReport();

  std::string FMessage;
  std::string FScreenshotPath;
  app::TReportFields FFields;
  std::string FAnswer;
  QLabel* FLblMessage;
  TClickLabel* FLblNotify;
  TClickLabel* FImgScreenshot;
  QCheckBox* FChkScreenshot;
  QCheckBox* FChkLog;
  QPlainTextEdit* FMemLog;
};

// Takes the screenshot, shows the report modally, then the server's answer.
void ShowExceptionReport(const std::string& message);
// Saves the active window (else the top-most shown one) as a JPEG of quality 70; answers the
// path, or empty when no window is shown.
std::string CaptureActiveForm(const std::string& path);
// "Web Browser": the HTML text, maximized when asked, modally.
void ShowHtml(const std::string& html, bool maximized);

}  // namespace ui
