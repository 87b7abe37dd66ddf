/*
 * Works out where a window fits on a screen. Placed and Centred both take their size from Bounded
 * and do their arithmetic on the outer rectangle, frame included, then give back the client area.
 * AvailableAreaFor and FrameOf supply the screen area and frame margins that such calls need.
 */
#include "ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace screenfit {

QSize Bounded(const QSize& wanted, const QRect& available, const QMargins& frame) {
    const int roomWidth = available.width() - frame.left() - frame.right();
    const int roomHeight = available.height() - frame.top() - frame.bottom();
    return {std::max(1, std::min(wanted.width(), roomWidth)),
            std::max(1, std::min(wanted.height(), roomHeight))};
}

QRect Placed(const QRect& saved, const QRect& available, const QMargins& frame) {
    QRect client(saved.topLeft(), Bounded(saved.size(), available, frame));
    // Right and bottom first, so a window wider than the room (only when the frame alone
    // fills it) keeps its title bar and close box on the left and top edge.
    const QRect outer = client.marginsAdded(frame);
    // With an area 1920 wide from 0, a frame of 8 at each side and a client 1000 wide at x = 1500,
    // the outer right edge is 2507; dx = 1919 - 2507 = -588 puts the client at 912.
    int dx = 0, dy = 0;
    if (outer.right() > available.right())
        dx = available.right() - outer.right();
    if (outer.left() + dx < available.left())
        dx = available.left() - outer.left();
    if (outer.bottom() > available.bottom())
        dy = available.bottom() - outer.bottom();
    if (outer.top() + dy < available.top())
        dy = available.top() - outer.top();
    client.translate(dx, dy);
    return client;
}

QRect Centred(const QSize& wanted, const QRect& available, const QMargins& frame) {
    QRect outer(QPoint(), Bounded(wanted, available, frame).grownBy(frame));
    outer.moveCenter(available.center());
    return Placed(outer.marginsRemoved(frame), available, frame);
}

QRect AvailableAreaFor(const QRect& rectangle) {
    const QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        // The overlap is measured on the whole screen, panels included; only the result leaves
        // them out. On a tie the screen listed first wins.
        const QRect shared = screen->geometry().intersected(rectangle);
        const qint64 area = shared.isEmpty() ? 0 : qint64(shared.width()) * shared.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    if (!best)
        best = QGuiApplication::primaryScreen();
    return best ? best->availableGeometry() : QRect();
}

QMargins FrameOf(const QWidget& window) {
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    // Equal rectangles mean the window system has not reported a frame yet, so the style's
    // estimate is used.
    if (window.isVisible() && outer != inner)
        return {inner.left() - outer.left(), inner.top() - outer.top(),
                outer.right() - inner.right(), outer.bottom() - inner.bottom()};
    const QStyle* style = window.style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    return {border, title + border, border, border};
}

} // namespace screenfit
