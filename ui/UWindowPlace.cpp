#include "ui/UWindowPlace.h"

#include "app/UAppSettings.h"
#include "foundation/ULog.h"
#include "foundation/USystemUtil.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <exception>

namespace ui {

namespace {

const std::string kPlaceKey = std::string(app::kProductRegKey) + "\\Windows";

QScreen* ScreenOf(const QWidget* window) {
  if (QScreen* screen = QGuiApplication::screenAt(window->geometry().center())) return screen;
  if (QScreen* screen = window->screen()) return screen;
  return QGuiApplication::primaryScreen();
}

}  // namespace

QRect FitRect(const QRect& rect, const QRect& area) {
  if (area.isEmpty()) return rect;
  const int width = std::min(rect.width(), area.width());
  const int height = std::min(rect.height(), area.height());
  const int left = std::clamp(rect.left(), area.left(), area.right() + 1 - width);
  const int top = std::clamp(rect.top(), area.top(), area.bottom() + 1 - height);
  return {left, top, width, height};
}

void FitToScreen(QWidget* window) {
  QScreen* screen = ScreenOf(window);
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // The frame (title bar and borders) must fit too: the client area gives up what it adds.
  const QRect frame = window->frameGeometry();
  const QRect client = window->geometry();
  const int extraWidth = std::max(0, frame.width() - client.width());
  const int extraHeight = std::max(0, frame.height() - client.height());
  const QRect fitted = FitRect(frame, area);
  const QSize size(std::max(1, fitted.width() - extraWidth),
                   std::max(1, fitted.height() - extraHeight));
  if (size != client.size()) window->resize(size);
  if (fitted.topLeft() != frame.topLeft()) window->move(fitted.topLeft());
}

void RestoreWindowPlace(QWidget* window, const std::string& placeName) {
  std::string saved;
  try {
    saved = foundation::ReadUserRegString(kPlaceKey, placeName);
  } catch (const std::exception& error) {
    foundation::TLog::Global().Debug("window place of " + placeName + ": " + error.what());
  }
  const QStringList parts = QString::fromStdString(saved).split(',');
  if (parts.size() == 4) {
    bool ok[4] = {};
    const int left = parts[0].toInt(&ok[0]);
    const int top = parts[1].toInt(&ok[1]);
    const int width = parts[2].toInt(&ok[2]);
    const int height = parts[3].toInt(&ok[3]);
    if (ok[0] && ok[1] && ok[2] && ok[3] && width > 0 && height > 0) {
      window->resize(width, height);
      window->move(left, top);
    }
  }
  FitToScreen(window);
}

void SaveWindowPlace(const QWidget* window, const std::string& placeName) {
  const QRect frame = window->frameGeometry();
  const QString text = QString("%1,%2,%3,%4")
                           .arg(frame.left())
                           .arg(frame.top())
                           .arg(window->width())
                           .arg(window->height());
  try {
    foundation::WriteUserRegString(kPlaceKey, placeName, text.toStdString());
  } catch (const std::exception& error) {
    foundation::TLog::Global().Debug("window place of " + placeName + ": " + error.what());
  }
}

}  // namespace ui
