// The script engine of uitool: runs one command per timer tick on the GUI thread (also inside
// modal loops), waits for windows and controls up to a time-out, never waits for what it starts,
// and reports the first command that does not hold.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class QTableView;
class QWidget;

namespace ui {
class TScriptedDialogs;
}

namespace uitool {

struct TScriptCommand {
  int Line = 0;
  std::string Verb;
  std::string Title;               // window title, when the verb takes one
  std::vector<std::string> Words;  // the words after the title (control, row, column, ...)
  std::string Rest;                // TEXT, PATH, KEYS: the rest of the line
};

// Parses the script; throws std::runtime_error "line N: <why>" for a malformed line.
std::vector<TScriptCommand> ParseScript(const std::string& text);

// The title matches: exact, or a prefix when the pattern ends with "*".
bool TitleMatches(const std::string& pattern, const std::string& title);

class TScriptEngine : public QObject {
 public:
  TScriptEngine(std::vector<TScriptCommand> commands, ui::TScriptedDialogs& dialogs,
                std::chrono::milliseconds timeout);
  void Start();
  // Records a shown window (the event filter sees every Show).
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool Finished() const { return FNext >= FCommands.size(); }
  bool QuitIssued() const { return FQuitIssued; }
  // Ends the process: 0 when every command held, else 1 after the reason.
  [[noreturn]] void Fail(int line, const std::string& why);
  [[noreturn]] void Succeed();
  int NextLine() const;
  // An event line the script reported (MSG, ASK, ...), for "heard".
  void Heard(const std::string& line) { FHeard.push_back(line); }

 private:
  enum class TStep { Done, Wait };
  void Tick();
  TStep Run(const TScriptCommand& command);
  // A click on a table view's corner, a column title, a row number or a data cell.
  TStep GridClick(QTableView* view, const TScriptCommand& command);
  // A click of the real pointer on the control (xdotool).
  TStep XClick(QWidget* control, const TScriptCommand& command);
  QWidget* FindWindow(const std::string& pattern) const;
  QWidget* FindControl(QWidget* window, const std::string& name) const;

  std::vector<TScriptCommand> FCommands;
  std::size_t FNext = 0;
  ui::TScriptedDialogs& FDialogs;
  std::chrono::milliseconds FTimeout;
  std::chrono::steady_clock::time_point FStarted;
  std::chrono::steady_clock::time_point FSleepUntil;
  bool FSleeping = false;
  bool FBusy = false;
  bool FQuitIssued = false;
  std::string FWaitingFor;
  std::vector<QPointer<QWidget>> FShown;  // shown windows, oldest first
  std::vector<std::string> FHeard;        // event lines not yet matched by "heard"
  QTimer FTimer;
};

// True when the widget is a control of the window: the window it lies in, or for an MDI child
// window (a window for the script, too) the child it lies in.
bool BelongsTo(const QWidget* widget, const QWidget* window);

// The text a control shows, as the dump gives it.
QString ShownText(QWidget* widget);

// The dump of a window as JSON text.
std::string DumpWindow(QWidget* window);

}  // namespace uitool
