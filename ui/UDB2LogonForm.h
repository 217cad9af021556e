// The DB2 logon window: the Qt view behind db2::TDB2LogonForm, whose logic decides what the
// controls do.
#pragma once

#include "database/db2/UDB2LogonForm.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {

class TClickLabel;
class TConfigCliDlg;
class TRadioGroup;

class TDB2LogonWindow : public QDialog, public db2::IDB2LogonView {
 public:
  explicit TDB2LogonWindow(QWidget* parent = nullptr);
  ~TDB2LogonWindow() override;

  void AttachForm(database::TDBLogonForm& form) override;
  void SetCaption(const std::string& caption) override;
  void SetStatus(const std::string& text, database::TStatusColour colour) override;
  void SetConnectCaption(const std::string& caption) override;
  void WidenConnectButton(int pixels) override;
  void HideConnectControls() override;
  void SetRecentLogons(const std::vector<std::string>& names, int selectedIndex) override;
  std::string SelectedRecentLogon() const override;
  void ShowMessage(const std::string& text) override;
  void FocusControl(const std::string& controlName) override;
  void SetBusyCursor(bool busy) override;
  void ShowModal() override;
  void CloseForm() override;
  void OpenHelp(const std::string& helpFile, const std::string& topic) override;

  db2::TDB2LogonFields Fields() const override;
  void SetFields(const db2::TDB2LogonFields& fields) override;
  void SetHostFieldsVisible(bool visible) override;
  bool ExecuteConfigCliDialog() override;
  // On a worker thread; "Cancel" and Escape abandon the attempt and keep the window.
  bool RunAttempt(const std::function<void()>& attempt,
                  const std::function<void()>& abandon) override;
  // Escape abandons a running attempt instead of closing the window.
  void reject() override;

 protected:
  // The first field still to fill takes the focus: the password when a saved logon filled in
  // the user name.
  void showEvent(QShowEvent* event) override;

 private:
  db2::TDB2LogonForm* FForm = nullptr;
  QLineEdit* FEdtUsername;
  QLineEdit* FEdtPassword;
  QComboBox* FEdtServer;
  TRadioGroup* FRgProtocol;
  QLabel* FLblHostname;
  QLineEdit* FEdtHostname;
  QLabel* FLblPort;
  QLineEdit* FEdtPort;
  QCheckBox* FChkSavePassword;
  QCheckBox* FChkUseUnicode;
  QComboBox* FCbbRecentDatabases;
  QLabel* FLblConnect;
  QPushButton* FBtnConnect;
  QPushButton* FBtnHelp;
  TClickLabel* FLnkConfigCli;
  TConfigCliDlg* FConfigCliDlg;
  QPushButton* FBtnCancel;
  std::function<void()> FCancelAttempt;  // set while an attempt runs
};

// Closes what the connection attempts the user abandoned opened, once they have ended; the
// program calls it before its connections go, when it ends. An attempt still waiting in the
// driver is not waited for: it is left to the end of the process, with all it uses.
void FinishAbandonedLogons();

// Installs the window as the view of "UDB2LogonForm.TDB2LogonForm".
void RegisterDB2LogonWindow();

}  // namespace ui
