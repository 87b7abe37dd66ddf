/*
 * Shows the state of MQTT publishing in a permanent label of the main window's status bar. The
 * label is created only when publishing starts, takes the current status once and then follows the
 * publisher's signal.
 */
#include "MqttStatusLabel.h"

#include "MainForm.h"
#include "Publisher.h"
#include "Station.h"

#include <QApplication>
#include <QStatusBar>

TMqttStatusLabel::TMqttStatusLabel(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("lbMqtt"));
    setContentsMargins(6, 0, 6, 0);
}

void TMqttStatusLabel::Show(const mqtt::TStatus& status) {
    setText(mqtt::StatusText(status));
    setToolTip(mqtt::StatusToolTip(status));
    QPalette p = palette();
    // The normal colour comes from the application's palette, because the label's own may still
    // hold the red of an earlier state.
    p.setColor(QPalette::WindowText, status.State == mqtt::TStatus::Online
                                         ? QApplication::palette(this).color(QPalette::WindowText)
                                         : QColor(Qt::red));
    setPalette(p);
    setVisible(status.State != mqtt::TStatus::Off);
}

std::shared_ptr<mqtt::TPublisher> AttachMqttPublisher(TfmMain& window, TAppObjects&) {
    if (!window.Station().StartPublishing())
        return nullptr;
    std::shared_ptr<mqtt::TPublisher> publisher = window.Station().SharedPublisher();
    auto* label = new TMqttStatusLabel(&window);
    window.statusBar()->addPermanentWidget(label);
    // Shown once by hand, since the signal reports only later changes.
    label->Show(publisher->Status());
    // With the label as context, the connection ends when the label is destroyed, so the captured
    // pointer is not used afterwards.
    QObject::connect(publisher.get(), &mqtt::TPublisher::StatusChanged, label,
                     [label](const mqtt::TStatus& status) { label->Show(status); });
    return publisher;
}
