// Where a top-level window opens: the user's last size and position of it (in the registry
// store, by the window's place name), always fitted into the available area of its screen.
#pragma once

#include <string>

class QRect;
class QWidget;

namespace ui {

// The rectangle moved and shrunk so that it lies inside the area.
QRect FitRect(const QRect& rect, const QRect& area);
// Fits the window's frame into the available area of the screen it is on. A window manager
// frames a window only after it is shown: the window is fitted again once its frame is known.
void FitToScreen(QWidget* window);
// Takes the size and position last saved under the name (when any), then fits the window; false
// when no place was saved.
bool RestoreWindowPlace(QWidget* window, const std::string& placeName);
// Places the window's frame in the middle of the other window (of the screen when that one is
// not shown), then fits it.
void CentreOn(QWidget* window, const QWidget* over);
// Saves the window's client area (inside its frame), which a restore places again as it was
// whether or not the window exists on the screen yet and whatever frame the window manager
// draws around it.
void SaveWindowPlace(const QWidget* window, const std::string& placeName);

}  // namespace ui
