// The status-bar field of the MQTT publishing: "MQTT: подключено" or "MQTT: нет связи, в
// очереди N" (red), "MQTT: ошибка настроек" (red); the details in its tool tip. A permanent
// widget of its own, so other fields of the status bar sit beside it.
#pragma once

#include "MqttStatus.h"

#include <QLabel>

#include <memory>

class TfmMain;
struct TAppObjects;
namespace mqtt {
class TPublisher;
}

class TMqttStatusLabel : public QLabel {
public:
    explicit TMqttStatusLabel(QWidget* parent = nullptr);
    void Show(const mqtt::TStatus& status);
};

// Has the window's station start the publishing when the window's folder of files holds
// mqtt.ini (the same folder the address book comes from) and puts its field into the window's
// status bar. Null when publishing is off. The publisher must be released before the shared
// objects.
std::shared_ptr<mqtt::TPublisher> AttachMqttPublisher(TfmMain& window, TAppObjects& app);
