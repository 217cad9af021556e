/*
 * Runs the version check on worker threads and shows its outcome in a dialog on the GUI thread.
 * The public static methods go through StartCheck, which keeps each thread in a shared list, and
 * RunCheck does the work there. Whatever has to be shown is queued to the GUI thread's event loop
 * while the worker waits for it to finish. StopChecks ends those waits through a shared flag and
 * joins the threads, so it has to run before the process tears down its statics.
 */
#include "ui/UNotifyUpdateDlg.h"

#include "ui/UControls.h"
#include "ui/UDialogs.h"
#include "ui/UGuard.h"

#include "app/UMakerServices.h"
#include "foundation/ULog.h"
#include "foundation/USystemUtil.h"
#include "foundation/UTextUtil.h"
#include "platform/Version.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ui {

namespace {

enum class TCheckKind { Automatic, Manual };

// Lock guards Threads. Stopping is atomic because the workers poll it without taking the lock. A
// finished thread stays in the list until StopChecks joins it; destroying a std::thread that is
// still joinable would terminate the program.
struct TChecks {
  std::mutex Lock;
  std::vector<std::thread> Threads;
  std::atomic<bool> Stopping{false};
};

TChecks& Checks() {
  static TChecks checks;
  return checks;
}

// Runs show on the GUI thread and waits (stoppably) until it is done.
void OnGuiThread(std::function<void()> show) {
  // The promise is shared with the queued lambda because this function may return early on
  // Stopping; the lambda can then still run and set a promise that exists.
  auto closed = std::make_shared<std::promise<void>>();
  std::future<void> done = closed->get_future();
  QMetaObject::invokeMethod(
      qApp,
      [closed, show = std::move(show)] {
        // An exception is handled here so that it does not escape into the event loop, and so that
        // set_value is still reached and the worker released.
        try {
          show();
        } catch (const std::exception& error) {
          HandleUiException(error);
        }
        closed->set_value();
      },
      Qt::QueuedConnection);
  // Waits in slices of 50 ms instead of blocking for good: while StopChecks joins on the GUI
  // thread, the queued lambda cannot run there, and only the flag lets the worker leave.
  while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    if (Checks().Stopping) return;
  }
}

// Shows the dialog on the GUI thread until it is closed.
void ShowOnGuiThread(bool updateAvailable, const std::string& caption, const std::string& version) {
  // The dialog is created inside the lambda because widgets may only be made and used on the GUI
  // thread; the strings are captured by copy.
  OnGuiThread([updateAvailable, caption, version] {
    TNotifyUpdateDlg dialog;
    dialog.setWindowTitle(Q(caption));
    if (updateAvailable)
      dialog.ShowUpdateAvailable(version);
    else
      dialog.ShowLatestVersion(version);
  });
}

void RunCheck(TCheckKind kind) {
  const std::string caption = kind == TCheckKind::Automatic ? "Upgrade Notify" : "Check Update";
  try {
    if (kind == TCheckKind::Automatic) {
      // When this returns true the due test below is skipped, but the user's opt-out still wins. A
      // manual check passes over all three tests.
      const bool first = app::TUpdateSettings::PrepareFirstCheck();
      if (app::TUpdateSettings::NotNotifyUpdate()) return;
      if (!first && !app::TUpdateSettings::IsCheckDue()) return;
    }
    const std::string program = platform::ExecutablePath();
    const std::string current = foundation::GetMajorMinorVersion(program);
    // A service that cannot be reached is no answer that this is the latest version.
    std::string latest;
    std::string failure;
    try {
      latest = foundation::TrimText(
          app::HttpGetText(app::VersionCheckUrl(foundation::GetFileVersion(program))));
      // A reply of nothing but white space is trimmed to empty and counts as a failure, just like
      // an exception.
      if (latest.empty()) failure = "it gave no answer";
    } catch (const std::exception& error) {
      failure = error.what();
    }
    const bool available = app::IsUpdateAvailable(latest, current);
    // The date is saved after a failed request too, and for both kinds of check.
    app::TUpdateSettings::SaveCheckDate();
    if (Checks().Stopping) return;
    // A failure is logged for both kinds, but only a manual check tells the user.
    if (!failure.empty()) {
      foundation::TLog::Global().Info("Update check: " + failure);
      if (kind == TCheckKind::Manual)
        OnGuiThread([caption, failure] {
          Dialogs().Message(QApplication::activeWindow(),
                            "The update service cannot be reached (" + failure +
                                "). Check the network connection and try again later.",
                            caption, TMessageKind::Warning);
        });
      return;
    }
    // An automatic check that finds nothing newer ends silently; a manual one always gets an
    // answer.
    if (available)
      ShowOnGuiThread(true, caption, latest);
    else if (kind == TCheckKind::Manual)
      ShowOnGuiThread(false, caption, current);
  } catch (const std::exception& error) {
    foundation::TLog::Global().Error(std::string("Update check: ") + error.what());
  }
}

