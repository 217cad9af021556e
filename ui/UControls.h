// Small controls the windows share: a clickable label (link labels and pictures), a radio group
// with a list of items, and the helpers that name controls and hang popup menus on them.
#pragma once

#include <QGroupBox>
#include <QLabel>

#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QMenu;
class QRadioButton;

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

// The popup or drop-down menu of a control, found by uitool ("tvDB/Drop Table").
void SetControlPopup(QWidget* control, QMenu* menu);
QMenu* ControlPopup(QWidget* control);

// The text without accelerator marks ("E&xit" gives "Exit", "&&" gives "&").
QString StripAccelerator(const QString& text);

}  // namespace ui
