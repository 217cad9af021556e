/*
 * Reads a line-based script and plays it against the running Qt program, one command at a time.
 * ParseScript checks the whole text against a table of verbs before anything runs and hands over a
 * vector of commands. A 10 ms timer then drives Tick, which calls Run for the current command
 * until it reports Done, fails, or passes its time limit. Windows are found among those the event
 * filter has recorded as they were shown, so the filter has to be in place before a window opens.
 * Most actions on the program are posted to the event loop instead of being made inside the tick,
 * so that a modal window they open does not stop the script. The process ends with exit code 0 or
 * 1, or through the program's own File/Exit.
 */
#include "UiScript.h"

#include "ui/EUi.h"
#include "ui/UControls.h"
#include "ui/UDialogs.h"
#include "ui/UGuard.h"

#include <Qsci/qsciscintilla.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace uitool {

namespace {

using ui::Q;
using ui::StripAccelerator;

// The line feed is not in the set because the callers split on it beforehand. The carriage return
// is, so a script saved with CRLF line ends parses like one with LF. A text of blanks alone gives
// an empty string.
std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Splits off the next blank-separated word.
std::string TakeWord(std::string& rest) {
  rest = Trim(rest);
  // With no blank left, find_first_of gives npos and substr(0, npos) takes the whole text. "set  a
  // b" gives the word "set" and leaves "a b"; an empty rest gives an empty word, which the caller
  // has to check for.
  const std::size_t blank = rest.find_first_of(" \t");
  std::string word = rest.substr(0, blank);
  rest = blank == std::string::npos ? std::string() : Trim(rest.substr(blank));
  return word;
}

// Turns the two characters \n into a line feed, since a command cannot span lines. No other escape
// exists: a backslash before another character, or at the very end, is copied as it stands, so
// "C:\temp" is unchanged.
std::string UnescapeText(const std::string& text) {
  std::string out;
  for (std::size_t index = 0; index < text.size(); ++index) {
    if (text[index] == '\\' && index + 1 < text.size() && text[index + 1] == 'n') {
      out += '\n';
      ++index;
    } else {
      out += text[index];
    }
  }
  return out;
}

// How a command line of one verb is taken apart, in the order title, words, rest. ParseScript
// reads these shapes to report a malformed line before the script starts.
struct TVerbShape {
  const char* Verb;
  // The verb is followed by a window title in double quotes, which may hold blanks.
  bool Title;
  int Words;  // words after the title before the rest of the line
  bool Rest;  // the rest of the line is required
};

// For example "pick" is {true, 1, true}: from pick "Options" Colour Dark red come the title
// Options, the single word Colour and the rest "Dark red". A verb added here also needs its branch
// in Run, and a verb missing here is refused by the parser.
constexpr TVerbShape kVerbs[] = {
    {"wait", true, 0, false},     {"gone", true, 0, false},        {"set", true, 1, false},
    {"pick", true, 1, true},      {"check", true, 2, false},       {"click", true, 1, false},
    {"menu", true, 0, true},      {"tree", true, 1, true},         {"cell", true, 3, false},
    {"key", true, 0, true},       {"resize", true, 2, false},      {"answer", false, 1, false},
    {"raise", false, 0, true},    {"dump", true, 0, true},         {"shot", true, 0, true},
    {"sleep", false, 1, false},   {"quit", false, 0, false},       {"clip", false, 0, true},
    {"clipsave", false, 0, true}, {"gridclick", true, 1, true},    {"dblclick", true, 1, true},
    {"xclick", true, 1, false},   {"xkey", true, 0, true},         {"xmenu", false, 1, true},
    {"xdrag", true, 1, true},     {"exec", false, 0, true},        {"until", true, 1, true},
    {"heard", false, 0, true},    {"griddblclick", true, 1, true}, {"framed", true, 0, false},
    {"type", true, 1, true}};

// An empty text gives no parts, while any other gives at least one, which lets "menu" read path[0]
// after the parser has insisted on a text. A separator at the end adds no empty part: "a/b/" gives
// a and b.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream stream(text);
  while (std::getline(stream, part, separator)) parts.push_back(part);
  return parts;
}

}  // namespace

// An MDI child is not a window in Qt's sense: window() of a control inside it gives the top-level
// window around it. For a child the parents are therefore walked up to the nearest QMdiSubWindow,
// so a control in a nested child belongs to the inner one only. Asked about the top-level window,
// the same control belongs to that too.
bool BelongsTo(const QWidget* widget, const QWidget* window) {
  if (qobject_cast<const QMdiSubWindow*>(window) == nullptr) return widget->window() == window;
  for (const QWidget* parent = widget; parent != nullptr; parent = parent->parentWidget()) {
    if (qobject_cast<const QMdiSubWindow*>(parent) != nullptr) return parent == window;
  }
  return false;
}

// Only a star at the end is special. "Edit*" matches "Edit" and "Edit - a.txt", "*" matches every
// title, and an empty pattern matches an empty title alone. The comparison is case-sensitive.
bool TitleMatches(const std::string& pattern, const std::string& title) {
  if (!pattern.empty() && pattern.back() == '*')
    return title.rfind(pattern.substr(0, pattern.size() - 1), 0) == 0;
  return title == pattern;
}

