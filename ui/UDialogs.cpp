/*
 * Puts message boxes, questions, text, file and font prompts behind one replaceable service.
 * Callers reach it through Dialogs(), which creates the Qt version on first use unless SetDialogs
 * has installed another. The scripted version takes its answers from a first-in, first-out queue
 * and reports each request as a tab-separated line, so a run can go on without a user. It can hand
 * file prompts or boxes to real Qt dialogs, switched separately. Both versions return an empty
 * optional when a prompt is cancelled, and both put file names through the same default-extension
 * rule.
 */
#include "ui/UDialogs.h"

#include "foundation/UFileUtil.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

namespace ui {

namespace {

// Qt reads the bytes as UTF-8, and toStdString below writes UTF-8 back, so names outside ASCII
// survive the round trip.
QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// "Sql File (*.sql)|*.sql|All (*.*)|*.*" into Qt's "Sql File (*.sql);;All (*.*)".
QString QtFilter(const std::string& filter) {
  QStringList parts = Q(filter).split('|');
  QStringList names;
  // Labels stand at even places and patterns at odd ones. Dropping the patterns loses nothing as
  // long as the label repeats them in parentheses, since Qt takes the pattern from there.
  for (qsizetype index = 0; index < parts.size(); index += 2) names << parts[index];
  return names.join(";;");
}

// Adds the extension only when the last path part has no point. With "sql", "/a.b/query" has its
// last point at 2 and its last slash at 4, so it becomes "/a.b/query.sql"; "/a/query.txt" stays as
// it is. The extension is passed without its point, and an empty one changes nothing.
std::string WithDefaultExt(std::string path, const std::string& defaultExt) {
  if (defaultExt.empty()) return path;
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    path += "." + defaultExt;
  return path;
}

// Where a file dialog opens: the given file or folder, else the documents folder (a relative
// start lies there too), never the working directory.
QString StartAt(const std::string& start) {
  QString documents = Q(foundation::GetDocumentsPath());
  // A dialog given a folder that does not exist opens in the working directory instead.
  if (!QDir(documents).exists()) documents = QDir::homePath();
  if (start.empty()) return documents;
  const QString path = Q(start);
  // "query.sql" becomes the documents folder plus "query.sql"; an absolute start is kept for the
  // check below.
  const QString full = QDir::isRelativePath(path) ? QDir(documents).filePath(path) : path;
  // A proposed file whose folder does not exist (a fresh account's Documents) is proposed in the
  // documents folder instead: given it, the dialog would open in the working directory.
  const QFileInfo info(full);
  // A file need not exist, only its folder: a new name in an existing folder passes. With
  // "/gone/query.sql" and no folder "/gone", only "query.sql" is carried over to the documents
  // folder.
  if (info.isDir() || info.absoluteDir().exists()) return full;
  return QDir(documents).filePath(info.fileName());
}

// A message box of ours. Its text is always plain: a statement or a file name quoted in a
// message is shown as written, never taken for markup (which would drop its line breaks).
QMessageBox::StandardButton Ask(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                const std::string& text, QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton fallback = QMessageBox::NoButton) {
  QMessageBox box(icon, title, Q(text), buttons, parent);
  box.setTextFormat(Qt::PlainText);
  // NoButton means the caller has no preference, and Qt then picks the default button itself.
  if (fallback != QMessageBox::NoButton) box.setDefaultButton(fallback);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

// The dialogs a user sees. The class holds no state, so the scripted service can create and drop
// its own instances at will.
class TQtDialogs : public IDialogs {
 public:
  void Message(QWidget* parent, const std::string& text, const std::string& caption,
               TMessageKind kind) override {
    const QString title = Q(caption.empty() ? "Brannoch" : caption);
    switch (kind) {
      case TMessageKind::Information:
        Ask(parent, QMessageBox::Information, title, text, QMessageBox::Ok);
        return;
      case TMessageKind::Warning:
        Ask(parent, QMessageBox::Warning, title, text, QMessageBox::Ok);
        return;
      case TMessageKind::Critical:
        Ask(parent, QMessageBox::Critical, title, text, QMessageBox::Ok);
        return;
    }
  }
  TAnswer Question(QWidget* parent, const std::string& text, TQuestionButtons buttons) override {
    if (buttons == TQuestionButtons::YesNoCancel) {
      const auto reply = Ask(parent, QMessageBox::Question, "Confirm", text,
                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      // A reply that is neither Yes nor No, such as closing the box, counts as Cancel.
      return reply == QMessageBox::Yes  ? TAnswer::Yes
             : reply == QMessageBox::No ? TAnswer::No
                                        : TAnswer::Cancel;
    }
    // Both yes/no forms end here. They differ only in the default button: YesNoDefaultNo puts it
    // on No, so that pressing Enter at once does not confirm.
    if (buttons != TQuestionButtons::OKCancel) {
      const auto fallback =
          buttons == TQuestionButtons::YesNoDefaultNo ? QMessageBox::No : QMessageBox::NoButton;
      return Ask(parent, QMessageBox::Question, "Confirm", text, QMessageBox::Yes | QMessageBox::No,
                 fallback) == QMessageBox::Yes
                 ? TAnswer::Yes
                 : TAnswer::No;
    }
    const auto reply =
        Ask(parent, QMessageBox::Question, "Confirm", text, QMessageBox::Ok | QMessageBox::Cancel);
    return reply == QMessageBox::Ok ? TAnswer::OK : TAnswer::Cancel;
  }
  std::optional<std::string> Input(QWidget* parent, const std::string& caption,
                                   const std::string& prompt, const std::string& initial) override {
    // The flag tells a cancelled prompt from a confirmed empty text: the first gives no value, the
    // second an empty string.
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, Q(caption), Q(prompt), QLineEdit::Normal, Q(initial), &ok);
    if (!ok) return std::nullopt;
    return text.toStdString();
  }
  std::optional<std::string> OpenFile(QWidget* parent, const std::string& caption,
                                      const std::string& filter, const std::string& defaultExt,
                                      const std::string& start) override {
    const QString path =
        QFileDialog::getOpenFileName(parent, Q(caption), StartAt(start), QtFilter(filter));
    if (path.isEmpty()) return std::nullopt;
    return WithDefaultExt(path.toStdString(), defaultExt);
  }
  std::optional<std::string> SaveFile(QWidget* parent, const std::string& caption,
                                      const std::string& filter, const std::string& defaultExt,
                                      const std::string& start, bool askOverwrite) override {
    const QString path = QFileDialog::getSaveFileName(
        parent, Q(caption), StartAt(start), QtFilter(filter), nullptr,
        askOverwrite ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty()) return std::nullopt;
    return WithDefaultExt(path.toStdString(), defaultExt);
  }
  std::optional<std::string> Folder(QWidget* parent, const std::string& caption,
                                    const std::string& initial) override {
    const QString path = QFileDialog::getExistingDirectory(parent, Q(caption), Q(initial));
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
  }
  void ShellOpen(const std::string& target) override {
    const QString text = Q(target);
    // A target with "://" or a leading "mailto:" is already a URL. Anything else is a local path
    // and goes through fromLocalFile, which escapes characters such as "#" that would otherwise be
    // read as URL syntax.
    const QUrl url =
        text.contains("://") || text.startsWith("mailto:") ? QUrl(text) : QUrl::fromLocalFile(text);
    QDesktopServices::openUrl(url);
  }
  void SetClipboardText(std::string text) override { QApplication::clipboard()->setText(Q(text)); }
  std::string ClipboardText() override { return QApplication::clipboard()->text().toStdString(); }
  std::optional<std::string> Font(QWidget* parent, const std::string& caption,
                                  const std::string& initial) override {
    QFont start;
    // A start text that does not describe a font falls back to the application's font. The result
    // comes from QFont::toString, so a stored choice can be passed back as the next initial value.
    if (!start.fromString(Q(initial))) start = QApplication::font();
    bool chosen = false;
    const QFont font = QFontDialog::getFont(&chosen, start, parent, Q(caption));
    if (!chosen) return std::nullopt;
    return font.toString().toStdString();
  }
};

// The one slot for the current service. Being a local static, it is constructed at the first call,
// whichever source file makes it, and stays empty until a service is set or asked for.
std::unique_ptr<IDialogs>& Current() {
  static std::unique_ptr<IDialogs> dialogs;
  return dialogs;
}

}  // namespace

int IDialogs::Exec(QDialog& dialog) {
  return dialog.exec();
}

// Plays one queued answer on a dialog that really opens. With an empty queue the dialog waits for
// the user as usual.
int TScriptedDialogs::Exec(QDialog& dialog) {
  if (auto queued = TakeQueued()) {
    // The entry leaves the queue before the dialog runs, so boxes the dialog opens itself take the
    // entries after it.
    const TAnswer answer = queued->Answer;
    // The zero timer fires only once exec() below has started its event loop, when the dialog is
    // visible and its buttons can be judged. The dialog is also the timer's context, so the call
    // is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, &dialog, [&dialog, answer] {
      if (answer == TAnswer::Cancel || answer == TAnswer::No) {
        dialog.reject();
        return;
      }
      // OK and Yes press the default button instead of calling accept(), so the dialog's own click
      // handling runs. If that handling refuses to close, the dialog stays open. accept() serves
      // only dialogs without a visible, enabled default button.
      for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->isDefault() && button->isVisible() && button->isEnabled()) {
          button->click();
          return;
        }
      }
      dialog.accept();
    });
  }
  return dialog.exec();
}

