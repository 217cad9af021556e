/*
 * Reports an error to the user in a modal dialog and, on request, to a web service.
 * ShowExceptionReport drives it: it captures the current window to a JPEG, runs the dialog over
 * that picture, then shows the reply as HTML. The dialog gathers its data in FFields: the
 * constructor puts in the system fields and a keyword, SendReport adds the screenshot and log as
 * ticked, and PostReport turns each field into one form part. The reply stays in FAnswer until the
 * dialog has closed.
 */
#include "ui/UExceptionReportDlg.h"

#include "ui/UControls.h"
#include "ui/UDialogs.h"
#include "ui/UGuard.h"

#include "app/UApp.h"
#include "foundation/UDebugHelper.h"
#include "foundation/UFileUtil.h"
#include "platform/Http.h"
#include "platform/Jpeg.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QThread>
#include <QVBoxLayout>

namespace ui {

namespace {

// Tries the active window, then the active modal widget, then walks Qt's top-level list from its
// end to the first visible window. With none shown it gives null: CaptureActiveForm then takes no
// picture, and the dialogs open without a parent.
QWidget* ActiveOrTopWindow() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  const auto windows = QApplication::topLevelWidgets();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if ((*it)->isVisible() && (*it)->isWindow()) return *it;
  }
  return nullptr;
}

std::string ContentTypeOfPath(const std::string& path) {
  std::string lower = path;
  // The cast matters for bytes above 127, as in UTF-8 names: a negative char other than EOF is
  // undefined input for tolower.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("jpg") != std::string::npos) return "mime/jpeg";
  if (lower.find("gif") != std::string::npos) return "mime/gif";
  if (lower.find("png") != std::string::npos) return "mime/png";
  return {};
}

}  // namespace

std::string CaptureActiveForm(const std::string& path) {
  QWidget* window = ActiveOrTopWindow();
  if (window == nullptr) return {};
  // RGB888 gives three bytes per pixel without alpha, so the pixels can be handed over as one
  // plain buffer.
  const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB888);
  if (image.isNull()) return {};
  constexpr int kScreenshotQuality = 70;
  // The row stride goes along because QImage pads rows to a multiple of four bytes: 101 pixels are
  // 303 bytes of colour in a row of 304.
  platform::WriteJpegFile(path, image.constBits(), image.width(), image.height(),
                          static_cast<int>(image.bytesPerLine()), kScreenshotQuality);
  return path;
}