// Throws std::runtime_error with the line number at the first malformed line, so a script with a
// mistake near its end does not run halfway first. Run relies on these checks when it indexes
// Words or reads numbers out of Rest again.
std::vector<TScriptCommand> ParseScript(const std::string& text) {
  std::vector<TScriptCommand> commands;
  std::istringstream stream(text);
  std::string line;
  int number = 0;
  while (std::getline(stream, line)) {
    // Blank lines and comments are counted as well, so that the number in a message is the one an
    // editor shows.
    ++number;
    std::string rest = Trim(line);
    if (rest.empty() || rest[0] == '#') continue;
    TScriptCommand command;
    command.Line = number;
    command.Verb = TakeWord(rest);
    const TVerbShape* shape = nullptr;
    for (const TVerbShape& verb : kVerbs) {
      if (command.Verb == verb.Verb) shape = &verb;
    }
    // This does not return, so the code after a failed check may rely on it: shape is not null
    // below, and the quotes are in place.
    const auto fail = [&](const std::string& why) {
      throw std::runtime_error("line " + std::to_string(number) + ": " + why);
    };
    if (shape == nullptr) fail("unknown command '" + command.Verb + "'");
    if (shape->Title) {
      if (rest.empty() || rest[0] != '"') fail("a window title in double quotes is missing");
      // The title ends at the next double quote. There is no escape for one, so a title that holds
      // a quote is best matched by its beginning and a star.
      const std::size_t close = rest.find('"', 1);
      if (close == std::string::npos) fail("the window title has no closing quote");
      command.Title = rest.substr(1, close - 1);
      rest = Trim(rest.substr(close + 1));
    }
    const int words = command.Verb == "cell" ? 3 : shape->Words;
    for (int index = 0; index < words; ++index) {
      std::string word = TakeWord(rest);
      // A missing reply passes here as an empty word, so that the check of the replies below names
      // the four allowed ones.
      const bool optionalText = command.Verb == "answer";
      if (word.empty() && !(command.Verb == "set" && index > 0) && !optionalText)
        fail("'" + command.Verb + "' needs more words");
      command.Words.push_back(word);
    }
    // Only texts meant for the program's controls and dialogs have \n turned into a line feed
    // here. File paths, shell commands and key names, among others, reach Run exactly as written,
    // with their backslashes.
    command.Rest = command.Verb == "set" || command.Verb == "cell" || command.Verb == "answer" ||
                           command.Verb == "raise" || command.Verb == "pick" ||
                           command.Verb == "clip"
                       ? UnescapeText(rest)
                       : rest;
    if (shape->Rest && command.Rest.empty()) fail("'" + command.Verb + "' needs its text");
    if (command.Verb == "answer") {
      const std::string& reply = command.Words[0];
      if (reply != "OK" && reply != "Cancel" && reply != "Yes" && reply != "No")
        fail("answer takes OK, Cancel, Yes or No");
    }
    if (command.Verb == "check" && command.Words[1] != "0" && command.Words[1] != "1")
      fail("check takes 0 or 1");
    // Checks the whole form now, so that GridClick can read it without doing so again. "cell 2 5"
    // wants two numbers and leaves nothing over; "row 3 4" wants one and fails on the "4" that
    // remains. Only digits pass, which rules out a sign.
    if (command.Verb == "gridclick") {
      std::string where = command.Rest;
      const std::string part = TakeWord(where);
      const std::size_t numbers = part == "corner" ? 0 : part == "cell" ? 2 : 1;
      if (part != "corner" && part != "column" && part != "row" && part != "cell")
        fail("gridclick takes corner, column C, row R or cell R C");
      for (std::size_t index = 0; index < numbers; ++index) {
        const std::string digits = TakeWord(where);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
          fail("gridclick " + part + " needs " + std::to_string(numbers) + " number(s)");
      }
      if (!where.empty())
        fail("gridclick " + part + " takes " + std::to_string(numbers) + " number(s)");
    }
    if (command.Verb == "griddblclick") {
      std::istringstream cellWords(command.Rest);
      std::string part;
      int row = -1;
      int column = -1;
      std::string more;
      // Both numbers have to be read and nothing may follow them: the last condition fails the
      // line when a further word can still be read. "cell 2 5" passes, "cell 2" and "cell 2 5 6"
      // do not.
      if (!(cellWords >> part >> row >> column) || part != "cell" || row < 0 || column < 0 ||
          (cellWords >> more))
        fail("griddblclick takes cell R C");
    }
    // Only the form is checked; Run reads the two numbers again. Unlike a cell's, they may be
    // negative, for a drag to the left or upwards.
    if (command.Verb == "xdrag") {
      std::istringstream numbers(command.Rest);
      int dx = 0;
      int dy = 0;
      if (!(numbers >> dx >> dy)) fail("xdrag takes the distance DX DY");
    }
    commands.push_back(std::move(command));
  }
  return commands;
}

TScriptEngine::TScriptEngine(std::vector<TScriptCommand> commands, ui::TScriptedDialogs& dialogs,
                             std::chrono::milliseconds timeout)
    : FCommands(std::move(commands)), FDialogs(dialogs), FTimeout(timeout) {
  FTimer.setInterval(10);
  connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
}

// The clock starts together with the timer, as the first command's time limit is measured from
// here. Each later command gets its own start in Tick.
void TScriptEngine::Start() {
  FStarted = std::chrono::steady_clock::now();
  FTimer.start();
}

// The script line of the command being worked on, or 0 once all are done. Script lines count from
// 1, so 0 is not mistaken for one.
int TScriptEngine::NextLine() const {
  return FNext < FCommands.size() ? FCommands[FNext].Line : 0;
}

// Does not return. _Exit leaves without running destructors or exit handlers, which also works
// from inside a modal window's event loop. It does not write out buffered output either, so both
// the C++ and the C streams are flushed first.
void TScriptEngine::Fail(int line, const std::string& why) {
  std::cout.flush();
  std::cerr << "uitool: line " << line << ": " << why << std::endl;
  std::fflush(nullptr);
  std::_Exit(1);
}

void TScriptEngine::Succeed() {
  std::cout.flush();
  std::fflush(nullptr);
  std::_Exit(0);
}

// Records each top-level window as it is shown and reports it as an event line. Popups, tool tips
// and menus are left out, so a title in the script does not find them; "xmenu" looks for its menu
// by another way. The result is false throughout, so the program gets its events as usual.
bool TScriptEngine::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    const Qt::WindowType type = widget->windowType();
    if (widget->isWindow() && type != Qt::Popup && type != Qt::ToolTip &&
        qobject_cast<QMenu*>(widget) == nullptr) {
      // A window shown again is appended again. FindWindow searches from the end, so this makes it
      // the most recent one and the older entry does no harm.
      FShown.emplace_back(widget);
      const std::string line = "SHOW\t" + ui::EscapeLineBreaks(widget->windowTitle().toStdString());
      std::cout << line << std::endl;
      // The line printed is also handed on as an event, so a script can wait for a window with
      // "heard SHOW ..." as for other events.
      Heard(line);
    }
  }
  return false;
}

// The window shown last wins when several match, so a dialog opened twice is found in its newest
// instance. MDI children are searched in a second round only: a top-level window with a matching
// title goes before a child with the same one.
QWidget* TScriptEngine::FindWindow(const std::string& pattern) const {
  for (auto it = FShown.rbegin(); it != FShown.rend(); ++it) {
    QWidget* window = it->data();
    if (window != nullptr && window->isVisible() &&
        TitleMatches(pattern, window->windowTitle().toStdString()))
      return window;
  }
  // An MDI child is a window too, found by its caption.
  for (auto it = FShown.rbegin(); it != FShown.rend(); ++it) {
    QWidget* window = it->data();
    if (window == nullptr || !window->isVisible()) continue;
    for (QMdiArea* area : window->findChildren<QMdiArea*>()) {
      for (QMdiSubWindow* child : area->subWindowList()) {
        if (child->isVisible() && TitleMatches(pattern, child->windowTitle().toStdString()))
          return child;
      }
    }
  }
  return nullptr;
}

