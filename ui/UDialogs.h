// The one seam for message, question and input boxes, file and folder dialogs, shell opens and
// the clipboard. Windows ask through Dialogs(); the program answers with real Qt boxes, tests
// and uitool with TScriptedDialogs, which records each call and takes queued answers.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QDialog;
class QWidget;

namespace ui {

enum class TAnswer { OK, Cancel, Yes, No };
// The icon of a message box: a notice, a refused input or condition the user can mend, or an
// operation that failed.
enum class TMessageKind { Information, Warning, Critical };
// YesNoDefaultNo: Yes and No, No taking Return, for a question whose Yes loses data.
// YesNoCancel: Yes, No and Cancel, Cancel taking Escape (answers Yes, No or Cancel).
enum class TQuestionButtons { OKCancel, YesNo, YesNoDefaultNo, YesNoCancel };

class IDialogs {
 public:
  virtual ~IDialogs() = default;
  virtual void Message(QWidget* parent, const std::string& text, const std::string& caption = {},
                       TMessageKind kind = TMessageKind::Information) = 0;
  // A message with the warning icon: the input or the state the user is asked to mend.
  void Warning(QWidget* parent, const std::string& text) {
    Message(parent, text, {}, TMessageKind::Warning);
  }
  // A message with the critical icon: what the user asked for failed.
  void Failure(QWidget* parent, const std::string& text) {
    Message(parent, text, {}, TMessageKind::Critical);
  }
  // OKCancel answers OK or Cancel, YesNo and YesNoDefaultNo answer Yes or No, YesNoCancel any of
  // the three.
  virtual TAnswer Question(QWidget* parent, const std::string& text, TQuestionButtons buttons) = 0;
  virtual std::optional<std::string> Input(QWidget* parent, const std::string& caption,
                                           const std::string& prompt,
                                           const std::string& initial) = 0;
  // filter as "Sql File (*.sql)|*.sql"; the default extension is added to a name without one.
  // The dialog opens at start (a proposed file, shown chosen in its folder, or a folder); with
  // no start, in the user's documents folder, never in the working directory.
  virtual std::optional<std::string> OpenFile(QWidget* parent, const std::string& caption,
                                              const std::string& filter,
                                              const std::string& defaultExt,
                                              const std::string& start = {}) = 0;
  // askOverwrite false: a file that exists is taken without the dialog's replace question, for
  // a file the caller appends to or asks about itself (a workbook, a log).
  virtual std::optional<std::string> SaveFile(QWidget* parent, const std::string& caption,
                                              const std::string& filter,
                                              const std::string& defaultExt,
                                              const std::string& start = {},
                                              bool askOverwrite = true) = 0;
  virtual std::optional<std::string> Folder(QWidget* parent, const std::string& caption,
                                            const std::string& initial) = 0;
  // Opens a file, a folder, a web page or a mailto: address with the desktop's default program.
  virtual void ShellOpen(const std::string& target) = 0;
  virtual void SetClipboardText(std::string text) = 0;
  virtual std::string ClipboardText() = 0;
  // A font dialog opened on initial; fonts travel as Qt's font description texts
  // ("DejaVu Sans,12,-1,5,400,0,0,0,0,0", or just "family,points").
  virtual std::optional<std::string> Font(QWidget* parent, const std::string& caption,
                                          const std::string& initial) = 0;
  // Shows a modal window until it closes; answers its result (QDialog::Accepted or Rejected).
  virtual int Exec(QDialog& dialog);
};

IDialogs& Dialogs();
// Replaces the seam (the previous one is freed); nullptr restores the Qt boxes.
void SetDialogs(std::unique_ptr<IDialogs> dialogs);

// Records every call as one line ("MSG\t<text>" (with SetReportIcons, followed by
// "BOX\t<icon>\t<text>", the icon "Information", "Warning" or "Critical"), "ASK\t<text>\t<answer>",
// "INPUT\t<caption>\t<answer>", "FONT\t<caption>\t<answer>", "FILE\t<caption>\t<answer>" with
// "\t<start>" when a file dialog is given where to open, "OPEN\t<target>"; line breaks as
// "\n") and answers from a queue; unqueued: questions No (OKCancel: Cancel), input and file
// dialogs Cancel.
class TScriptedDialogs : public IDialogs {
 public:
  using TLineFn = std::function<void(const std::string& line)>;
  explicit TScriptedDialogs(TLineFn onLine) : FOnLine(std::move(onLine)) {}

  struct TQueued {
    TAnswer Answer = TAnswer::OK;
    std::string Text;
  };
  void Queue(TAnswer answer, std::string text = {}) { FQueue.push_back({answer, std::move(text)}); }
  // The file dialogs are the real ones, for a test on a display to work them as a user does;
  // their choices are reported as FILE lines still.
  void SetRealFileDialogs(bool on);
  // The message and question boxes are the real ones too, shown until the test's keys close
  // them; each is still reported (MSG and BOX lines before it shows, ASK once answered).
  void SetRealBoxes(bool on);
  // Each message also reports its icon in a "BOX" line.
  void SetReportIcons(bool on) { FReportIcons = on; }
  // The icon of the last message shown.
  TMessageKind LastMessageKind() const { return FLastKind; }
  std::size_t QueuedCount() const { return FQueue.size(); }
  // Takes the next queued answer for a modal window that is not a box (nullopt when none).
  std::optional<TQueued> TakeQueued();

  void Message(QWidget* parent, const std::string& text, const std::string& caption,
               TMessageKind kind) override;
  TAnswer Question(QWidget* parent, const std::string& text, TQuestionButtons buttons) override;
  std::optional<std::string> Input(QWidget* parent, const std::string& caption,
                                   const std::string& prompt, const std::string& initial) override;
  std::optional<std::string> OpenFile(QWidget* parent, const std::string& caption,
                                      const std::string& filter, const std::string& defaultExt,
                                      const std::string& start) override;
  std::optional<std::string> SaveFile(QWidget* parent, const std::string& caption,
                                      const std::string& filter, const std::string& defaultExt,
                                      const std::string& start, bool askOverwrite) override;
  std::optional<std::string> Folder(QWidget* parent, const std::string& caption,
                                    const std::string& initial) override;
  void ShellOpen(const std::string& target) override;
  std::optional<std::string> Font(QWidget* parent, const std::string& caption,
                                  const std::string& initial) override;
  // A queued answer closes the window once it is shown: OK and Yes press its default button
  // (its checks still run, so it may stay open), Cancel and No close it as Escape does.
  int Exec(QDialog& dialog) override;
  void SetClipboardText(std::string text) override { FClipboard = std::move(text); }
  std::string ClipboardText() override { return FClipboard; }
  // The clipboard text without a copy of it (a copy of a whole result may be large).
  const std::string& Clipboard() const { return FClipboard; }

 private:
  std::optional<std::string> FileAnswer(const std::string& caption, const std::string& start);
  void Emit(const std::string& line);

  TLineFn FOnLine;
  std::deque<TQueued> FQueue;
  std::string FClipboard;
  bool FReportIcons = false;
  std::unique_ptr<IDialogs> FReal;       // the real file dialogs, when set
  std::unique_ptr<IDialogs> FRealBoxes;  // the real message and question boxes, when set
  TMessageKind FLastKind = TMessageKind::Information;
};

// "a\nb" for a text with a line break (CR LF, CR or LF), as event lines show it.
std::string EscapeLineBreaks(const std::string& text);
const char* AnswerName(TAnswer answer);
const char* MessageKindName(TMessageKind kind);

}  // namespace ui
