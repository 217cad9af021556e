// The dump of a window: its title, the focused control, every named widget in tree order and
// every menu, toolbar and popup entry, as JSON.
#include "UiScript.h"

#include "ui/UControls.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>
#include "ui/UWizardPages.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include <functional>
#include <optional>

namespace uitool {

namespace {

using ui::StripAccelerator;

}  // namespace

QString ShownText(QWidget* widget) {
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->displayText();
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) return plain->toPlainText();
  if (auto* editor = qobject_cast<QsciScintilla*>(widget)) return editor->text();
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) return spin->text();
  if (auto* rich = qobject_cast<QTextEdit*>(widget)) return rich->toPlainText();
  if (auto* button = qobject_cast<QAbstractButton*>(widget))
    return StripAccelerator(button->text());
  if (auto* group = qobject_cast<QGroupBox*>(widget)) return StripAccelerator(group->title());
  if (auto* label = qobject_cast<QLabel*>(widget))
    return label->buddy() != nullptr ? StripAccelerator(label->text()) : label->text();
  if (auto* bar = qobject_cast<QStatusBar*>(widget)) {
    // The panel's text: the first label on the bar, else its message.
    if (auto* panel = bar->findChild<QLabel*>()) return panel->text();
    return bar->currentMessage();
  }
  if (auto* tabs = qobject_cast<QTabBar*>(widget))
    return tabs->currentIndex() < 0 ? QString()
                                    : StripAccelerator(tabs->tabText(tabs->currentIndex()));
  return widget->isWindow() ? widget->windowTitle() : QString();
}

namespace {

QString NodePath(QTreeWidgetItem* item) {
  QStringList parts;
  for (; item != nullptr; item = item->parent()) parts.prepend(item->text(0));
  return parts.join('/');
}

void AddNodes(QTreeWidgetItem* item, QJsonArray& nodes) {
  nodes.append(NodePath(item));
  for (int index = 0; index < item->childCount(); ++index) AddNodes(item->child(index), nodes);
}

// The caption whose "&" letter Alt presses: a button's, a group box's, a buddied label's.
std::optional<QString> AltCaption(QWidget* widget) {
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
  if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && label->buddy() != nullptr)
    return label->text();
  return std::nullopt;
}

QString AltLetter(const QString& caption) {
  const QChar letter = ui::MarkedLetter(caption);
  return letter.isNull() ? QString() : QString(letter);
}

// A tab bar's captions, the current tab and each tab's Alt letter ("" for none).
void AddTabs(QJsonObject& entry, int count, int current,
             const std::function<QString(int)>& textOf) {
  QJsonArray items;
  QJsonArray letters;
  for (int index = 0; index < count; ++index) {
    items.append(StripAccelerator(textOf(index)));
    letters.append(AltLetter(textOf(index)));
  }
  entry["items"] = items;
  entry["current"] = current;
  entry["altLetters"] = letters;
}

QString AlignmentName(const QVariant& alignment) {
  const auto flags = Qt::Alignment(alignment.toInt()) & Qt::AlignHorizontal_Mask;
  if (flags & Qt::AlignRight) return "right";
  if (flags & Qt::AlignHCenter) return "center";
  return "left";
}

// The rows on the screen as the grid draws them: [row, [cell, ...]], each cell as
// {"text": the text cut to its column as drawn ("9..."), "align", "color", "italic"}.
QJsonArray ShownRows(QTableView* view) {
  QJsonArray rows;
  QAbstractItemModel* model = view->model();
  if (!view->isVisible() || model->rowCount() == 0) return rows;
  const int first = std::max(0, view->rowAt(0));
  int last = view->rowAt(view->viewport()->height() - 1);
  if (last < 0) last = model->rowCount() - 1;
  // The text area of a cell: the cell less the style's margin on either side.
  const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  for (int row = first; row <= last; ++row) {
    QJsonArray cells;
    for (int column = 0; column < model->columnCount(); ++column) {
      const QModelIndex index = model->index(row, column);
      const QVariant fontData = model->data(index, Qt::FontRole);
      QFont font = view->font();
      if (fontData.isValid()) font = fontData.value<QFont>().resolve(font);
      const QVariant colorData = model->data(index, Qt::ForegroundRole);
      const QColor color = colorData.isValid() ? colorData.value<QBrush>().color()
                                               : view->palette().color(QPalette::Text);
      const int room = view->columnWidth(column) - 2 * margin;
      QJsonObject cell;
      cell["text"] =
          QFontMetrics(font).elidedText(model->data(index).toString(), view->textElideMode(), room);
      cell["align"] = AlignmentName(model->data(index, Qt::TextAlignmentRole));
      cell["color"] = color.name();
      cell["italic"] = font.italic();
      cells.append(cell);
    }
    rows.append(QJsonArray{row, cells});
  }
  return rows;
}