// Names are compared without regard to case. A shown control goes before a hidden one of the same
// name, as on pages that share names. A hidden one is still returned when there is no other, so
// callers that act on the control must check isVisible themselves.
QWidget* TScriptEngine::FindControl(QWidget* window, const std::string& name) const {
  QWidget* hidden = nullptr;
  for (QWidget* child : window->findChildren<QWidget*>()) {
    if (child->objectName().compare(Q(name), Qt::CaseInsensitive) != 0) continue;
    if (!BelongsTo(child, window)) continue;  // a control of a window inside this one
    if (child->isVisible()) return child;
    hidden = child;
  }
  return hidden;
}

void TScriptEngine::Tick() {
  // Guards against a second tick while Run is still at work, should anything in it turn the event
  // loop. Posted actions run after FBusy is cleared, so the ticks go on while a modal window is
  // open.
  if (FBusy) return;
  if (Finished()) {
    FTimer.stop();
    // After "quit" the process is left to end by its own File/Exit, with its own exit code.
    // Without it nothing else would end the program, so the script does.
    if (!FQuitIssued) Succeed();
    return;
  }
  FBusy = true;
  const TScriptCommand& command = FCommands[FNext];
  TStep step = TStep::Wait;
  // An exception is a failure that waiting cannot mend, so it ends the script at once with the
  // command's line. It must not travel on into Qt's event loop, which called this slot.
  try {
    step = Run(command);
  } catch (const std::exception& error) {
    Fail(command.Line, error.what());
  }
  FBusy = false;
  if (step == TStep::Done) {
    ++FNext;
    // The reason is cleared so that a later time-out does not report what an earlier command was
    // waiting for. The clock restarts as well: the limit holds for one command, not for the
    // script. Returning here leaves the event loop a turn before the next command.
    FWaitingFor.clear();
    FStarted = std::chrono::steady_clock::now();
    return;
  }
  // Looked at only after a try, so each command is tried at least once, and one that finishes late
  // still counts as done.
  if (std::chrono::steady_clock::now() - FStarted > FTimeout)
    Fail(command.Line, FWaitingFor.empty() ? "timed out" : FWaitingFor);
}

namespace {

// Real input through the X server (xdotool), as a user's mouse and keyboard give it: the
// window system, its window manager and Qt's own event handling all take part.
void Xdotool(const QStringList& arguments) {
  if (QGuiApplication::platformName() != "xcb")
    throw ui::EUi("real input needs an X display (the platform is " +
                  QGuiApplication::platformName().toStdString() + ")");
  // Blocks the GUI thread until the tool has ended. The input it causes waits in the queue and is
  // handled once the event loop runs again. A tool that cannot be started gives a negative status
  // and so fails here too.
  const int status = QProcess::execute("xdotool", arguments);
  if (status != 0)
    throw ui::EUi("xdotool " + arguments.join(' ').toStdString() + " ended with " +
                  std::to_string(status));
}

// The pointer to a place of the window given in Qt's screen coordinates. It is moved relative to
// the window as the X server has it: a window manager may have placed the window since Qt last
// heard where it is, and Qt's coordinates are scaled ones.
void XMoveTo(QWidget* window, const QPoint& global) {
  // The callers got the point from mapToGlobal, so mapFromGlobal takes out the same window
  // position again, right or outdated. What is left is the place inside the window, scaled to
  // device pixels: at a ratio of 2, (10, 20) becomes (20, 40).
  const QPointF local = QPointF(window->mapFromGlobal(global)) * window->devicePixelRatioF();
  Xdotool({"mousemove", "--window", QString::number(window->winId()), "--sync",
           QString::number(qRound(local.x())), QString::number(qRound(local.y()))});
}

// Runs an action after the current tick, so that a modal window it opens does not block the
// script.
template <class F>
void Later(QObject* context, F action) {
  // The context bounds the action's life: Qt drops the call if that object is destroyed first. An
  // action may therefore hold a plain pointer to its own context, while other widgets it uses need
  // a guard of their own.
  QTimer::singleShot(0, context, ui::Guarded(std::move(action)));
}

// A tree's node by the captions from the top down ("SALES/Tables/ORDERS"), or nullptr.
QTreeWidgetItem* TreeNode(QTreeWidget* tree, const std::string& path) {
  // A null node stands for the level above the top, where QTreeWidget has its own calls for count
  // and child. Captions are compared exactly in the first column, and the first of several equal
  // ones is taken. A missing step gives nullptr, as does an empty path.
  QTreeWidgetItem* node = nullptr;
  for (const std::string& part : Split(path, '/')) {
    QTreeWidgetItem* found = nullptr;
    const int count = node == nullptr ? tree->topLevelItemCount() : node->childCount();
    for (int index = 0; index < count && found == nullptr; ++index) {
      QTreeWidgetItem* child = node == nullptr ? tree->topLevelItem(index) : node->child(index);
      if (child->text(0).toStdString() == part) found = child;
    }
    if (found == nullptr) return nullptr;
    node = found;
  }
  return node;
}

// Where a click on the control takes (screen coordinates): its middle, but for a check box or
// a radio button the middle of its box and caption, the part that takes a click.
QPoint ClickPoint(QWidget* control) {
  auto* button = qobject_cast<QAbstractButton*>(control);
  const bool check = qobject_cast<QCheckBox*>(control) != nullptr;
  if (button == nullptr || (!check && qobject_cast<QRadioButton*>(control) == nullptr))
    return control->mapToGlobal(control->rect().center());
  // The option is filled with the same text and icon the button shows, so that the style works out
  // the real extent of box and caption. A check box stretched to 400 pixels with a short caption
  // has its middle in the empty part, where a click does nothing.
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  option.icon = button->icon();
  option.iconSize = button->iconSize();
  const QRect area = button->style()->subElementRect(
      check ? QStyle::SE_CheckBoxClickRect : QStyle::SE_RadioButtonClickRect, &option, button);
  return button->mapToGlobal(area.center());
}

// Finds a menu of the menu bar by its caption without the accelerator mark, so "&File" is asked
// for as "File". Entries of the bar that open no menu are passed over. The result is nullptr when
// nothing matches.
QMenu* TopMenu(QWidget* window, const std::string& title) {
  auto* main = qobject_cast<QMainWindow*>(window);
  QMenuBar* bar = main != nullptr ? main->menuBar() : window->findChild<QMenuBar*>();
  if (bar == nullptr) return nullptr;
  for (QAction* action : bar->actions()) {
    if (action->menu() != nullptr && StripAccelerator(action->text()).toStdString() == title)
      return action->menu();
  }
  return nullptr;
}

// Does not look at whether the entry is enabled. The "menu" verb checks that itself, because a
// disabled entry is a reason to wait and a missing one a reason to fail.
QAction* EntryOf(QMenu* menu, const std::string& caption) {
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator() && StripAccelerator(action->text()).toStdString() == caption)
      return action;
  }
  return nullptr;
}

}  // namespace