TExceptionReportDlg::TExceptionReportDlg(QWidget* parent, const std::string& message,
                                         const std::string& screenshotPath)
    : QDialog(parent),
      FMessage(message),
      FScreenshotPath(screenshotPath),
      FLblMessage(new QLabel(this)),
      FLblNotify(new TClickLabel("Report error and search the solution", this)),
      FImgScreenshot(new TClickLabel({}, this, TClickLabel::TStyle::Plain)),
      FChkScreenshot(new QCheckBox("Include &Screenshot", this)),
      FChkLog(new QCheckBox("Include &Log", this)),
      FMemLog(new QPlainTextEdit(this)) {
  setObjectName("ExceptionReportDlg");
  setWindowTitle("Error Message");
  auto* frame = new QFrame(this);
  frame->setObjectName("Bevel1");
  frame->setFrameShape(QFrame::StyledPanel);
  FLblMessage->setObjectName("lblMessage");
  FLblMessage->setWordWrap(true);
  const std::string category = app::MessageCategory(message);
  // The label and its tooltip show only what MessageCategory makes of the error; the full message
  // goes to CollectSystemFields and FindSolution.
  FLblMessage->setText(Q(category));
  FLblMessage->setToolTip(Q(category));
  FLblNotify->setObjectName("lblNotify");
  FImgScreenshot->setObjectName("imgScreenshot");
  FImgScreenshot->setFixedSize(160, 100);
  FImgScreenshot->setAlignment(Qt::AlignCenter);
  FChkScreenshot->setObjectName("chkScreenshot");
  // Nothing leaves the machine unless the user ticks it and presses Send.
  FChkLog->setObjectName("chkLog");
  FChkLog->setChecked(false);
  FMemLog->setObjectName("memLog");
  FMemLog->setReadOnly(true);
  FMemLog->setPlainText(Q(app::RedactPasswords(foundation::TDebugHelper::GetLog())));
  if (!FScreenshotPath.empty()) {
    const QPixmap picture(Q(FScreenshotPath));
    // The picture keeps its proportions inside 160 x 100: a window of 1600 x 900 becomes 160 x 90.
    FImgScreenshot->setPixmap(
        picture.scaled(FImgScreenshot->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    FChkScreenshot->setChecked(false);
  } else {
    FChkScreenshot->setChecked(false);
    FImgScreenshot->hide();
  }
  auto* send = new QPushButton("Send &Report", this);
  send->setObjectName("OKBtn");
  // Push buttons in a QDialog are auto-default, so without this Send would take Enter whenever it
  // had the focus.
  send->setAutoDefault(false);
  // Enter closes the report; only a click on Send sends it.
  auto* close = new QPushButton("&Close", this);
  close->setObjectName("CancelBtn");
  close->setDefault(true);

  auto* frameLayout = new QHBoxLayout(frame);
  auto* texts = new QVBoxLayout;
  texts->addWidget(FLblMessage);
  texts->addWidget(FLblNotify);
  texts->addStretch(1);
  frameLayout->addLayout(texts, 1);
  frameLayout->addWidget(FImgScreenshot);
  auto* checks = new QHBoxLayout;
  checks->addWidget(FChkScreenshot);
  checks->addWidget(FChkLog);
  checks->addStretch(1);
  checks->addWidget(send);
  checks->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  layout->addWidget(FMemLog, 1);
  layout->addLayout(checks);
  resize(560, 420);

  // The clicked signal does not fire on setChecked, so setting the boxes in code leaves the log
  // and the picture as they are.
  connect(FChkLog, &QCheckBox::clicked, this, [this](bool ticked) { FMemLog->setVisible(ticked); });
  connect(FChkScreenshot, &QCheckBox::clicked, this,
          [this](bool ticked) { FImgScreenshot->setVisible(ticked && !FScreenshotPath.empty()); });
  FImgScreenshot->OnClick = Guarded([this] {
    if (!FScreenshotPath.empty()) Dialogs().ShellOpen(FScreenshotPath);
  });
  connect(send, &QPushButton::clicked, this, Guarded([this] {
            SendReport();
            accept();
          }));
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  FLblNotify->OnClick = Guarded([this] {
    SendReport();
    accept();
  });

  // An error can be reported while no application object exists; the system information is then
  // empty.
  const std::string systemInfo =
      app::TApp::HasInstance() ? app::TApp::Instance().GetSystemInfo() : std::string();
  // This assignment replaces the whole field list, so it must come before FindSolution, which adds
  // the keyword to it.
  FFields = app::CollectSystemFields(message, systemInfo);
  FindSolution();
}

// Looks for a hint in the message first and in the debug log only when the message gives none. A
// hint replaces the caption of the notify line, and its keyword joins the report; without one the
// caption stays.
void TExceptionReportDlg::FindSolution() {
  auto [hint, keyword] = app::AnalyseOfficeVersion(FMessage);
  if (hint.empty())
    std::tie(hint, keyword) = app::AnalyseOfficeVersion(foundation::TDebugHelper::GetLog());
  if (hint.empty()) return;
  FLblNotify->setText(Q(hint));
  FLblNotify->setToolTip(Q(hint));
  FLblNotify->setWordWrap(true);
  FFields.Set("keyword", keyword);
}

void TExceptionReportDlg::SendReport() {
  // Set in both cases, so an unticked box sends an empty path and not one left from an earlier
  // call.
  FFields.Set("screenshot", FChkScreenshot->isChecked() ? FScreenshotPath : std::string());
  if (FChkLog->isChecked()) {
    // The debug log leaves the machine without any password in it.
    FFields.Set("log", app::RedactPasswords(foundation::TDebugHelper::GetLog()));
    // Cleared only after the redacted copy is in FFields; the other order would send an empty log.
    foundation::TDebugHelper::ClearLog();
  } else {
    FFields.Set("log", {});
  }
  PostReport();
}

// A field whose name contains "screenshot", in any case, is sent as a file by its path; the others
// go as redacted text.
void TExceptionReportDlg::PostReport() {
  std::vector<platform::THttpFormPart> parts;
  for (const auto& [name, value] : FFields.Items()) {
    platform::THttpFormPart part;
    part.Name = name;
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("screenshot") == std::string::npos) {
      part.Value = app::RedactPasswords(value);  // no password leaves the machine
    } else {
      part.FilePath = value;
      part.ContentType = ContentTypeOfPath(value);
    }
    parts.push_back(std::move(part));
  }
  // A failed post is shown here and goes no further, so the caller still closes the dialog;
  // FAnswer stays empty and no reply page opens.
  try {
    FAnswer = platform::HttpPostMultipart(app::ReportExceptionUrl(), parts).Body;
  } catch (const std::exception& error) {
    Dialogs().Failure(this, error.what());
  }
}

void ShowHtml(const std::string& html, bool maximized) {
  // The form lives on the stack and owns the browser and the layout, so they go with it when the
  // modal run ends.
  QDialog form(ActiveOrTopWindow());
  form.setObjectName("WebBrowserForm");
  form.setWindowTitle("Web Browser");
  auto* browser = new QTextBrowser(&form);
  browser->setObjectName("WebBrowser");
  browser->setOpenLinks(false);
  // Trimmed first, so blank lines before the opening html tag do not earn it a second one.
  QString text = Q(html).trimmed();
  if (!text.startsWith("<html>")) text = "<html>" + text;
  browser->setHtml(text);
  auto* layout = new QVBoxLayout(&form);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser);
  form.resize(800, 600);
  if (maximized) form.setWindowState(Qt::WindowMaximized);
  Dialogs().Exec(form);
}

void ShowExceptionReport(const std::string& message) {
  // The file name is appended as it is, so the folder must end with a separator. The name is
  // fixed, so reports share one screenshot file.
  const std::string path = foundation::GetAppDataDir(foundation::kProductName) + "screenshot.jpg";
  // Taken before the dialog exists; later the dialog itself would be the active window in the
  // picture.
  const std::string screenshot = CaptureActiveForm(path);
  QThread::msleep(300);
  std::string keyword;
  std::string answer;
  {
    // Fields and Answer give references or values held by the dialog, so what is needed later is
    // copied out before this block destroys it.
    TExceptionReportDlg dialog(ActiveOrTopWindow(), message, screenshot);
    Dialogs().Exec(dialog);
    keyword = dialog.Fields().Get("keyword");
    answer = dialog.Answer();
  }
  // The answer is empty when the user closed without sending or the post failed. A keyword in the
  // fields opens the page maximized.
  if (!answer.empty()) ShowHtml(answer, !keyword.empty());
}

}  // namespace ui