IDialogs& Dialogs() {
  if (!Current()) Current() = std::make_unique<TQtDialogs>();
  return *Current();
}

// Replacing the service destroys the former one, so a reference kept from Dialogs() must not be
// used afterwards. After a null pointer, the next Dialogs() call creates the Qt version again.
void SetDialogs(std::unique_ptr<IDialogs> dialogs) {
  Current() = std::move(dialogs);
}

// Keeps each report on one line by writing a break as a backslash and an "n".
std::string EscapeLineBreaks(const std::string& text) {
  std::string out;
  for (std::size_t index = 0; index < text.size(); ++index) {
    const char c = text[index];
    if (c == '\r') {
      // Skips the second half of a CR LF pair, so "a", CR, LF, "b" gives one mark, not two. A lone
      // CR or LF gives one as well.
      if (index + 1 < text.size() && text[index + 1] == '\n') ++index;
      out += "\\n";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

const char* AnswerName(TAnswer answer) {
  switch (answer) {
    case TAnswer::OK:
      return "OK";
    case TAnswer::Cancel:
      return "Cancel";
    case TAnswer::Yes:
      return "Yes";
    case TAnswer::No:
      return "No";
  }
  // Reached only by a value that no case names.
  return "Cancel";
}

const char* MessageKindName(TMessageKind kind) {
  switch (kind) {
    case TMessageKind::Information:
      return "Information";
    case TMessageKind::Warning:
      return "Warning";
    case TMessageKind::Critical:
      return "Critical";
  }
  return "Information";
}

std::optional<TScriptedDialogs::TQueued> TScriptedDialogs::TakeQueued() {
  if (FQueue.empty()) return std::nullopt;
  // Copied before pop_front, which destroys the element the reference points to.
  TQueued queued = FQueue.front();
  FQueue.pop_front();
  return queued;
}

// Without a listener the line is dropped, and the dialogs answer just the same.
void TScriptedDialogs::Emit(const std::string& line) {
  if (FOnLine) FOnLine(line);
}

void TScriptedDialogs::Message(QWidget* parent, const std::string& text, const std::string& caption,
                               TMessageKind kind) {
  // A queued answer belongs to the box it was meant for: a message takes (and drops) one.
  if (!FQueue.empty()) FQueue.pop_front();
  FLastKind = kind;
  Emit("MSG\t" + EscapeLineBreaks(text));
  if (FReportIcons)
    Emit(std::string("BOX\t") + MessageKindName(kind) + "\t" + EscapeLineBreaks(text));
  // Shown after the lines are sent, so the listener hears of the message while the box is still
  // open.
  if (FRealBoxes) FRealBoxes->Message(parent, text, caption, kind);
}

TAnswer TScriptedDialogs::Question(QWidget* parent, const std::string& text,
                                   TQuestionButtons buttons) {
  const bool yesNo = buttons != TQuestionButtons::OKCancel;
  // With nothing queued the answer is the declining one: No for the yes/no forms, Cancel for
  // OK/Cancel.
  TAnswer answer = yesNo ? TAnswer::No : TAnswer::Cancel;
  if (FRealBoxes) {
    // A real box takes its answer from the user and leaves the queue untouched.
    answer = FRealBoxes->Question(parent, text, buttons);
  } else if (auto queued = TakeQueued()) {
    // OK and Yes are interchangeable in the queue and are turned into the button the question has:
    // a queued OK answers a yes/no question with Yes. Only YesNoCancel keeps No and Cancel apart;
    // the other forms fold both into their declining answer.
    const bool yes = queued->Answer == TAnswer::OK || queued->Answer == TAnswer::Yes;
    if (buttons == TQuestionButtons::YesNoCancel)
      answer = yes ? TAnswer::Yes : queued->Answer;
    else if (yesNo)
      answer = yes ? TAnswer::Yes : TAnswer::No;
    else
      answer = yes ? TAnswer::OK : TAnswer::Cancel;
  }
  Emit("ASK\t" + EscapeLineBreaks(text) + "\t" + AnswerName(answer));
  return answer;
}

std::optional<std::string> TScriptedDialogs::Input(QWidget*, const std::string& caption,
                                                   const std::string&, const std::string&) {
  std::optional<std::string> answer;
  if (auto queued = TakeQueued()) {
    // The queued text counts only with OK or Yes; otherwise the prompt is cancelled and reported
    // as "Cancel".
    if (queued->Answer == TAnswer::OK || queued->Answer == TAnswer::Yes) answer = queued->Text;
  }
  Emit("INPUT\t" + EscapeLineBreaks(caption) + "\t" + EscapeLineBreaks(answer.value_or("Cancel")));
  return answer;
}

// Shared by the open, save and folder prompts. The proposed start is added as a last field only
// when there is one, which lets a script check what was proposed; folder prompts pass none.
std::optional<std::string> TScriptedDialogs::FileAnswer(const std::string& caption,
                                                        const std::string& start) {
  std::optional<std::string> answer;
  if (auto queued = TakeQueued()) {
    if (queued->Answer == TAnswer::OK || queued->Answer == TAnswer::Yes) answer = queued->Text;
  }
  Emit("FILE\t" + EscapeLineBreaks(caption) + "\t" + EscapeLineBreaks(answer.value_or("Cancel")) +
       (start.empty() ? std::string() : "\t" + EscapeLineBreaks(start)));
  return answer;
}

// Affects OpenFile and SaveFile only. Folder, input and font prompts go on using the queue.
void TScriptedDialogs::SetRealFileDialogs(bool on) {
  if (on)
    FReal = std::make_unique<TQtDialogs>();
  else
    FReal.reset();
}

void TScriptedDialogs::SetRealBoxes(bool on) {
  if (on)
    FRealBoxes = std::make_unique<TQtDialogs>();
  else
    FRealBoxes.reset();
}

std::optional<std::string> TScriptedDialogs::OpenFile(QWidget* parent, const std::string& caption,
                                                      const std::string& filter,
                                                      const std::string& defaultExt,
                                                      const std::string& start) {
  if (FReal) {
    auto answer = FReal->OpenFile(parent, caption, filter, defaultExt, start);
    // The real path already has its default extension here, and the line carries no start field.
    Emit("FILE\t" + EscapeLineBreaks(caption) + "\t" + EscapeLineBreaks(answer.value_or("Cancel")));
    return answer;
  }
  auto answer = FileAnswer(caption, start);
  // Added after FileAnswer has reported, so the line shows the queued text: "query" is reported
  // while "query.sql" is returned.
  if (answer) answer = WithDefaultExt(*answer, defaultExt);
  return answer;
}

std::optional<std::string> TScriptedDialogs::SaveFile(QWidget* parent, const std::string& caption,
                                                      const std::string& filter,
                                                      const std::string& defaultExt,
                                                      const std::string& start, bool askOverwrite) {
  if (FReal) {
    auto answer = FReal->SaveFile(parent, caption, filter, defaultExt, start, askOverwrite);
    Emit("FILE\t" + EscapeLineBreaks(caption) + "\t" + EscapeLineBreaks(answer.value_or("Cancel")));
    return answer;
  }
  auto answer = FileAnswer(caption, start);
  if (answer) answer = WithDefaultExt(*answer, defaultExt);
  return answer;
}

std::optional<std::string> TScriptedDialogs::Folder(QWidget*, const std::string& caption,
                                                    const std::string&) {
  return FileAnswer(caption, {});
}

std::optional<std::string> TScriptedDialogs::Font(QWidget*, const std::string& caption,
                                                  const std::string&) {
  std::optional<std::string> answer;
  if (auto queued = TakeQueued()) {
    if (queued->Answer == TAnswer::OK || queued->Answer == TAnswer::Yes) answer = queued->Text;
  }
  Emit("FONT\t" + EscapeLineBreaks(caption) + "\t" + EscapeLineBreaks(answer.value_or("Cancel")));
  return answer;
}

// Only reports the target; no program is started.
void TScriptedDialogs::ShellOpen(const std::string& target) {
  Emit("OPEN\t" + EscapeLineBreaks(target));
}

}  // namespace ui
