#include "ui/UWindowPlace.h"

#include "app/UAppSettings.h"
#include "foundation/ULog.h"
#include "foundation/USystemUtil.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QStringList>
#include <QStyle>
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

namespace {

// The frame around the client area. Before a window manager has framed the window (it has not
// been shown yet) its frame is unknown: a title bar and thin borders are reserved for it then,
// so that a window fitted before it is shown does not run out of the screen once framed.
QMargins FrameMargins(const QWidget* window) {
  const QRect frame = window->frameGeometry();
  const QRect client = window->geometry();
  const QMargins known(client.left() - frame.left(), client.top() - frame.top(),
                       frame.right() - client.right(), frame.bottom() - client.bottom());
  if (!known.isNull() || QGuiApplication::platformName() != "xcb" ||
      window->windowFlags().testFlag(Qt::FramelessWindowHint))
    return known;
  const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
  constexpr int kBorder = 2;
  return {kBorder, title + kBorder, kBorder, kBorder};
}

void FitFrameToScreen(QWidget* window) {
  QScreen* screen = ScreenOf(window);
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // The frame (title bar and borders) must fit too: the client area gives up what it adds.
  const QRect client = window->geometry();
  const QRect frame = client.marginsAdded(FrameMargins(window));
  const int extraWidth = std::max(0, frame.width() - client.width());
  const int extraHeight = std::max(0, frame.height() - client.height());
  const QRect fitted = FitRect(frame, area);
  const QSize size(std::max(1, fitted.width() - extraWidth),
                   std::max(1, fitted.height() - extraHeight));
  if (size == client.size() && fitted.topLeft() == frame.topLeft()) return;
  // The client area keeps its place inside the frame: moving a window that exists places its
  // client area, not its frame.
  window->setGeometry(QRect(fitted.topLeft() + (client.topLeft() - frame.topLeft()), size));
}

// Fits the window again when the window manager's frame around it appears or changes.
class TFrameWatch : public QObject {
 public:
  explicit TFrameWatch(QWidget* window) : QObject(window), FWindow(window) {
    window->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == FWindow && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        FWindow->isVisible()) {
      const QMargins margins = Margins();
      if (margins != FMargins) {
        FMargins = margins;
        FitFrameToScreen(FWindow);
      }
    }
    return false;
  }
  QMargins Margins() const {
    const QRect frame = FWindow->frameGeometry();
    const QRect client = FWindow->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
  }
  void Remember() { FMargins = Margins(); }

 private:
  QWidget* FWindow;
  QMargins FMargins;
};

}  // namespace

void FitToScreen(QWidget* window) {
  FitFrameToScreen(window);
  TFrameWatch* watch = nullptr;
  for (QObject* child : window->children())
    if (auto* found = dynamic_cast<TFrameWatch*>(child)) watch = found;
  if (watch == nullptr) watch = new TFrameWatch(window);
  watch->Remember();
}

bool RestoreWindowPlace(QWidget* window, const std::string& placeName) {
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
      window->setGeometry(left, top, width, height);
      FitToScreen(window);
      return true;
    }
  }
  FitToScreen(window);
  return false;
}

void CentreOn(QWidget* window, const QWidget* over) {
  QRect area;
  if (over != nullptr && over->isVisible()) {
    area = over->frameGeometry();
  } else if (QScreen* screen = ScreenOf(window)) {
    area = screen->availableGeometry();
  } else {
    return;
  }
  const QRect client = window->geometry();
  const QRect frame = client.marginsAdded(FrameMargins(window));
  // The frame's middle on the area's; the client area keeps its place inside the frame.
  window->setGeometry(client.translated(area.center() - frame.center()));
  FitToScreen(window);
}

void SaveWindowPlace(const QWidget* window, const std::string& placeName) {
  const QRect client = window->geometry();
  const QString text = QString("%1,%2,%3,%4")
                           .arg(client.left())
                           .arg(client.top())
                           .arg(client.width())
                           .arg(client.height());
  try {
    foundation::WriteUserRegString(kPlaceKey, placeName, text.toStdString());
  } catch (const std::exception& error) {
    foundation::TLog::Global().Debug("window place of " + placeName + ": " + error.what());
  }
}

}  // namespace ui
