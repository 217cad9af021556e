// Small controls the windows share: a clickable label (link labels and pictures), a radio group
// with a list of items, and the helpers that name controls and hang popup menus on them.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QStringList>
#include <QStyledItemDelegate>

#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QMenu;
class QRadioButton;
class QTableWidget;

namespace ui {

QString Q(const std::string& text);

// A label that acts on a left click: a link label (blue, underlined, hand cursor) or a picture.
class TClickLabel : public QLabel {
 public:
  enum class TStyle { Link, Plain };
  TClickLabel(const QString& text, QWidget* parent, TStyle style = TStyle::Link);
  std::function<void()> OnClick;
  // What a user's click does (uitool and tests call it).
  void Click();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // The user moved the focus here (Tab, a click, an accelerator).
  bool FChosen = false;
};

// A group box of radio buttons, one per item; OnClick follows a user's choice only.
class TRadioGroup : public QGroupBox {
 public:
  TRadioGroup(const QString& caption, const std::vector<std::string>& items, int columns,
              QWidget* parent);
  int ItemIndex() const;
  // Selects without OnClick (as a program does); -1 clears the selection.
  void SetItemIndex(int index);
  std::string SelectedText() const;
  std::vector<std::string> Items() const;
  // What a user's click on the item does.
  void PickItem(int index);
  std::function<void()> OnClick;

 private:
  QButtonGroup* FGroup;
  std::vector<QRadioButton*> FButtons;
};

// A grid column whose cells are picked from a drop-down list (a date format, say). The cell
// keeps the picked text; a text the list lacks (from a session file) is offered as well while
// that cell is edited, so opening the list never changes it. The list is also the delegate's
// property "choices", where uitool reads it.
class TComboColumnDelegate : public QStyledItemDelegate {
 public:
  explicit TComboColumnDelegate(QObject* parent) : QStyledItemDelegate(parent) {}
  void SetChoices(const QStringList& choices);
  QStringList Choices() const;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;
};

// An SQL editor where Alt+letter is left to the window's accelerators: a letter that no
// accelerator takes is not typed either.
void KeepAltLettersFromTyping(QWidget* editor);

// Ctrl+Tab and Ctrl+Shift+Tab move to the next and previous cell of a grid, row after row (Tab
// and Shift+Tab leave the grid for the window's other controls).
void MoveInGridWithCtrlTab(QTableWidget* grid);

// The popup or drop-down menu of a control, found by uitool ("tvDB/Drop Table").
void SetControlPopup(QWidget* control, QMenu* menu);
QMenu* ControlPopup(QWidget* control);
// The control's popup menu, opened where the user right-clicks it (or presses the menu key).
void SetContextPopup(QWidget* control, QMenu* menu);

// Gives each push button, check box, radio button and buddied label of the window that has no
// Alt letter yet the first letter of its caption that nothing else of the window uses ("OK" and
// "Cancel" keep Return and Escape only; "..." buttons have no letters). An Alt letter that no
// control takes is not typed into the window's edits and memos either.
void GiveAltLetters(QWidget* window);

// The letter after the caption's single "&" in lower case (a "&&" is a plain "&"), else a null
// character: the caption's Alt letter.
QChar MarkedLetter(const QString& text);

// The text without accelerator marks ("E&xit" gives "Exit", "&&" gives "&").
QString StripAccelerator(const QString& text);

}  // namespace ui
