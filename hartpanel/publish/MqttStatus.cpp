/*
 * Builds the short text and the tooltip for the publishing state from a TStatus snapshot, without
 * keeping any state.
 */
#include "MqttStatus.h"

#include <QStringList>

namespace mqtt {

QString StatusText(const TStatus& status) {
    switch (status.State) {
    case TStatus::Off:
        return {};
    case TStatus::Invalid:
        return QStringLiteral("MQTT: ошибка настроек");
    case TStatus::Offline:
        return QStringLiteral("MQTT: нет связи, в очереди %1").arg(status.Queued);
    case TStatus::Online:
        return QStringLiteral("MQTT: подключено");
    }
    return {};
}

QString StatusToolTip(const TStatus& status) {
    QStringList lines;
    // Broker and queue are left out here because with unusable settings nothing is published.
    if (status.State == TStatus::Invalid) {
        lines << QStringLiteral("Публикация в MQTT выключена") << status.Reason;
        return lines.join(QLatin1Char('\n'));
    }
    if (status.State == TStatus::Off)
        return {};
    lines << QStringLiteral("Брокер: %1").arg(status.Broker);
    lines << QStringLiteral("В очереди: %1").arg(status.Queued);
    // Shown only once something has been lost, in either connection state.
    if (status.Dropped > 0)
        lines << QStringLiteral("Очередь переполнялась, отброшено старейших записей: %1")
                     .arg(status.Dropped);
    // While online, a reason left from an earlier failure is not shown.
    if (status.State == TStatus::Offline && !status.Reason.isEmpty())
        lines << status.Reason;
    return lines.join(QLatin1Char('\n'));
}

} // namespace mqtt