void AddDetails(QWidget* widget, QJsonObject& entry) {
  // The letter Alt presses for the control, "" for none (lower case).
  if (const auto caption = AltCaption(widget)) entry["alt"] = AltLetter(*caption);
  if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
    entry["value"] = spin->value();
    entry["minimum"] = spin->minimum();
    entry["maximum"] = spin->maximum();
  }
  if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
    entry["value"] = bar->value();
    entry["maximum"] = bar->maximum();
  }
  if (auto* button = qobject_cast<QAbstractButton*>(widget);
      button != nullptr && button->isCheckable())
    entry["checked"] = button->isChecked();
  // The button Return presses.
  if (auto* push = qobject_cast<QPushButton*>(widget)) entry["default"] = push->isDefault();
  // Whether typing changes an edit's or a memo's text.
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) entry["readOnly"] = edit->isReadOnly();
  if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) entry["readOnly"] = memo->isReadOnly();
  if (auto* editor = qobject_cast<QsciScintilla*>(widget)) {
    entry["readOnly"] = editor->isReadOnly();
    // The language the text is coloured as: the lexer's name, empty for plain text.
    entry["lexer"] =
        editor->lexer() == nullptr ? QString() : QString::fromLatin1(editor->lexer()->language());
  }
  if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    QJsonArray items;
    for (int index = 0; index < combo->count(); ++index) items.append(combo->itemText(index));
    entry["items"] = items;
    entry["current"] = combo->currentIndex();
  }
  if (auto* group = dynamic_cast<ui::TRadioGroup*>(widget)) {
    QJsonArray items;
    for (const std::string& item : group->Items()) items.append(QString::fromStdString(item));
    entry["items"] = items;
    entry["current"] = group->ItemIndex();
  }
  if (auto* list = qobject_cast<QListWidget*>(widget)) {
    QJsonArray items;
    for (int index = 0; index < list->count(); ++index) items.append(list->item(index)->text());
    entry["items"] = items;
    entry["current"] = list->currentRow();
    // A wizard's step list: each step's caption, comment and whether it is the page's own.
    if (list->count() > 0 && list->item(0)->data(ui::kStepCaptionRole).isValid()) {
      QJsonArray steps;
      for (int index = 0; index < list->count(); ++index) {
        const QListWidgetItem* item = list->item(index);
        steps.append(QJsonArray{item->data(ui::kStepCaptionRole).toString(),
                                item->data(ui::kStepCommentRole).toString(),
                                index == list->currentRow()});
      }
      entry["steps"] = steps;
    }
  }
  if (auto* tabs = qobject_cast<QTabBar*>(widget))
    AddTabs(entry, tabs->count(), tabs->currentIndex(),
            [tabs](int index) { return tabs->tabText(index); });
  if (auto* tabs = qobject_cast<QTabWidget*>(widget))
    AddTabs(entry, tabs->count(), tabs->currentIndex(),
            [tabs](int index) { return tabs->tabText(index); });
  if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
    QJsonArray nodes;
    for (int index = 0; index < tree->topLevelItemCount(); ++index)
      AddNodes(tree->topLevelItem(index), nodes);
    entry["nodes"] = nodes;
    const auto selected = tree->selectedItems();
    entry["selected"] = selected.isEmpty() ? QString() : NodePath(selected.first());
  }
  if (qobject_cast<QLabel*>(widget) != nullptr || qobject_cast<QLineEdit*>(widget) != nullptr ||
      qobject_cast<QPlainTextEdit*>(widget) != nullptr ||
      qobject_cast<QTextEdit*>(widget) != nullptr)
    entry["color"] = widget->palette()
                         .color(widget->foregroundRole() == QPalette::WindowText &&
                                        qobject_cast<QLabel*>(widget) != nullptr
                                    ? QPalette::WindowText
                                    : QPalette::Text)
                         .name();
  if (auto* view = qobject_cast<QTableView*>(widget);
      view != nullptr && qobject_cast<QTableWidget*>(widget) == nullptr &&
      view->model() != nullptr) {
    // The rows the view has read so far.
    QAbstractItemModel* model = view->model();
    QJsonArray columns;
    for (int column = 0; column < model->columnCount(); ++column)
      columns.append(QJsonArray{model->headerData(column, Qt::Horizontal).toString(),
                                view->isColumnHidden(column)});
    entry["columns"] = columns;
    QJsonArray cells;
    for (int row = 0; row < model->rowCount(); ++row) {
      QJsonArray values;
      for (int column = 0; column < model->columnCount(); ++column) {
        const QModelIndex index = model->index(row, column);
        const QVariant check = model->data(index, Qt::CheckStateRole);
        if (check.isValid())
          values.append(check.toInt() == Qt::Checked ? 1 : 0);
        else
          values.append(model->data(index, Qt::DisplayRole).toString());
      }
      cells.append(values);
    }
    entry["cells"] = cells;
    QJsonArray widths;
    for (int column = 0; column < model->columnCount(); ++column)
      widths.append(view->columnWidth(column));
    entry["columnWidths"] = widths;
    entry["rowNumberWidth"] = view->verticalHeader()->width();
    entry["shownRows"] = ShownRows(view);
    // The font the cells are drawn in: family and point size.
    entry["font"] = view->font().family() + "," + QString::number(view->font().pointSize());
  }
  if (auto* table = qobject_cast<QTableWidget*>(widget)) {
    QJsonArray columns;
    for (int column = 0; column < table->columnCount(); ++column) {
      QTableWidgetItem* header = table->horizontalHeaderItem(column);
      columns.append(QJsonArray{header == nullptr ? QString() : header->text(),
                                table->isColumnHidden(column)});
    }
    entry["columns"] = columns;
    QJsonArray cells;
    for (int row = 0; row < table->rowCount(); ++row) {
      QJsonArray values;
      for (int column = 0; column < table->columnCount(); ++column) {
        QTableWidgetItem* item = table->item(row, column);
        if (item == nullptr) values.append(QString());
        // Every item may be ticked by default; a check box is an item that has a check state.
        else if (item->data(Qt::CheckStateRole).isValid())
          values.append(item->checkState() == Qt::Checked ? 1 : 0);
        else
          values.append(item->text());
      }
      cells.append(values);
    }
    entry["cells"] = cells;
    entry["currentCell"] = QJsonArray{table->currentRow(), table->currentColumn()};
    // The lists of the columns whose cells are picked from one ("3": [...]).
    QJsonObject choices;
    for (int column = 0; column < table->columnCount(); ++column)
      if (auto* list =
              dynamic_cast<ui::TComboColumnDelegate*>(table->itemDelegateForColumn(column)))
        choices[QString::number(column)] = QJsonArray::fromStringList(list->Choices());
    if (!choices.isEmpty()) entry["choices"] = choices;
    // The numbers down the left side, as shown (none when that side is hidden).
    QJsonArray numbers;
    if (!table->verticalHeader()->isHidden())
      for (int row = 0; row < table->rowCount(); ++row)
        numbers.append(table->model()->headerData(row, Qt::Vertical).toString());
    entry["rowNumbers"] = numbers;
  }
}

