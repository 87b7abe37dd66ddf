// "Линия модема": the RTS and DTR handling of a port (comm32's LineControl.h) as a group of
// controls, for the settings area of the port chooser.
#pragma once

#include "LineControl.h"

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QSpinBox;

class TLineControlBox : public QGroupBox {
    Q_OBJECT
public:
    explicit TLineControlBox(QWidget* parent = nullptr);

    void SetControl(const comm32::TLineControl& control);
    comm32::TLineControl Control() const;

    QComboBox* cbRts = nullptr; // in the order of comm32::TRtsMode
    QSpinBox* seDelayBefore = nullptr;
    QSpinBox* seDelayAfter = nullptr;
    QCheckBox* chDtr = nullptr;

private:
    void UpdateDelays();
};
