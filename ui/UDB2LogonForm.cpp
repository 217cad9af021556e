/*
 * Puts a DB2 logon dialog on the screen for a separate logic object, and runs connection attempts
 * without freezing the window. User actions go from the widgets to the attached form, which works
 * back through the view methods to read and fill fields, set the status or close the window. An
 * attempt runs on its own thread while a nested event loop keeps the window alive. An attempt the
 * user gives up moves to a list shared by the whole program; later attempts and the program's end
 * clear it.
 */
#include "ui/UDB2LogonForm.h"

#include "ui/UConfigCliDlg.h"
#include "ui/UControls.h"
#include "ui/UDialogs.h"
#include "ui/UGuard.h"

#include "database/EDatabase.h"
#include "foundation/ULog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

namespace ui {

namespace {

// A connection attempt on its worker thread, on a connection of its own.
struct TLogonAttempt {
  // Must be joined or detached before the struct goes: destroying a joinable std::thread ends the
  // program.
  std::thread Worker;
  // The worker sets this last, so whoever reads true may read Error without a lock.
  std::atomic<bool> Done{false};
  // Stays null when the attempt succeeded.
  std::exception_ptr Error;
  std::function<void()> Abandon;
};

// The list holds pointers because each worker keeps the address of its TLogonAttempt, which must
// not move when the vector grows or erases.
std::vector<std::unique_ptr<TLogonAttempt>>& AbandonedAttempts() {
  static std::vector<std::unique_ptr<TLogonAttempt>> attempts;
  return attempts;
}

// Closes what the abandoned attempts that have ended opened; the others run on.
void FinishEndedAttempts() {
  auto& attempts = AbandonedAttempts();
  for (auto it = attempts.begin(); it != attempts.end();) {
    TLogonAttempt& attempt = **it;
    // Joining an attempt that is still running would block the caller until the driver returns.
    if (!attempt.Done) {
      ++it;
      continue;
    }
    attempt.Worker.join();
    // An attempt that ended in an exception is dropped without calling Abandon; only a successful
    // one has something to close.
    if (!attempt.Error && attempt.Abandon) attempt.Abandon();
    // erase returns the next element, so only the skipping branch above advances the iterator.
    it = attempts.erase(it);
  }
}

// The ampersand in the text marks the Alt shortcut, which moves the focus to the buddy.
QLabel* BuddyLabel(const QString& text, const char* name, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setBuddy(buddy);
  return label;
}

}  // namespace

void FinishAbandonedLogons() {
  FinishEndedAttempts();
  // A server that never answers holds an attempt until the driver's login timeout, which may
  // be minutes or none: the program ends without it. The attempt's thread runs on inside the
  // driver until the process goes; it, its connection and what they use are never freed, so
  // that nothing goes away under a call that returns meanwhile (the list is reachable from
  // here, and the leak checker sees it so).
  static auto* const lingering = new std::vector<std::unique_ptr<TLogonAttempt>>;
  for (auto& attempt : AbandonedAttempts()) {
    // Only the owning pointer moves afterwards; the attempt keeps its address, which the detached
    // worker still writes to.
    attempt->Worker.detach();
    lingering->push_back(std::move(attempt));
  }
  AbandonedAttempts().clear();
}

// The two host labels start as null because BuddyLabel makes them in the body, once their fields
// exist. Every widget has the window as parent, so Qt deletes them with it.
TDB2LogonWindow::TDB2LogonWindow(QWidget* parent)
    : QDialog(parent),
      FEdtUsername(new QLineEdit(this)),
      FEdtPassword(new QLineEdit(this)),
      FEdtServer(new QComboBox(this)),
      FRgProtocol(new TRadioGroup("P&rotocol", {"TCPIP", "Standard"}, 2, this)),
      FLblHostname(nullptr),
      FEdtHostname(new QLineEdit("127.0.0.1", this)),
      FLblPort(nullptr),
      FEdtPort(new QLineEdit("50000", this)),
      FChkSavePassword(new QCheckBox("&Save Password", this)),
      FChkUseUnicode(new QCheckBox("Use Un&icode", this)),
      FCbbRecentDatabases(new QComboBox(this)),
      FLblConnect(new QLabel("Not Connected", this)),
      FBtnConnect(new QPushButton("&Connect", this)),
      FBtnHelp(new QPushButton("&Help", this)),
      FLnkConfigCli(new TClickLabel("Configure DB2 CLI Driver", this)),
      FConfigCliDlg(new TConfigCliDlg(this)),
      FBtnCancel(new QPushButton("Cancel", this)) {
  setObjectName("DB2LogonForm");
  setWindowTitle("DB2 Logon");
  FEdtUsername->setObjectName("edtUsername");
  FEdtPassword->setObjectName("edtPassword");
  FEdtPassword->setEchoMode(QLineEdit::Password);
  FEdtServer->setObjectName("edtServer");
  FEdtServer->setEditable(true);
  FEdtServer->setEditText("sample");
  FRgProtocol->setObjectName("rgProtocol");
  FRgProtocol->SetItemIndex(0);
  FEdtHostname->setObjectName("edtHostname");
  FEdtPort->setObjectName("edtPort");
  // The validator limits typing only; text put in by SetFields is not checked against it.
  FEdtPort->setValidator(new QIntValidator(0, 65535, FEdtPort));
  FChkSavePassword->setObjectName("chkSavePassword");
  FChkUseUnicode->setObjectName("chkUseUnicode");
  FCbbRecentDatabases->setObjectName("cbbRecentDatabases");
  FLblConnect->setObjectName("lblConnect");
  FBtnConnect->setObjectName("btnConnect");
  FBtnConnect->setDefault(true);
  FBtnCancel->setObjectName("btnCancel");
  FBtnCancel->setAutoDefault(false);
  // Only RunAttempt shows this button, for as long as an attempt runs.
  FBtnCancel->hide();
  FBtnHelp->setObjectName("btnHelp");
  FBtnHelp->setAutoDefault(false);
  FLnkConfigCli->setObjectName("lnkConfigCli");

  FLblHostname = BuddyLabel("Host&name", "lblHostname", FEdtHostname, this);
  FLblPort = BuddyLabel("&Port", "lblPort", FEdtPort, this);
  auto* grid = new QGridLayout;
  int row = 0;
  grid->addWidget(BuddyLabel("Recent &Databases", "lblRecentDatabases", FCbbRecentDatabases, this),
                  row, 0);
  // The row advances with the field, not with its label, so both land in the same row.
  grid->addWidget(FCbbRecentDatabases, row++, 1);
  grid->addWidget(BuddyLabel("&Username", "lblUsername", FEdtUsername, this), row, 0);
  grid->addWidget(FEdtUsername, row++, 1);
  grid->addWidget(BuddyLabel("Pass&word", "lblPassword", FEdtPassword, this), row, 0);
  grid->addWidget(FEdtPassword, row++, 1);
  grid->addWidget(BuddyLabel("D&atabase", "lblServer", FEdtServer, this), row, 0);
  grid->addWidget(FEdtServer, row++, 1);
  grid->addWidget(FRgProtocol, row++, 0, 1, 2);
  grid->addWidget(FLblHostname, row, 0);
  grid->addWidget(FEdtHostname, row++, 1);
  grid->addWidget(FLblPort, row, 0);
  grid->addWidget(FEdtPort, row++, 1);
  auto* checks = new QHBoxLayout;
  checks->addWidget(FChkSavePassword);
  checks->addWidget(FChkUseUnicode);
  checks->addStretch(1);
  grid->addLayout(checks, row++, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  grid->setColumnMinimumWidth(1, 260);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(FLblConnect, 1);
  bottom->addWidget(FBtnConnect);
  bottom->addWidget(FBtnCancel);
  bottom->addWidget(FBtnHelp);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(FLnkConfigCli);
  layout->addStretch(1);
  layout->addLayout(bottom);

  // Tab order along the layout.
  setTabOrder(FCbbRecentDatabases, FEdtUsername);
  // Each call places its second widget right after its first, so the pairs must form an unbroken
  // chain in this order.
  setTabOrder(FEdtUsername, FEdtPassword);
  setTabOrder(FEdtPassword, FEdtServer);
  setTabOrder(FEdtServer, FRgProtocol);
  setTabOrder(FRgProtocol, FEdtHostname);
  setTabOrder(FEdtHostname, FEdtPort);
  setTabOrder(FEdtPort, FChkSavePassword);
  setTabOrder(FChkSavePassword, FChkUseUnicode);
  setTabOrder(FChkUseUnicode, FLnkConfigCli);
  setTabOrder(FLnkConfigCli, FBtnConnect);
  setTabOrder(FBtnConnect, FBtnHelp);

  // User actions only: programmatic fills never reach the logic.
  connect(FBtnConnect, &QPushButton::clicked, this, Guarded([this] {
            // FForm is null until AttachForm receives a matching form; until then a click does
            // nothing.
            if (FForm == nullptr) return;
            try {
              // Only EDatabase is reported here as a failed connection; other exceptions pass on
              // to the Guarded wrapper.
              FForm->ConnectClick();
            } catch (const database::EDatabase& error) {
              foundation::TLog::Global().Error(error.what());
              // A refused password is what a user mends most often: it takes the focus.
              FEdtPassword->setFocus(Qt::OtherFocusReason);
              FEdtPassword->selectAll();
              Dialogs().Failure(this,
                                "Cannot connect to the database.\n\n" + std::string(error.what()));
            }
          }));
  connect(FBtnCancel, &QPushButton::clicked, this, [this] {
    // Clicks arrive through the nested loop in RunAttempt; the function is empty outside an
    // attempt.
    if (FCancelAttempt) FCancelAttempt();
  });
  connect(FBtnHelp, &QPushButton::clicked, this, Guarded([this] {
            if (FForm != nullptr) FForm->HelpClick();
          }));
  connect(FCbbRecentDatabases, &QComboBox::activated, this, Guarded([this](int) {
            if (FForm != nullptr) FForm->RecentDatabasesChange();
          }));
  FRgProtocol->OnClick = Guarded([this] {
    if (FForm != nullptr) FForm->ProtocolClick();
  });
  FLnkConfigCli->OnClick = Guarded([this] {
    if (FForm != nullptr) FForm->ConfigureCliDriverClick();
  });
  FEdtUsername->setFocus();
}

TDB2LogonWindow::~TDB2LogonWindow() = default;

void TDB2LogonWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A user name with an empty password puts the focus on the password; both empty or both filled
  // puts it on the user name.
  const bool userKnown = !FEdtUsername->text().isEmpty() && FEdtPassword->text().isEmpty();
  (userKnown ? FEdtPassword : FEdtUsername)->setFocus();
}

void TDB2LogonWindow::AttachForm(database::TDBLogonForm& form) {
  // A form of another type gives null, which turns the handlers into no-ops. The pointer is not
  // owned.
  FForm = dynamic_cast<db2::TDB2LogonForm*>(&form);
}

void TDB2LogonWindow::SetCaption(const std::string& caption) {
  setWindowTitle(Q(caption));
}

void TDB2LogonWindow::SetStatus(const std::string& text, database::TStatusColour colour) {
  QPalette palette = FLblConnect->palette();
  switch (colour) {
    case database::TStatusColour::Green:
      palette.setColor(QPalette::WindowText, Qt::darkGreen);
      break;
    case database::TStatusColour::Red:
      palette.setColor(QPalette::WindowText, Qt::red);
      break;
    case database::TStatusColour::WindowText:
      // Takes the application's palette again, which undoes a green or red set earlier.
      palette = QApplication::palette(FLblConnect);
      break;
  }
  FLblConnect->setPalette(palette);
  FLblConnect->setText(Q(text));
  // Paints at once, so the text appears even if the caller keeps the event loop busy next.
  FLblConnect->repaint();
}

void TDB2LogonWindow::SetConnectCaption(const std::string& caption) {
  FBtnConnect->setText(Q(caption));
}

void TDB2LogonWindow::WidenConnectButton(int pixels) {
  // The hint depends on the current caption, so set the caption first. Repeated calls don't add
  // up: a hint of 80 with 20 pixels gives 100 each time.
  FBtnConnect->setMinimumWidth(FBtnConnect->sizeHint().width() + pixels);
}

void TDB2LogonWindow::HideConnectControls() {
  FBtnConnect->hide();
  FBtnHelp->hide();
  FLblConnect->hide();
}

void TDB2LogonWindow::SetRecentLogons(const std::vector<std::string>& names, int selectedIndex) {
  FCbbRecentDatabases->clear();
  for (const std::string& name : names) FCbbRecentDatabases->addItem(Q(name));
  // An index of -1 selects nothing, and SelectedRecentLogon then returns an empty string.
  FCbbRecentDatabases->setCurrentIndex(selectedIndex);
}

std::string TDB2LogonWindow::SelectedRecentLogon() const {
  return FCbbRecentDatabases->currentText().toStdString();
}

void TDB2LogonWindow::ShowMessage(const std::string& text) {
  Dialogs().Warning(this, text);
}

// Matches the object names set in the constructor, ignoring case: "EDTPASSWORD" finds edtPassword.
// An unknown name leaves the focus where it is.
void TDB2LogonWindow::FocusControl(const std::string& controlName) {
  for (QWidget* control : findChildren<QWidget*>()) {
    if (control->objectName().compare(Q(controlName), Qt::CaseInsensitive) == 0) {
      control->setFocus();
      return;
    }
  }
}

void TDB2LogonWindow::SetBusyCursor(bool busy) {
  if (busy)
    setCursor(Qt::WaitCursor);
  else
    unsetCursor();
}

void TDB2LogonWindow::ShowModal() {
  Dialogs().Exec(*this);
}

// Returns true on success, false when the user gave up, and rethrows the attempt's own exception
// on the calling thread. Both callables are copied, but whatever they refer to must outlive this
// call, since an abandoned attempt runs on after it.
bool TDB2LogonWindow::RunAttempt(const std::function<void()>& attempt,
                                 const std::function<void()>& abandon) {
  FinishEndedAttempts();
  auto owned = std::make_unique<TLogonAttempt>();
  TLogonAttempt* state = owned.get();
  state->Abandon = abandon;
  state->Worker = std::thread([state, work = attempt] {
    try {
      work();
    } catch (...) {
      // An exception leaving a thread's function would end the program, so it is carried over to
      // the caller instead.
      state->Error = std::current_exception();
    }
    state->Done = true;
  });
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(20);
  // The worker touches no Qt object; this timer notices its end on the window's thread, normally
  // within about 20 ms.
  connect(&poll, &QTimer::timeout, &loop, [&loop, state] {
    if (state->Done) loop.exit(0);
  });
  poll.start();
  FCancelAttempt = [&loop] { loop.exit(1); };
  // The nested loop still delivers clicks, so an enabled button could start a second attempt
  // inside this one.
  FBtnConnect->setEnabled(false);
  FBtnCancel->show();
  // The loop yields 0 when the worker is done and 1 on cancel. A worker that ends just after this
  // check is caught by the next timer tick.
  const int result = state->Done ? 0 : loop.exec();
  // The function refers to the local loop and must not outlast it; being empty also tells reject
  // that no attempt runs.
  FCancelAttempt = nullptr;
  FBtnCancel->hide();
  FBtnConnect->setEnabled(true);
  if (result != 0) {
    // The list takes over the running thread, which must not be destroyed here. A cancel that
    // comes just as the worker ends also lands here, and FinishEndedAttempts closes its connection
    // later.
    AbandonedAttempts().push_back(std::move(owned));
    return false;
  }
  state->Worker.join();
  if (state->Error) std::rethrow_exception(state->Error);
  return true;
}

// QDialog also sends the title bar's close button here, so closing during an attempt only abandons
// it; once RunAttempt has returned, the next one closes the window.
void TDB2LogonWindow::reject() {
  if (FCancelAttempt) {
    FCancelAttempt();
    return;
  }
  QDialog::reject();
}

void TDB2LogonWindow::CloseForm() {
  // Ends the dialog with the accepted result, unlike reject.
  accept();
}

void TDB2LogonWindow::OpenHelp(const std::string& helpFile, const std::string& topic) {
  // File and topic are joined as "file::topic" for the shell.
  Dialogs().ShellOpen(helpFile + "::" + topic);
}

// The server is the text in the edit line, whether typed or picked, and the port stays text that
// may be empty.
db2::TDB2LogonFields TDB2LogonWindow::Fields() const {
  db2::TDB2LogonFields fields;
  fields.Username = FEdtUsername->text().toStdString();
  fields.Password = FEdtPassword->text().toStdString();
  fields.Server = FEdtServer->currentText().toStdString();
  fields.Protocol = FRgProtocol->SelectedText();
  fields.Hostname = FEdtHostname->text().toStdString();
  fields.Port = FEdtPort->text().toStdString();
  fields.SavePassword = FChkSavePassword->isChecked();
  fields.UseUnicode = FChkUseUnicode->isChecked();
  return fields;
}

void TDB2LogonWindow::SetFields(const db2::TDB2LogonFields& fields) {
  FEdtUsername->setText(Q(fields.Username));
  FEdtPassword->setText(Q(fields.Password));
  FEdtServer->setEditText(Q(fields.Server));
  const std::vector<std::string> items = FRgProtocol->Items();
  // The comparison is exact: "Standard" gives 1, "TCPIP" gives 0, and "tcpip" matches nothing and
  // leaves -1.
  int index = -1;
  for (std::size_t item = 0; item < items.size(); ++item) {
    if (items[item] == fields.Protocol) index = static_cast<int>(item);
  }
  FRgProtocol->SetItemIndex(index);
  FEdtHostname->setText(Q(fields.Hostname));
  FEdtPort->setText(Q(fields.Port));
  FChkSavePassword->setChecked(fields.SavePassword);
  FChkUseUnicode->setChecked(fields.UseUnicode);
}

// Hidden fields keep their text, and Fields still returns it.
void TDB2LogonWindow::SetHostFieldsVisible(bool visible) {
  FLblHostname->setVisible(visible);
  FEdtHostname->setVisible(visible);
  FLblPort->setVisible(visible);
  FEdtPort->setVisible(visible);
}

bool TDB2LogonWindow::ExecuteConfigCliDialog() {
  return FConfigCliDlg->Execute();
}

// Must run before a logon form asks for its view under this name. Each call of the factory makes a
// new window without a parent, owned by the receiver.
void RegisterDB2LogonWindow() {
  database::TDBLogonForm::RegisterViewFactory("UDB2LogonForm.TDB2LogonForm",
                                              [] { return std::make_unique<TDB2LogonWindow>(); });
}

}  // namespace ui
