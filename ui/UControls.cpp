/*
 * Adapts plain Qt widgets to what the windows share: click callbacks, popup menus, list-backed
 * grid cells and keyboard handling. Key handling is added from outside through event filters, each
 * a child of the widget it watches, so it ends with that widget. The caption helpers all read "&"
 * as Qt does, a single one marking the Alt letter and a pair standing for a plain ampersand.
 * GiveAltLetters sees only the children a window has when it is called, so it belongs after the
 * controls are built.
 */
#include "ui/UControls.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSet>
#include <QTableWidget>
#include <QTextEdit>

#include <algorithm>

namespace ui {

// Takes the bytes as UTF-8, the encoding toStdString gives back.
QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

TClickLabel::TClickLabel(const QString& text, QWidget* parent, TStyle style)
    : QLabel(text, parent) {
  setCursor(Qt::PointingHandCursor);
  // A QLabel takes no focus by default; without this the keyboard could not reach the label and
  // keyPressEvent would get no Space or Return.
  setFocusPolicy(Qt::TabFocus);
  if (style == TStyle::Link) {
    QFont linkFont = font();
    linkFont.setUnderline(true);
    setFont(linkFont);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    setPalette(palette);
  }
}

// Mouse and keyboard both end here. A disabled label, or one whose OnClick was not set, does
// nothing.
void TClickLabel::Click() {
  if (isEnabled() && OnClick) OnClick();
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  // Acts on release, and only inside the label, so a user can still back out by dragging off
  // before letting go.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Click();
  QLabel::mouseReleaseEvent(event);
}

// Space on a focused link follows it; so do Return and Enter once the user has moved to the
// link. A link that merely got the window's first focus leaves Return to the default button.
void TClickLabel::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (event->key() == Qt::Key_Space || (enter && FChosen)) {
    // Accepting and returning keeps the key from the dialog, where Return would press the default
    // button as well.
    event->accept();
    Click();
    return;
  }
  QLabel::keyPressEvent(event);
}

void TClickLabel::focusInEvent(QFocusEvent* event) {
  // Other reasons leave FChosen as it was: a plain setFocus does not choose the link, and a chosen
  // link is still chosen when its window becomes active again.
  const Qt::FocusReason reason = event->reason();
  if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
      reason == Qt::ShortcutFocusReason || reason == Qt::MouseFocusReason)
    FChosen = true;
  QLabel::focusInEvent(event);
}

void TClickLabel::focusOutEvent(QFocusEvent* event) {
  // Another window or a popup coming up leaves the link chosen.
  if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
    FChosen = false;
  QLabel::focusOutEvent(event);
}

// A link the user moved to is outlined, so the keyboard user sees where Return goes.
void TClickLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (!hasFocus() || !FChosen) return;
  QPainter painter(this);
  painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
  // A one-pixel outline is drawn one pixel wider and higher than its rectangle, so the rectangle
  // is shrunk to keep the right and bottom edges visible. A 100 by 20 label uses 99 by 19.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

TRadioGroup::TRadioGroup(const QString& caption, const std::vector<std::string>& items, int columns,
                         QWidget* parent)
    : QGroupBox(caption, parent), FGroup(new QButtonGroup(this)) {
  auto* layout = new QGridLayout(this);
  for (std::size_t index = 0; index < items.size(); ++index) {
    auto* button = new QRadioButton(Q(items[index]), this);
    // The button's id is its item index, which is what lets ItemIndex return checkedId directly.
    FGroup->addButton(button, static_cast<int>(index));
    // Items fill row by row: with 2 columns, item 3 goes to row 1, column 1. With 0 or fewer
    // columns all items stand in one column, item 3 in row 3.
    const int column = columns > 0 ? static_cast<int>(index) % columns : 0;
    const int row = columns > 0 ? static_cast<int>(index) / columns : static_cast<int>(index);
    layout->addWidget(button, row, column);
    FButtons.push_back(button);
    if (index == 0) setFocusProxy(button);
    // clicked fires on a user's choice (mouse, keyboard) and never on setChecked.
    QObject::connect(button, &QRadioButton::clicked, this, [this] {
      if (OnClick) OnClick();
    });
  }
}

// Gives -1 when no button is checked.
int TRadioGroup::ItemIndex() const {
  return FGroup->checkedId();
}

void TRadioGroup::SetItemIndex(int index) {
  if (index < 0 || index >= static_cast<int>(FButtons.size())) {
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while the buttons are cleared.
    FGroup->setExclusive(false);
    for (QRadioButton* button : FButtons) button->setChecked(false);
    FGroup->setExclusive(true);
    return;
  }
  FButtons[static_cast<std::size_t>(index)]->setChecked(true);
}