// Makes one try at the command. Wait means it is tried again on the next tick, with FWaitingFor
// telling what is missing; an exception means that waiting is of no use. Done often means only
// that the action has been posted, so a script has to wait for its effect with "wait", "until" or
// the like. The branches are in order of need: verbs without a window first, then those that need
// a window, then those that need a control in it.
TScriptEngine::TStep TScriptEngine::Run(const TScriptCommand& command) {
  const std::string& verb = command.Verb;
  if (verb == "answer") {
    const std::string& reply = command.Words[0];
    // The parser lets only four replies through, so the last case is "No".
    const ui::TAnswer answer = reply == "OK"       ? ui::TAnswer::OK
                               : reply == "Cancel" ? ui::TAnswer::Cancel
                               : reply == "Yes"    ? ui::TAnswer::Yes
                                                   : ui::TAnswer::No;
    FDialogs.Queue(answer, command.Rest);
    return TStep::Done;
  }
  if (verb == "raise") {
    // The text is copied into the action, which runs after this call has returned. Thrown right
    // here, the exception would be caught by Tick and end the script instead of reaching the
    // program.
    const std::string text = command.Rest;
    // A fault of the program's, as the exception report is there for.
    Later(qApp, [text] { throw std::logic_error(text); });
    return TStep::Done;
  }
  if (verb == "sleep") {
    // Run is entered anew on each tick, so FSleeping remembers that the end has already been set.
    // For "sleep 500" the first call sets it, the following ones wait, and the first call after
    // 500 ms clears the mark for the next sleep.
    if (!FSleeping) {
      FSleeping = true;
      FSleepUntil = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(std::atoi(command.Words[0].c_str()));
      FStarted = std::chrono::steady_clock::now();
    }
    if (std::chrono::steady_clock::now() < FSleepUntil) {
      FStarted = std::chrono::steady_clock::now();  // a sleep never times out
      return TStep::Wait;
    }
    FSleeping = false;
    return TStep::Done;
  }
  if (verb == "exec") {
    // A command of the test's at this point of the script (a server stopped midway): it runs
    // to its end, and a failure ends the script.
    const int status = QProcess::execute("/bin/sh", {"-c", Q(command.Rest)});
    if (status != 0) throw ui::EUi("\"" + command.Rest + "\" ended with " + std::to_string(status));
    return TStep::Done;
  }
  if (verb == "heard") {
    // Waits for an event line ("MSG\t..." with the tab written as a blank); the lines up to it
    // are taken, so the next "heard" waits for a later one.
    for (std::size_t index = 0; index < FHeard.size(); ++index) {
      // A copy is compared, so the kept line retains its tabs.
      std::string line = FHeard[index];
      std::replace(line.begin(), line.end(), '\t', ' ');
      if (!TitleMatches(command.Rest, line)) continue;
      // With the events A, B and C kept, "heard B" drops A and B and leaves C. Waiting for B again
      // then needs a new one.
      FHeard.erase(FHeard.begin(), FHeard.begin() + static_cast<std::ptrdiff_t>(index) + 1);
      return TStep::Done;
    }
    FWaitingFor = "no event \"" + command.Rest + "\" was reported";
    return TStep::Wait;
  }
  if (verb == "clip") {
    FDialogs.SetClipboardText(command.Rest);
    return TStep::Done;
  }
  if (verb == "clipsave") {
    std::ofstream out(command.Rest, std::ios::binary | std::ios::trunc);
    out << FDialogs.Clipboard();
    // One check serves for two failures: a file that could not be opened leaves the stream in its
    // failed state, and flush brings out a write error that the buffer would still hide.
    if (!out.flush()) throw ui::EUi("cannot write " + command.Rest);
    return TStep::Done;
  }
  if (verb == "xmenu") {
    // A popup menu the user opened: its entry is clicked where it is shown.
    QMenu* shown = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* menu = qobject_cast<QMenu*>(widget);
      if (menu != nullptr && menu->isVisible() && menu->objectName() == Q(command.Words[0]))
        shown = menu;
    }
    if (shown == nullptr) {
      FWaitingFor = "no popup menu \"" + command.Words[0] + "\" is shown";
      return TStep::Wait;
    }
    QAction* entry = EntryOf(shown, command.Rest);
    if (entry == nullptr) throw ui::EUi("no entry \"" + command.Rest + "\" in the menu");
    // An entry's geometry is relative to its menu, hence the mapping to the screen before the
    // pointer is moved.
    XMoveTo(shown, shown->mapToGlobal(shown->actionGeometry(entry).center()));
    Xdotool({"click", "1"});
    return TStep::Done;
  }
  if (verb == "quit") {
    QWidget* main = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<QMainWindow*>(widget) != nullptr && widget->isVisible()) main = widget;
    }
    if (main == nullptr) {
      FWaitingFor = "no main window to quit";
      return TStep::Wait;
    }
    QMenu* file = TopMenu(main, "File");
    QAction* exit = file == nullptr ? nullptr : EntryOf(file, "Exit");
    if (exit == nullptr) throw ui::EUi("the main window has no File/Exit");
    // Set before the action is posted, so that Tick, on finding no more commands, leaves the
    // ending to File/Exit and does not end the process itself.
    FQuitIssued = true;
    Later(main, [exit] { exit->trigger(); });
    return TStep::Done;
  }

  QWidget* window = FindWindow(command.Title);
  // Has to come before the check for a missing window, since here a missing window is the success.
  if (verb == "gone") {
    FWaitingFor = "window \"" + command.Title + "\" is still shown";
    return window == nullptr ? TStep::Done : TStep::Wait;
  }
  if (window == nullptr) {
    FWaitingFor = "no window \"" + command.Title + "\" is shown";
    return TStep::Wait;
  }
  if (verb == "wait") return TStep::Done;
  if (verb == "framed") {
    // The window manager puts its frame around a window some time after it is shown: a place
    // read before then is the bare window's.
    if (window->frameGeometry().height() > window->geometry().height()) return TStep::Done;
    FWaitingFor = "window \"" + command.Title + "\" has no frame of the window manager yet";
    return TStep::Wait;
  }
  if (verb == "resize") {
    window->resize(std::atoi(command.Words[0].c_str()), std::atoi(command.Words[1].c_str()));
    return TStep::Done;
  }
  if (verb == "dump" || verb == "shot") {
    const QString path = Q(command.Rest);
    // Neither the image writer nor ofstream creates directories, so the missing ones are made
    // first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (verb == "shot") {
      // The window paints itself into the picture, so other windows over it do not show, and
      // neither does the window manager's frame.
      if (!window->grab().save(path, "PNG")) throw ui::EUi("cannot write " + command.Rest);
      return TStep::Done;
    }
    std::ofstream out(command.Rest, std::ios::binary);
    out << DumpWindow(window);
    if (!out.flush()) throw ui::EUi("cannot write " + command.Rest);
    return TStep::Done;
  }
  if (verb == "menu") {
    const std::vector<std::string> path = Split(command.Rest, '/');
    QMenu* menu = TopMenu(window, path[0]);
    if (menu == nullptr) {
      // The first part may also name a control, whose popup menu is then used, so a context menu
      // is reached without opening it. A menu of the bar goes before a control of the same name.
      QWidget* control = FindControl(window, path[0]);
      menu = control == nullptr ? nullptr : ui::ControlPopup(control);
    }
    if (menu == nullptr) {
      FWaitingFor = "no menu or popup \"" + path[0] + "\" in \"" + command.Title + "\"";
      return TStep::Wait;
    }
    QAction* action = nullptr;
    for (std::size_t index = 1; index < path.size(); ++index) {
      action = EntryOf(menu, path[index]);
      if (action == nullptr) {
        // An entry whose caption holds "/" (a recent file): the rest of the path is its caption.
        std::string rest = path[index];
        // For "File/Recent/a/b.txt" the entry "a" is not found, so "a/b.txt" is tried as one
        // caption. As this uses up the path, the index is moved to its last part and the loop ends
        // after this round.
        for (std::size_t part = index + 1; part < path.size(); ++part) rest += "/" + path[part];
        action = EntryOf(menu, rest);
        index = path.size() - 1;
      }
      if (action == nullptr) throw ui::EUi("no menu entry \"" + command.Rest + "\"");
      // A disabled entry may become enabled when the program has caught up, so this waits, while a
      // missing one has failed just above.
      if (!action->isEnabled() || !action->isVisible()) {
        FWaitingFor = "menu entry \"" + command.Rest + "\" is not enabled";
        return TStep::Wait;
      }
      if (action->menu() != nullptr) menu = action->menu();
    }
    // A path that ends on a submenu, or names only a menu, triggers nothing. It then serves as a
    // check that the menu is there.
    if (action != nullptr && action->menu() == nullptr)
      Later(window, [action] { action->trigger(); });
    return TStep::Done;
  }
  if (verb == "key") {
    QKeySequence sequence = QKeySequence::fromString(Q(command.Rest));
    if (sequence.isEmpty()) throw ui::EUi("unknown keys \"" + command.Rest + "\"");
    // Only the first key combination of a sequence is sent.
    const QKeyCombination combination = sequence[0];
    // Guarded, because the widget with the focus may be gone by the time the posted action runs.
    QPointer<QWidget> target = QApplication::focusWidget();
    // The focus may be in another window or nowhere. Without this the key would go to whichever
    // control happens to have it, and not to the window the script names.
    if (target.isNull() || !BelongsTo(target, window)) {
      // An MDI child gets the key on the control it would focus, else on its form.
      target = window;
      if (auto* child = qobject_cast<QMdiSubWindow*>(window); child != nullptr && child->widget())
        target = child->widget()->focusWidget() != nullptr ? child->widget()->focusWidget()
                                                           : child->widget();
    }
    // The event is sent straight to the widget, so this works without an X display, unlike "xkey".
    Later(window, [target, combination] {
      if (!target.isNull())
        QTest::keyClick(target.data(), combination.key(), combination.keyboardModifiers());
    });
    return TStep::Done;
  }

  if (verb == "xkey") {
    // The window is made the active one by the window manager, then the keys are typed.
    Xdotool({"windowactivate", "--sync", QString::number(window->window()->winId())});
    QStringList keys = {"key", "--clearmodifiers"};
    // Blanks separate the keys, which are pressed one after the other: "ctrl+a Delete" gives two
    // arguments.
    keys << Q(command.Rest).split(' ', Qt::SkipEmptyParts);
    Xdotool(keys);
    return TStep::Done;
  }

  QWidget* control = FindControl(window, command.Words[0]);
  // A control that is hidden or disabled is waited for like one that does not exist yet, as a user
  // could not act on it either. All verbs below have at least one word, the control's name.
  if (control == nullptr || !control->isVisible() || !control->isEnabled()) {
    FWaitingFor =
        "no shown and enabled control \"" + command.Words[0] + "\" in \"" + command.Title + "\"";
    return TStep::Wait;
  }
  QPointer<QWidget> guarded(control);
  if (verb == "until") {
    // Waits until the control shows the text (a text ending in "*": begins with it).
    const std::string shown = ShownText(control).toStdString();
    if (TitleMatches(command.Rest, shown)) return TStep::Done;
    FWaitingFor =
        "\"" + command.Words[0] + "\" shows \"" + shown + "\", not \"" + command.Rest + "\"";
    return TStep::Wait;
  }
  if (verb == "set") {
    const QString text = Q(command.Rest);
    QLineEdit* edit = qobject_cast<QLineEdit*>(control);
    // An editable combo box and a spin box are typed into through the line edit they hold. A combo
    // box that is not editable leaves edit null and ends in the error below; its items are chosen
    // with "pick".
    if (auto* combo = qobject_cast<QComboBox*>(control); combo != nullptr && combo->isEditable())
      edit = combo->lineEdit();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(control)) edit = spin->findChild<QLineEdit*>();
    control->setFocus();
    if (edit != nullptr) {
      // The old text is removed before the new one goes in, so a "set" without a text clears the
      // field.
      edit->selectAll();
      edit->del();
      edit->insert(text);
      return TStep::Done;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
      plain->selectAll();
      plain->insertPlainText(text);
      return TStep::Done;
    }
    if (auto* editor = qobject_cast<QsciScintilla*>(control)) {
      // As typed: the editor's change signals follow (a read-only editor refuses it).
      if (editor->isReadOnly()) throw ui::EUi("control \"" + command.Words[0] + "\" is read-only");
      editor->selectAll(true);
      editor->removeSelectedText();
      editor->insert(text);
      return TStep::Done;
    }
    if (auto* rich = qobject_cast<QTextEdit*>(control)) {
      rich->selectAll();
      rich->insertPlainText(text);
      return TStep::Done;
    }
    throw ui::EUi("control \"" + command.Words[0] + "\" takes no typing");
  }
  if (verb == "type") {
    // Key by key into the control, as a user types: a selected text is replaced, the cursor moves.
    control->setFocus();
    Later(window, [guarded, text = Q(command.Rest)] {
      if (!guarded.isNull()) QTest::keyClicks(guarded.data(), text);
    });
    return TStep::Done;
  }
  if (verb == "pick") {
    const QString wanted = Q(command.Rest);
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
      int index = -1;
      for (int item = 0; item < combo->count(); ++item) {
        // Captions are compared without their accelerator marks. Of several equal items the last
        // one is taken.
        if (StripAccelerator(combo->itemText(item)) == wanted) index = item;
      }
      if (index < 0)
        throw ui::EUi("\"" + command.Words[0] + "\" has no item \"" + command.Rest + "\"");
      Later(combo, [combo, index] {
        combo->setCurrentIndex(index);
        // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex,
        // so it is emitted by hand for the slots that listen to it.
        emit combo->activated(index);
      });
      return TStep::Done;
    }
    if (auto* group = dynamic_cast<ui::TRadioGroup*>(control)) {
      const auto items = group->Items();
      for (std::size_t item = 0; item < items.size(); ++item) {
        if (Q(items[item]) == wanted) {
          const int index = static_cast<int>(item);
          Later(group, [group, index] { group->PickItem(index); });
          return TStep::Done;
        }
      }
      throw ui::EUi("\"" + command.Words[0] + "\" has no item \"" + command.Rest + "\"");
    }
    if (auto* list = qobject_cast<QListWidget*>(control)) {
      const auto found = list->findItems(wanted, Qt::MatchExactly);
      if (found.isEmpty())
        throw ui::EUi("\"" + command.Words[0] + "\" has no item \"" + command.Rest + "\"");
      QListWidgetItem* item = found.first();
      Later(list, [list, item] {
        list->setCurrentItem(item);
        // Setting the current item does not count as a click, so the signal of one is emitted here
        // as well.
        emit list->itemClicked(item);
      });
      return TStep::Done;
    }
    if (auto* pages = qobject_cast<QTabWidget*>(control)) {
      for (int index = 0; index < pages->count(); ++index) {
        // Hidden pages are passed over, as a user sees no tab to pick.
        if (pages->isTabVisible(index) && StripAccelerator(pages->tabText(index)) == wanted) {
          Later(pages, [pages, index] { pages->setCurrentIndex(index); });
          return TStep::Done;
        }
      }
      throw ui::EUi("\"" + command.Words[0] + "\" has no tab \"" + command.Rest + "\"");
    }
    if (auto* tabs = qobject_cast<QTabBar*>(control)) {
      for (int index = 0; index < tabs->count(); ++index) {
        if (StripAccelerator(tabs->tabText(index)) == wanted) {
          Later(tabs, [tabs, index] { tabs->setCurrentIndex(index); });
          return TStep::Done;
        }
      }
      throw ui::EUi("\"" + command.Words[0] + "\" has no tab \"" + command.Rest + "\"");
    }
    throw ui::EUi("control \"" + command.Words[0] + "\" has no items");
  }
  if (verb == "check") {
    auto* button = qobject_cast<QAbstractButton*>(control);
    if (button == nullptr || !button->isCheckable())
      throw ui::EUi("control \"" + command.Words[0] + "\" cannot be checked");
    const bool wanted = command.Words[1] == "1";
    // Clicked only if the state has to change, as a click on a box already in the wanted state
    // would switch it back. click is used instead of setChecked so that the clicked signal
    // follows.
    if (button->isChecked() != wanted) Later(button, [button] { button->click(); });
    return TStep::Done;
  }
  if (verb == "click") {
    if (auto* tool = qobject_cast<QToolButton*>(control);
        tool != nullptr && tool->menu() != nullptr &&
        tool->popupMode() == QToolButton::InstantPopup) {
      QMenu* menu = tool->menu();
      // An instant-popup button opens its menu on a mouse press, which click() does not give.
      // popup returns at once, unlike exec, and the menu appears at the button's lower left
      // corner. "xmenu" can then pick from it.
      Later(tool, [tool, menu] { menu->popup(tool->mapToGlobal(QPoint(0, tool->height()))); });
      return TStep::Done;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      Later(button, [button] { button->click(); });
      return TStep::Done;
    }
    if (auto* label = dynamic_cast<ui::TClickLabel*>(control)) {
      Later(label, [label] { label->Click(); });
      return TStep::Done;
    }
    throw ui::EUi("control \"" + command.Words[0] + "\" cannot be clicked");
  }
  if (verb == "tree" || verb == "dblclick") {
    auto* tree = qobject_cast<QTreeWidget*>(control);
    if (tree == nullptr) throw ui::EUi("control \"" + command.Words[0] + "\" is no tree");
    QTreeWidgetItem* node = TreeNode(tree, command.Rest);
    // Waits instead of failing, since a tree may be filled bit by bit as the program loads its
    // contents.
    if (node == nullptr) {
      FWaitingFor = "no node \"" + command.Rest + "\" in \"" + command.Words[0] + "\"";
      return TStep::Wait;
    }
    const bool twice = verb == "dblclick";
    Later(tree, [tree, node, twice] {
      // Cleared first, so that in a tree with multiple selection only this node is selected
      // afterwards.
      tree->clearSelection();
      tree->setCurrentItem(node);
      node->setSelected(true);
      if (!twice) return;
      // A double-click on the node, with the mouse, as a user gives it: its branch opened and
      // laid out first, so that the node has a place on the screen.
      for (QTreeWidgetItem* parent = node->parent(); parent != nullptr; parent = parent->parent())
        parent->setExpanded(true);
      tree->doItemsLayout();
      tree->scrollToItem(node);
      // A widget's double-click event alone is taken for a press: a click comes first.
      const QPoint place = tree->visualItemRect(node).center();
      QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, place);
      QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, place);
      // Closes the double-click, whose event stands for a button going down, so the tree is not
      // left with the button held.
      QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::NoModifier, place);
    });
    return TStep::Done;
  }
  if (verb == "xclick") return XClick(control, command);
  if (verb == "xdrag") {
    // A splitter is dragged by its handle; any other control from its middle.
    QWidget* grip = control;
    // Handle 1 lies between the first two panes. Qt's handle 0 is kept hidden at the edge and
    // cannot be dragged.
    if (auto* splitter = qobject_cast<QSplitter*>(control); splitter != nullptr)
      grip = splitter->handle(1);
    std::istringstream numbers(command.Rest);
    int dx = 0;
    int dy = 0;
    numbers >> dx >> dy;
    // Worked out once before the button goes down. A splitter's handle moves along with the drag,
    // so asking for its place again on the way would add that movement to the distance.
    const QPoint from = grip->mapToGlobal(grip->rect().center());
    XMoveTo(grip->window(), from);
    Xdotool({"mousedown", "1"});
    // The pointer stops halfway so that it moves twice while the button is held. For a DX of 101
    // it goes to 50 and then to 101: the rounding of the half does not touch the end point.
    XMoveTo(grip->window(), from + QPoint(dx / 2, dy / 2));
    XMoveTo(grip->window(), from + QPoint(dx, dy));
    Xdotool({"mouseup", "1"});
    return TStep::Done;
  }
  if (verb == "gridclick" || verb == "griddblclick") {
    auto* view = qobject_cast<QTableView*>(control);
    if (view == nullptr || view->model() == nullptr)
      throw ui::EUi("control \"" + command.Words[0] + "\" is no grid");
    return GridClick(view, command);
  }
  // A QTableWidget is a QTableView too, so it has to be kept out here for the branch below, which
  // works on its items. This one serves views with a model of their own.
  if (verb == "cell" && qobject_cast<QTableWidget*>(control) == nullptr) {
    auto* view = qobject_cast<QTableView*>(control);
    if (view == nullptr || view->model() == nullptr)
      throw ui::EUi("control \"" + command.Words[0] + "\" is no grid");
    QAbstractItemModel* model = view->model();
    const int row = std::atoi(command.Words[1].c_str());
    const int column = std::atoi(command.Words[2].c_str());
    while (row >= model->rowCount() && model->canFetchMore({})) model->fetchMore({});
    // The model has been asked for more rows up to here. With 100 rows at hand and 100 more for
    // each fetch, row 250 takes two fetches. A row still missing is waited for, as the program may
    // yet fill the grid.
    if (row < 0 || row >= model->rowCount() || column < 0 || column >= model->columnCount()) {
      FWaitingFor = "no cell " + command.Words[1] + "," + command.Words[2];
      return TStep::Wait;
    }
    const QString text = Q(command.Rest);
    QPointer<QTableView> guardedView(view);
    // Typed through the view's item editor, as a user does: open it, type, press Return.
    Later(view, [guardedView, row, column, text] {
      if (guardedView.isNull()) return;
      QTableView* grid = guardedView.data();
      // The index is made in the posted action and not before it, because the model may have
      // changed in between.
      const QModelIndex index = grid->model()->index(row, column);
      grid->scrollTo(index);
      grid->setCurrentIndex(index);
      // A cell with a check state has no text editor to open, so its state is set through the
      // model. "1" checks it, any other text unchecks it.
      if (grid->model()->data(index, Qt::CheckStateRole).isValid()) {
        grid->model()->setData(index, text == "1" ? Qt::Checked : Qt::Unchecked,
                               Qt::CheckStateRole);
        return;
      }
      grid->edit(index);
      QLineEdit* editor = nullptr;
      // The view keeps its item editors as children of the viewport, and the visible one is the
      // editor just opened.
      for (QLineEdit* edit : grid->viewport()->findChildren<QLineEdit*>()) {
        if (edit->isVisible()) editor = edit;
      }
      if (editor == nullptr) throw ui::EUi("the cell takes no typing");
      editor->selectAll();
      editor->insert(text);
      // Return makes the delegate write the text to the model and close the editor. Without it the
      // text would stay in an open editor.
      QTest::keyClick(editor, Qt::Key_Return);
    });
    return TStep::Done;
  }
  if (verb == "cell") {
    auto* table = qobject_cast<QTableWidget*>(control);
    if (table == nullptr) throw ui::EUi("control \"" + command.Words[0] + "\" is no grid");
    const int row = std::atoi(command.Words[1].c_str());
    const int column = std::atoi(command.Words[2].c_str());
    if (row < 0 || row >= table->rowCount() || column < 0 || column >= table->columnCount()) {
      FWaitingFor = "no cell " + command.Words[1] + "," + command.Words[2];
      return TStep::Wait;
    }
    const QString text = Q(command.Rest);
    // A column picked from a list is set as a user sets it: its list opens and the text is
    // chosen there; a text the list lacks fails the script.
    if (auto* list = dynamic_cast<ui::TComboColumnDelegate*>(table->itemDelegateForColumn(column));
        list != nullptr && table->item(row, column) != nullptr) {
      // Checked before the action is posted, so that a wrong text is reported with this command's
      // line.
      if (!list->Choices().contains(text))
        throw ui::EUi("column " + command.Words[2] + " of \"" + command.Words[0] +
                      "\" offers no \"" + command.Rest + "\"");
      Later(table, [table, row, column, text] {
        table->setCurrentCell(row, column);
        table->editItem(table->item(row, column));
        auto* editor =
            qobject_cast<QComboBox*>(table->indexWidget(table->model()->index(row, column)));
        // The editor is looked up right after editItem has opened it; if there is no combo box,
        // nothing can be chosen.
        if (editor == nullptr) throw ui::EUi("the grid's list did not open");
        editor->setCurrentIndex(editor->findText(text));
        QTest::keyClick(editor, Qt::Key_Return);
      });
      return TStep::Done;
    }
    Later(table, [table, row, column, text] {
      QTableWidgetItem* item = table->item(row, column);
      // A QTableWidget has no item for a cell that was not filled. A new one is made, and setItem
      // passes its ownership to the table.
      if (item == nullptr) {
        item = new QTableWidgetItem;
        table->setItem(row, column, item);
      }
      // The role holds a value only if the cell was given a check box. Such a cell takes "1" for
      // checked, and any other text for unchecked; the rest take the text itself.
      if (item->data(Qt::CheckStateRole).isValid())
        item->setCheckState(text == "1" ? Qt::Checked : Qt::Unchecked);
      else
        item->setText(text);
    });
    return TStep::Done;
  }
  // Reached by a verb that is in kVerbs but has no branch above.
  throw ui::EUi("unknown command '" + verb + "'");
}

