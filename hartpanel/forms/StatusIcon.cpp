/*
 * Paints the status pictures in code and switches a label between them. A status word goes through
 * PictureOf to a picture, which Pixmap takes from a table painted once. SetStatus leaves the hint
 * alone, so UpdateStatusHint has to run after it to describe the new status.
 */
#include "StatusIcon.h"

#include "Labelling.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>

namespace {

constexpr int kSize = 16;

QPixmap Draw(TStatusIcon::Picture picture) {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    if (picture == TStatusIcon::Picture::None)
        return pixmap;
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by one pixel so the outline is not cut off: the disc spans 1 to 15, and its 1-wide pen
    // reaches 0.5 to 15.5 of the 16.
    const QRectF disc(1, 1, kSize - 2, kSize - 2);
    switch (picture) {
    case TStatusIcon::Picture::Success: {
        // A green disc with a white tick.
        p.setPen(QPen(QColor(0, 100, 0), 1));
        p.setBrush(QColor(40, 170, 60));
        p.drawEllipse(disc);
        QPainterPath tick;
        tick.moveTo(4.5, 8.5);
        tick.lineTo(7, 11);
        tick.lineTo(11.5, 5);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // drawPath also fills, so with the disc's brush still set the open tick would be closed
        // and filled green.
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
        break;
    }
    case TStatusIcon::Picture::NoAnswer: {
        // A yellow clock face: the answer did not come in time.
        p.setPen(QPen(QColor(140, 110, 0), 1));
        p.setBrush(QColor(250, 200, 40));
        p.drawEllipse(disc);
        p.setPen(QPen(Qt::black, 1.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 8), QPointF(8, 4));
        p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
        break;
    }
    case TStatusIcon::Picture::Refused: {
        // A red disc with a white cross.
        p.setPen(QPen(QColor(120, 0, 0), 1));
        p.setBrush(QColor(210, 40, 40));
        p.drawEllipse(disc);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
        break;
    }
    case TStatusIcon::Picture::None:
        break;
    }
    return pixmap;
}

} // namespace

TStatusIcon::TStatusIcon(const QString& initialHint, QWidget* parent) : QLabel(parent) {
    setFixedSize(kSize, kSize);
    // The hint is also the icon's accessible description, kept with it.
    a11y::SetHint(this, initialHint);
}

TStatusIcon::Picture TStatusIcon::PictureOf(uint16_t status) {
    if (status == 0)
        return Picture::Success;
    if (status == kNoAnswer)
        return Picture::NoAnswer;
    return Picture::Refused;
}

QPixmap TStatusIcon::Pixmap(Picture picture) {
    // Indexed by the enum's value, so this order must match Picture's. Painting waits for the
    // first call because a QPixmap needs the application object.
    static const QPixmap pictures[] = {Draw(Picture::None), Draw(Picture::Success),
                                       Draw(Picture::NoAnswer), Draw(Picture::Refused)};
    return pictures[static_cast<int>(picture)];
}

void TStatusIcon::SetStatus(uint16_t status) {
    status_ = status;
    picture_ = PictureOf(status);
    setPixmap(Pixmap(picture_));
    // Paints at once, without waiting for the event loop, so the picture shows even while the
    // caller keeps the loop busy.
    repaint();
}

void TStatusIcon::ClearPicture() {
    picture_ = Picture::None;
    clear();
}

void TStatusIcon::UpdateStatusHint(const std::function<QString(uint16_t)>& responseText) {
    // The picture is tested before the word: status_ starts at 0 and survives ClearPicture, so
    // alone it could pass for a success.
    if (picture_ == Picture::None)
        a11y::SetHint(this, QStringLiteral("Команда не отправлена"));
    else if (status_ == kNoAnswer)
        a11y::SetHint(this, QStringLiteral("Превышен интервал ожидания ответа"));
    else
        a11y::SetHint(this, responseText ? responseText(status_) : QString());
}
