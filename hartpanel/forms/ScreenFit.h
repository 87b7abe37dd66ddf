// The main window on the screen that shows it: a minimum size and a default size that the
// screen can hold, and a saved place moved and shrunk onto it. Sizes are of the client area
// (what QWidget::resize takes); a screen's area counts the window system's frame too.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace screenfit {

// The size of a client area that fits in the screen's available area together with the frame:
// wanted where it fits, each side cut down to the room left where it does not (at least 1).
QSize Bounded(const QSize& wanted, const QRect& available, const QMargins& frame);

// A saved client rectangle on the screen's available area: shrunk as Bounded, then moved the
// least distance that puts it, frame included, inside.
QRect Placed(const QRect& saved, const QRect& available, const QMargins& frame);

// A client area of the wanted size (bounded as above) whose frame is centred on the area.
QRect Centred(const QSize& wanted, const QRect& available, const QMargins& frame);

// The available area of the screen that shows most of the rectangle, or of the primary
// screen when no screen shows any of it; empty when there is no screen.
QRect AvailableAreaFor(const QRect& rectangle);

// What the window system adds around the client area: the window's own frame once it is
// shown, before that the style's title bar and border.
QMargins FrameOf(const QWidget& window);

} // namespace screenfit