void AddMenuActions(QMenu* menu, const QString& prefix, QJsonArray& actions) {
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    const QString path = prefix + "/" + StripAccelerator(action->text());
    QJsonObject entry;
    entry["path"] = path;
    entry["name"] = action->menu() != nullptr ? action->menu()->objectName() : action->objectName();
    entry["enabled"] = action->isEnabled();
    entry["visible"] = action->isVisible();
    entry["checked"] = action->isChecked();
    actions.append(entry);
    if (action->menu() != nullptr) AddMenuActions(action->menu(), path, actions);
  }
}

// Every Alt letter the window answers to as it is shown, named controls or not: the captions of
// its shown buttons, group boxes and buddied labels, its tabs and its menu bar's titles, each
// as [letter, caption].
QJsonArray ShownAltLetters(QWidget* window) {
  QJsonArray letters;
  const auto add = [&letters](const QString& caption) {
    const QString letter = AltLetter(caption);
    if (!letter.isEmpty()) letters.append(QJsonArray{letter, StripAccelerator(caption)});
  };
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (!BelongsTo(widget, window) || !widget->isVisibleTo(window)) continue;
    if (const auto caption = AltCaption(widget)) add(*caption);
    if (auto* tabs = qobject_cast<QTabBar*>(widget))
      for (int index = 0; index < tabs->count(); ++index)
        if (tabs->isTabVisible(index)) add(tabs->tabText(index));
  }
  if (auto* main = qobject_cast<QMainWindow*>(window))
    for (QAction* top : main->menuBar()->actions())
      if (top->isVisible()) add(top->text());
  return letters;
}

}  // namespace