// Empty when nothing is selected. The Alt mark that GiveAltLetters may have added is removed, so a
// caption now reading "&Table" still returns "Table".
std::string TRadioGroup::SelectedText() const {
  const int index = ItemIndex();
  if (index < 0) return {};
  return StripAccelerator(FButtons[static_cast<std::size_t>(index)]->text()).toStdString();
}

std::vector<std::string> TRadioGroup::Items() const {
  std::vector<std::string> items;
  for (const QRadioButton* button : FButtons)
    items.push_back(StripAccelerator(button->text()).toStdString());
  return items;
}

// click() emits clicked, so OnClick runs as for a user, and a disabled button ignores it. An index
// out of range is ignored here, whereas SetItemIndex clears the selection.
void TRadioGroup::PickItem(int index) {
  if (index < 0 || index >= static_cast<int>(FButtons.size())) return;
  FButtons[static_cast<std::size_t>(index)]->click();
}

// The property holds a bare pointer and takes no ownership: the menu must live as long as anyone
// may look it up. It is stored as QObject* so that ControlPopup can read it back without a
// registered menu type.
void SetControlPopup(QWidget* control, QMenu* menu) {
  control->setProperty("brannochPopup", QVariant::fromValue(static_cast<QObject*>(menu)));
}

// Null when the control has no popup set.
QMenu* ControlPopup(QWidget* control) {
  return qobject_cast<QMenu*>(control->property("brannochPopup").value<QObject*>());
}

void SetContextPopup(QWidget* control, QMenu* menu) {
  SetControlPopup(control, menu);
  control->setContextMenuPolicy(Qt::CustomContextMenu);
  // With the menu as context object the connection ends when either the control or the menu is
  // destroyed.
  QObject::connect(control, &QWidget::customContextMenuRequested, menu,
                   [control, menu](const QPoint& position) {
                     // A scroll area gives the place in its viewport.
                     auto* area = qobject_cast<QAbstractScrollArea*>(control);
                     QWidget* origin = area != nullptr ? area->viewport() : control;
                     menu->popup(origin->mapToGlobal(position));
                   });
}

void TComboColumnDelegate::SetChoices(const QStringList& choices) {
  setProperty("choices", choices);
}

QStringList TComboColumnDelegate::Choices() const {
  return property("choices").toStringList();
}

QWidget* TComboColumnDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                            const QModelIndex& /*index*/) const {
  auto* combo = new QComboBox(parent);
  // The choices are read as the editor opens, so a SetChoices call shows from the next edit on.
  combo->addItems(Choices());
  return combo;
}

void TComboColumnDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* combo = static_cast<QComboBox*>(editor);
  const QString text = index.data(Qt::EditRole).toString();
  int found = combo->findText(text);
  // The unknown text is added to this one editor, not to the choices. The search is
  // case-sensitive, so "abc" is added beside "ABC". An empty text the list lacks gives index -1,
  // with nothing selected.
  if (found < 0 && !text.isEmpty()) {
    combo->addItem(text);
    found = combo->count() - 1;
  }
  combo->setCurrentIndex(found);
}

void TComboColumnDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                        const QModelIndex& index) const {
  auto* combo = static_cast<QComboBox*>(editor);
  // With nothing selected the cell is left alone, so opening and closing the list on an empty cell
  // writes nothing.
  if (combo->currentIndex() >= 0) model->setData(index, combo->currentText(), Qt::EditRole);
}

namespace {

// Returning true swallows the key before the editor sees it. Accelerators still work, because Qt
// matches shortcuts before it delivers the key press.
class TAltLetterFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    // Ctrl+Alt passes, since AltGr can arrive as that pair when it types a character. Keys without
    // printable text, such as Alt+Left, pass too.
    return (modifiers & Qt::AltModifier) != 0 && (modifiers & Qt::ControlModifier) == 0 &&
           !key->text().isEmpty() && key->text().at(0).isPrint();
  }
};