// A click of the real pointer: "xclick TITLE CONTROL [left|right|double] [cell R C | at X Y |
// node PATH | item TEXT]", in the control's middle, on a grid's data cell, at a place in the
// control, on a tree's node or on a radio group's item.
TScriptEngine::TStep TScriptEngine::XClick(QWidget* control, const TScriptCommand& command) {
  std::istringstream words(command.Rest);
  std::string button = "left";
  std::string where;
  // With nothing after the control's name the read fails and "left" stays. The button may be left
  // out: in "right cell 2 3" the first word is the button, while in "cell 2 3" it is already the
  // place, and the button goes back to "left".
  words >> button;
  if (button == "cell" || button == "at" || button == "node" || button == "item") {
    where = button;
    button = "left";
  } else {
    words >> where;
  }
  if (button != "left" && button != "right" && button != "double")
    throw ui::EUi("xclick takes left, right or double");
  QPoint global = ClickPoint(control);
  if (where == "cell") {
    auto* view = qobject_cast<QAbstractItemView*>(control);
    int row = -1;
    int column = -1;
    words >> row >> column;
    if (view == nullptr || view->model() == nullptr)
      throw ui::EUi("control \"" + command.Words[0] + "\" is no grid");
    // Numbers left out stay at -1, which gives an invalid index, just as a cell outside the model
    // does.
    const QModelIndex index = view->model()->index(row, column);
    if (!index.isValid()) {
      FWaitingFor = "no cell " + std::to_string(row) + "," + std::to_string(column);
      return TStep::Wait;
    }
    // Scrolled first, because visualRect is relative to the viewport and changes with the scroll
    // position.
    view->scrollTo(index);
    global = view->viewport()->mapToGlobal(view->visualRect(index).center());
  } else if (where == "at") {
    int x = 0;
    int y = 0;
    words >> x >> y;
    global = control->mapToGlobal(QPoint(x, y));
  } else if (where == "node") {
    // A tree's node, its branch opened and scrolled into view as a user would.
    auto* tree = qobject_cast<QTreeWidget*>(control);
    if (tree == nullptr) throw ui::EUi("control \"" + command.Words[0] + "\" is no tree");
    std::string path;
    // Takes the rest of the line after skipping the blanks before it, so captions in the path may
    // hold blanks themselves.
    std::getline(words >> std::ws, path);
    QTreeWidgetItem* node = TreeNode(tree, path);
    if (node == nullptr) {
      FWaitingFor = "no node \"" + path + "\" in \"" + command.Words[0] + "\"";
      return TStep::Wait;
    }
    for (QTreeWidgetItem* parent = node->parent(); parent != nullptr; parent = parent->parent())
      parent->setExpanded(true);
    // The layout is brought up to date before the place is asked for, as a node in a branch that
    // was closed has no rectangle until then.
    tree->doItemsLayout();
    tree->scrollToItem(node);
    global = tree->viewport()->mapToGlobal(tree->visualItemRect(node).center());
  } else if (where == "item") {
    // One of the control's buttons by its caption: an item of a radio group.
    std::string caption;
    std::getline(words >> std::ws, caption);
    QAbstractButton* item = nullptr;
    for (QAbstractButton* candidate : control->findChildren<QAbstractButton*>())
      if (candidate->isVisible() && StripAccelerator(candidate->text()).toStdString() == caption)
        item = candidate;
    if (item == nullptr)
      throw ui::EUi("\"" + command.Words[0] + "\" has no item \"" + caption + "\"");
    // A radio button's own click area is used again, not the middle of its full width.
    global = ClickPoint(item);
  } else if (!where.empty()) {
    throw ui::EUi("xclick takes cell R C, at X Y, node PATH or item TEXT");
  }
  // The window is shown and made the active one by the window manager first, as a user sees
  // it before clicking.
  Xdotool({"windowactivate", "--sync", QString::number(control->window()->winId())});
  XMoveTo(control->window(), global);
  // Both clicks go out from one call, 80 ms apart, so that they count as a double-click. X numbers
  // the left button 1 and the right one 3.
  if (button == "double")
    Xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
  else
    Xdotool({"click", button == "right" ? "3" : "1"});
  return TStep::Done;
}

