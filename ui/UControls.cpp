#include "ui/UControls.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>

namespace ui {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

TClickLabel::TClickLabel(const QString& text, QWidget* parent, TStyle style)
    : QLabel(text, parent) {
  setCursor(Qt::PointingHandCursor);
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

void TClickLabel::Click() {
  if (isEnabled() && OnClick) OnClick();
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Click();
  QLabel::mouseReleaseEvent(event);
}

void TClickLabel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    Click();
    return;
  }
  QLabel::keyPressEvent(event);
}

TRadioGroup::TRadioGroup(const QString& caption, const std::vector<std::string>& items, int columns,
                         QWidget* parent)
    : QGroupBox(caption, parent), FGroup(new QButtonGroup(this)) {
  auto* layout = new QGridLayout(this);
  for (std::size_t index = 0; index < items.size(); ++index) {
    auto* button = new QRadioButton(Q(items[index]), this);
    FGroup->addButton(button, static_cast<int>(index));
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

int TRadioGroup::ItemIndex() const {
  return FGroup->checkedId();
}

void TRadioGroup::SetItemIndex(int index) {
  if (index < 0 || index >= static_cast<int>(FButtons.size())) {
    FGroup->setExclusive(false);
    for (QRadioButton* button : FButtons) button->setChecked(false);
    FGroup->setExclusive(true);
    return;
  }
  FButtons[static_cast<std::size_t>(index)]->setChecked(true);
}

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

void TRadioGroup::PickItem(int index) {
  if (index < 0 || index >= static_cast<int>(FButtons.size())) return;
  FButtons[static_cast<std::size_t>(index)]->click();
}

void SetControlPopup(QWidget* control, QMenu* menu) {
  control->setProperty("brannochPopup", QVariant::fromValue(static_cast<QObject*>(menu)));
}

QMenu* ControlPopup(QWidget* control) {
  return qobject_cast<QMenu*>(control->property("brannochPopup").value<QObject*>());
}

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