class TCtrlTabFilter : public QObject {
 public:
  // The grid owns the filter, so FGrid is valid for as long as the filter exists.
  explicit TCtrlTabFilter(QTableWidget* grid) : QObject(grid), FGrid(grid) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & Qt::ControlModifier) == 0) return false;
    if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) return false;
    const int columns = FGrid->columnCount();
    const int cells = FGrid->rowCount() * columns;
    // The key is used up even in an empty grid; leaving here also avoids a modulo by zero below.
    if (cells == 0) return true;
    const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
    // Cells are numbered row by row. A grid without a current cell reports -1, which is taken as
    // 0.
    int at = std::max(0, FGrid->currentRow()) * columns + std::max(0, FGrid->currentColumn());
    // Hidden columns are passed over.
    for (int step = 0; step < cells; ++step) {
      // Going back adds cells - 1 instead of subtracting 1, which keeps the number from turning
      // negative. In 2 rows of 3 columns, forward from cell 2 gives 3 (row 1, column 0), and back
      // from 0 gives 5 (row 1, column 2). If all columns are hidden, the loop ends after a full
      // round at the starting cell.
      at = (at + (back ? cells - 1 : 1)) % cells;
      if (!FGrid->isColumnHidden(at % columns)) break;
    }
    FGrid->setCurrentCell(at / columns, at % columns);
    return true;
  }

 private:
  QTableWidget* FGrid;
};

}  // namespace

void KeepAltLettersFromTyping(QWidget* editor) {
  editor->installEventFilter(new TAltLetterFilter(editor));
}

void MoveInGridWithCtrlTab(QTableWidget* grid) {
  grid->installEventFilter(new TCtrlTabFilter(grid));
}

QChar MarkedLetter(const QString& text) {
  for (qsizetype at = 0; at + 1 < text.size(); ++at) {
    if (text.at(at) != '&') continue;
    if (text.at(at + 1) != '&') return text.at(at + 1).toLower();
    // Skips the second half of a "&&", so it is not taken for a mark: "Save && E&xit" gives x. A
    // lone "&" at the very end marks nothing.
    ++at;
  }
  return {};
}

namespace {

// The caption with a "&" before its first letter that is not used yet; unchanged when none is
// free. Marks the letter used.
QString WithFreeLetter(const QString& text, QSet<QChar>& used) {
  for (qsizetype at = 0; at < text.size(); ++at) {
    if (text.at(at) == '&') {
      ++at;  // a "&&" stays as it is
      continue;
    }
    const QChar key = text.at(at).toLower();
    if (!key.isLetter() || used.contains(key)) continue;
    // Recording the letter keeps later captions off it. With s already used, "Session" becomes
    // "S&ession" and e is taken.
    used.insert(key);
    return text.left(at) + '&' + text.mid(at);
  }
  return text;
}

}  // namespace

// Letters already marked are gathered from all buttons and labels before any new one is given, so
// a new letter cannot collide with a mark set further on in the window. Buttons choose before
// labels.
void GiveAltLetters(QWidget* window) {
  QSet<QChar> used;
  const QList<QAbstractButton*> buttons = window->findChildren<QAbstractButton*>();
  const QList<QLabel*> labels = window->findChildren<QLabel*>();
  for (QAbstractButton* button : buttons)
    if (const QChar key = MarkedLetter(button->text()); !key.isNull()) used.insert(key);
  for (QLabel* label : labels)
    if (const QChar key = MarkedLetter(label->text()); !key.isNull()) used.insert(key);
  for (QAbstractButton* button : buttons) {
    const QString text = button->text();
    if (text.isEmpty() || !MarkedLetter(text).isNull() || text == "OK" || text == "Cancel" ||
        text == "...")
      continue;
    button->setText(WithFreeLetter(text, used));
  }
  for (QLabel* label : labels) {
    // A label's Alt letter moves the focus to its buddy, so a label without one, such as a link,
    // gets no letter.
    if (label->buddy() == nullptr || !MarkedLetter(label->text()).isNull()) continue;
    label->setText(WithFreeLetter(label->text(), used));
  }
  // An Alt letter no control takes must not type into the field that has the focus either
  // (the edits of spin boxes and combo boxes included).
  for (QLineEdit* edit : window->findChildren<QLineEdit*>()) KeepAltLettersFromTyping(edit);
  for (QPlainTextEdit* memo : window->findChildren<QPlainTextEdit*>())
    KeepAltLettersFromTyping(memo);
  for (QTextEdit* memo : window->findChildren<QTextEdit*>()) KeepAltLettersFromTyping(memo);
}

// Copies all but the marks, reading pairs from the left: "Save && E&xit" gives "Save & Exit", and
// a single "&" at the end is dropped.
QString StripAccelerator(const QString& text) {
  QString out;
  for (qsizetype index = 0; index < text.size(); ++index) {
    if (text[index] == '&') {
      if (index + 1 < text.size() && text[index + 1] == '&') {
        out += '&';
        ++index;
      }
      continue;
    }
    out += text[index];
  }
  return out;
}

}  // namespace ui