// What a click on the grid's corner, a column title, a row number or a data cell does; a cell
// that holds a button ("...") clicks the button.
TScriptEngine::TStep TScriptEngine::GridClick(QTableView* view, const TScriptCommand& command) {
  std::istringstream words(command.Rest);
  std::string where;
  int first = -1;
  int second = -1;
  // The parser has checked the form. "cell 2 5" fills both numbers, "column 3" only the first, and
  // "corner" leaves both at -1.
  words >> where >> first >> second;
  QAbstractItemModel* model = view->model();
  // A grid that reads its rows as they are shown reads as far as the named row first.
  if (where == "row" || where == "cell")
    while (first >= model->rowCount() && model->canFetchMore({})) model->fetchMore({});
  const auto outside = [model](int row, int column) {
    return row < 0 || row >= model->rowCount() || column < 0 || column >= model->columnCount();
  };
  QPointer<QTableView> guarded(view);
  if (where == "corner") {
    QAbstractButton* corner = nullptr;
    // The corner button is a class internal to Qt, without a public header to cast to, so it is
    // known by its class name. If it is not found, selecting everything has the effect a click on
    // it has.
    for (QAbstractButton* button : view->findChildren<QAbstractButton*>())
      if (std::string(button->metaObject()->className()) == "QTableCornerButton") corner = button;
    Later(view, [guarded, corner] {
      if (guarded.isNull()) return;
      if (corner != nullptr)
        corner->click();
      else
        guarded->selectAll();
    });
    return TStep::Done;
  }
  if (where == "column" || where == "row") {
    const bool column = where == "column";
    if (first < 0 || first >= (column ? model->columnCount() : model->rowCount())) {
      FWaitingFor = "no " + where + " " + std::to_string(first);
      return TStep::Wait;
    }
    QHeaderView* header = column ? view->horizontalHeader() : view->verticalHeader();
    Later(view, [guarded, header, column, first] {
      if (guarded.isNull()) return;
      // The middle of the section in the header's viewport, with scrolling taken into account: a
      // section that starts at 200 and is 100 wide is clicked at 250. For a row the same number is
      // used downwards.
      const int middle = header->sectionViewportPosition(first) + header->sectionSize(first) / 2;
      const QPoint at =
          column ? QPoint(middle, header->height() / 2) : QPoint(header->width() / 2, middle);
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    });
    return TStep::Done;
  }
  if (where == "cell") {
    if (outside(first, second)) {
      FWaitingFor = "no cell " + std::to_string(first) + "," + std::to_string(second);
      return TStep::Wait;
    }
    const QModelIndex index = model->index(first, second);
    // A button set into the cell covers it, so a click meant for the cell goes to the button, be
    // it the widget itself or one inside a container. "griddblclick" gives it a single click too.
    if (QWidget* inside = view->indexWidget(index)) {
      auto* button = qobject_cast<QAbstractButton*>(inside);
      if (button == nullptr) button = inside->findChild<QAbstractButton*>();
      if (button != nullptr) {
        QPointer<QAbstractButton> target(button);
        Later(view, [target] {
          if (!target.isNull()) target->click();
        });
        return TStep::Done;
      }
    }
    const bool twice = command.Verb == "griddblclick";
    Later(view, [guarded, index, twice] {
      if (guarded.isNull()) return;
      // The place is read after scrolling, since a cell out of view has no place in the viewport
      // to click.
      guarded->scrollTo(index);
      const QPoint place = guarded->visualRect(index).center();
      QTest::mouseClick(guarded->viewport(), Qt::LeftButton, {}, place);
      if (!twice) return;
      // As a user's double-click arrives: a press and release, then the double-click event.
      QTest::mouseDClick(guarded->viewport(), Qt::LeftButton, {}, place);
      // Asked again, because the double-click may have run code of the program that destroyed the
      // grid.
      if (!guarded.isNull()) QTest::mouseRelease(guarded->viewport(), Qt::LeftButton, {}, place);
    });
    return TStep::Done;
  }
  throw ui::EUi("gridclick takes corner, column C, row R or cell R C");
}

}  // namespace uitool