std::string DumpWindow(QWidget* window) {
  QJsonObject root;
  root["title"] = window->windowTitle();
  // Qt adds the display name to every title the window system shows.
  root["displayName"] = QGuiApplication::applicationDisplayName();
  root["visible"] = window->isVisible();
  // Where the window lies and the screen area it must stay in, in the screen's coordinates.
  const QRect frame = window->frameGeometry();
  root["frame"] = QJsonArray{frame.x(), frame.y(), frame.width(), frame.height()};
  const QRect client = window->geometry();
  root["client"] = QJsonArray{client.x(), client.y(), client.width(), client.height()};
  if (const QScreen* screen = window->screen()) {
    const QRect area = screen->availableGeometry();
    root["screen"] = QJsonArray{area.x(), area.y(), area.width(), area.height()};
  }
  // The focused control by its name: a radio button or an inner edit reports its named control.
  QWidget* focus = QApplication::focusWidget();
  if (focus != nullptr && !BelongsTo(focus, window)) focus = nullptr;
  while (focus != nullptr && focus != window && focus->objectName().isEmpty())
    focus = focus->parentWidget();
  root["focus"] = focus != nullptr && focus != window ? focus->objectName() : QString();
  QJsonArray widgets;
  QJsonArray actions;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (!BelongsTo(widget, window) || widget->objectName().isEmpty() ||
        widget->objectName().startsWith("qt_"))
      continue;
    QJsonObject entry;
    entry["class"] = QString::fromLatin1(widget->metaObject()->className());
    entry["name"] = widget->objectName();
    entry["text"] = ShownText(widget);
    entry["enabled"] = widget->isEnabled();
    entry["visible"] = widget->isVisibleTo(window);
    const QPoint at = widget->mapTo(window, QPoint(0, 0));
    entry["geometry"] = QJsonArray{at.x(), at.y(), widget->width(), widget->height()};
    AddDetails(widget, entry);
    widgets.append(entry);
    if (QMenu* popup = ui::ControlPopup(widget))
      AddMenuActions(popup, widget->objectName(), actions);
  }
  if (auto* main = qobject_cast<QMainWindow*>(window)) {
    QJsonArray menuActions;
    for (QAction* top : main->menuBar()->actions()) {
      if (top->menu() == nullptr) continue;
      const QString title = StripAccelerator(top->text());
      QJsonObject entry;
      entry["path"] = title;
      entry["name"] = top->menu()->objectName();
      entry["enabled"] = top->isEnabled();
      entry["visible"] = top->isVisible();
      entry["checked"] = top->isChecked();
      menuActions.append(entry);
      AddMenuActions(top->menu(), title, menuActions);
    }
    for (const auto& entry : actions) menuActions.append(entry);
    actions = menuActions;
  }
  // A message box's own parts have no names of ours: its text, icon and buttons as shown.
  if (auto* box = qobject_cast<QMessageBox*>(window)) {
    root["message"] = box->text();
    const char* icons[] = {"None", "Information", "Warning", "Critical", "Question"};
    const int icon = static_cast<int>(box->icon());
    root["icon"] = icon >= 0 && icon < 5 ? icons[icon] : "None";
    QJsonArray buttons;
    for (QAbstractButton* button : box->buttons()) buttons.append(StripAccelerator(button->text()));
    root["buttons"] = buttons;
  }
  root["widgets"] = widgets;
  root["actions"] = actions;
  root["altLetters"] = ShownAltLetters(window);
  return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

}  // namespace uitool