void StartCheck(TCheckKind kind) {
  std::lock_guard<std::mutex> guard(Checks().Lock);
  Checks().Stopping = false;
  Checks().Threads.emplace_back([kind] { RunCheck(kind); });
}

}  // namespace

TNotifyUpdateDlg::TNotifyUpdateDlg(QWidget* parent)
    : QDialog(parent),
      FLblHeader(new QLabel("Updates are available for ", this)),
      FLblNotify(new QLabel("Please download and install latest version from ", this)),
      FLblLink(new TClickLabel({}, this)),
      FChkNotShow(new QCheckBox("&Do not remind me again", this)) {
  setObjectName("NotifyUpdateDlg");
  setWindowTitle("Upgrade Notify");
  setAutoFillBackground(true);
  QPalette cream = palette();
  cream.setColor(QPalette::Window, QColor(255, 251, 240));
  setPalette(cream);
  auto* frame = new QFrame(this);
  frame->setObjectName("Bevel1");
  frame->setFrameShape(QFrame::StyledPanel);
  FLblHeader->setObjectName("lblHeader");
  QFont bold = FLblHeader->font();
  bold.setBold(true);
  FLblHeader->setFont(bold);
  FLblNotify->setObjectName("lblNotify");
  FLblLink->setObjectName("lblLink");
  FChkNotShow->setObjectName("chkNotShow");
  auto* close = new QPushButton("&Close", this);
  close->setObjectName("btnClose");
  close->setDefault(true);
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->addWidget(FLblHeader);
  frameLayout->addWidget(FLblNotify);
  frameLayout->addWidget(FLblLink);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(FChkNotShow);
  bottom->addStretch(1);
  bottom->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  layout->addLayout(bottom);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  // The clicked signal comes from user action only, so setting the box from code would not write
  // the setting.
  connect(FChkNotShow, &QCheckBox::clicked, this,
          Guarded([](bool ticked) { app::TUpdateSettings::SetNotNotifyUpdate(ticked); }));
  // The label's text is itself the address to open, so the Show methods must put the bare URL
  // there. It is empty until one of them has run.
  FLblLink->OnClick = Guarded([this] {
    const std::string url = FLblLink->text().toStdString();
    if (url.empty()) return;
    Dialogs().ShellOpen(url);
    QPalette visited = FLblLink->palette();
    visited.setColor(QPalette::WindowText, QColor(128, 0, 128));
    FLblLink->setPalette(visited);
  });
}

void TNotifyUpdateDlg::ShowUpdateAvailable(const std::string& latestVersion) {
  FLblHeader->setText(Q("Updates are available for Brannoch, version " + latestVersion));
  FLblNotify->setText("Please download and install latest version from ");
  FLblLink->setText(Q(app::ProductPageUrl()));
  Dialogs().Exec(*this);
}

void TNotifyUpdateDlg::ShowLatestVersion(const std::string& currentVersion) {
  FLblHeader->setText(Q("This is the latest version (" + currentVersion + ") of Brannoch"));
  FLblNotify->setText("You can see update news on this page: ");
  FLblLink->setText(Q(app::UpdateNewsUrl()));
  Dialogs().Exec(*this);
}

void TNotifyUpdateDlg::NotifyUpdate() {
  StartCheck(TCheckKind::Automatic);
}

void TNotifyUpdateDlg::CheckUpdate() {
  StartCheck(TCheckKind::Manual);
}

void TNotifyUpdateDlg::StopChecks() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> guard(Checks().Lock);
    Checks().Stopping = true;
    // The list is emptied under the lock but joined outside it, so a join does not hold up
    // StartCheck. A request in progress is not interrupted; the join lasts until it returns or
    // throws.
    threads.swap(Checks().Threads);
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace ui
