// A 16 x 16 status picture with a hint: the outcome of the last command sent for one setting
// of the "Контроль" and "Настройка" pages. The hint is the tool tip and, for screen readers,
// the accessible description; both change together.
#pragma once

#include <QLabel>

#include <cstdint>
#include <functional>

class TStatusIcon : public QLabel {
    Q_OBJECT
public:
    enum class Picture { None, Success, NoAnswer, Refused };

    static constexpr uint16_t kNoAnswer = 0xFFFF;

    // initialHint: the hint shown until the first status is set.
    explicit TStatusIcon(const QString& initialHint, QWidget* parent = nullptr);

    // Stores the status word and shows its picture: success for 0, no answer for 0xFFFF,
    // refused for any other word. The hint is recomputed by UpdateStatusHint.
    void SetStatus(uint16_t status);
    // Removes the picture; the status and the hint stay.
    void ClearPicture();

    uint16_t Status() const { return status_; }
    Picture Shown() const { return picture_; }

    // The hint of the icon's status; responseText gives the text of a status word (it may ask
    // the analyser for its additional status, so it is called only when the hint changes).
    void UpdateStatusHint(const std::function<QString(uint16_t)>& responseText);

    static Picture PictureOf(uint16_t status);
    // The drawn pictures, shared by all icons.
    static QPixmap Pixmap(Picture picture);

private:
    uint16_t status_ = 0;
    Picture picture_ = Picture::None;
};
