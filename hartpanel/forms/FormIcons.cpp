/*
 * Supplies the icons for actions, pages and the window, either by asking the application's current
 * style or by painting a small picture on a 24 by 24 transparent pixmap. The lookup functions
 * choose by action name or page number and call the drawing helpers. No icon is kept between
 * calls, so each request builds its own, and a QApplication must exist before the first one.
 */
#include "FormIcons.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace formicons {

namespace {

// The style is asked at the time of the call, so icons fetched earlier do not follow a later
// change of style.
QIcon Standard(QStyle::StandardPixmap pixmap) {
    return QApplication::style()->standardIcon(pixmap);
}

// A magnifier with a plus or a minus in its glass.
QIcon Magnifier(bool plus) {
    QPixmap pm(24, 24);
    // A new pixmap holds undefined pixels, so it has to be cleared before anything is painted.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(QColor(220, 235, 250));
    p.drawEllipse(QRectF(3, 3, 13, 13));
    p.setPen(QPen(QColor(40, 40, 40), 3, Qt::SolidLine, Qt::RoundCap));
    // The handle starts just outside the rim. Its round cap, 1.5 pixels in radius, reaches back to
    // close the gap.
    p.drawLine(QPointF(15, 15), QPointF(21, 21));
    // The sign is centred in the glass: the circle starts at 3 and is 13 wide, so its middle is
    // 9.5, and each stroke runs from 6.5 to 12.5.
    p.setPen(QPen(QColor(20, 20, 140), 2));
    p.drawLine(QPointF(6.5, 9.5), QPointF(12.5, 9.5));
    if (plus)
        p.drawLine(QPointF(9.5, 6.5), QPointF(9.5, 12.5));
    return QIcon(pm);
}

// Four arrows pointing at the corners of a frame: fit the whole chart.
QIcon FitFrame() {
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.drawRect(QRectF(5.5, 5.5, 13, 13));
    p.setPen(QPen(QColor(200, 0, 0), 1.5));
    p.drawPolyline(QPolygonF({QPointF(7, 16), QPointF(11, 10), QPointF(14, 13), QPointF(17, 8)}));
    return QIcon(pm);
}

// A small red polyline over a grid: the chart.
QIcon ChartPicture() {
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.drawLine(QPointF(3, 3), QPointF(3, 21));
    p.drawLine(QPointF(3, 21), QPointF(21, 21));
    p.setPen(QPen(QColor(200, 0, 0), 2));
    p.drawPolyline(QPolygonF({QPointF(5, 17), QPointF(10, 10), QPointF(14, 14), QPointF(20, 5)}));
    return QIcon(pm);
}

} // namespace

// Names are compared exactly and with regard to case, so renaming an action's object loses its
// picture without an error.
QIcon ActionIcon(const QString& name) {
    if (name == QLatin1String("actStart"))
        return Standard(QStyle::SP_MediaPlay);
    if (name == QLatin1String("actStop"))
        return Standard(QStyle::SP_MediaStop);
    if (name == QLatin1String("actRefresh"))
        return Standard(QStyle::SP_BrowserReload);
    if (name == QLatin1String("actSetAddr"))
        return Standard(QStyle::SP_ComputerIcon);
    if (name == QLatin1String("actTableExport") || name == QLatin1String("actSaveBmp"))
        return Standard(QStyle::SP_DialogSaveButton);
    if (name == QLatin1String("actTableDelete"))
        return Standard(QStyle::SP_TrashIcon);
    if (name == QLatin1String("actTableClear"))
        return Standard(QStyle::SP_DialogResetButton);
    if (name == QLatin1String("actComment"))
        return Standard(QStyle::SP_FileDialogDetailedView);
    if (name == QLatin1String("actFit"))
        return FitFrame();
    if (name == QLatin1String("actZoomIn"))
        return Magnifier(true);
    if (name == QLatin1String("actZoomOut"))
        return Magnifier(false);
    // A prefix test, unlike the others, so several help actions can share one icon.
    if (name.startsWith(QLatin1String("actHelp")))
        return Standard(QStyle::SP_DialogHelpButton);
    return {};
}

QIcon ModeIcon(int page) {
    switch (page) {
    case 0:
        return ChartPicture();
    case 1:
        return Standard(QStyle::SP_FileDialogContentsView);
    default:
        // Takes page 2 and also any number outside the known pages, so the result is never an
        // empty icon by choice.
        return Standard(QStyle::SP_FileDialogListView);
    }
}

QIcon WindowIcon() {
    return ChartPicture();
}

} // namespace formicons
