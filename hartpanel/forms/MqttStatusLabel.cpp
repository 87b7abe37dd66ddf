#include "MqttStatusLabel.h"

#include "AppObjects.h"
#include "MainForm.h"
#include "Publisher.h"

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
    p.setColor(QPalette::WindowText, status.State == mqtt::TStatus::Online
                                         ? QApplication::palette(this).color(QPalette::WindowText)
                                         : QColor(Qt::red));
    setPalette(p);
    setVisible(status.State != mqtt::TStatus::Off);
}

std::shared_ptr<mqtt::TPublisher> AttachMqttPublisher(TfmMain& window, TAppObjects& app) {
    TProject* project = window.Project();
    if (!project || !app.AddressBook)
        return nullptr;
    std::shared_ptr<mqtt::TPublisher> publisher =
        mqtt::TPublisher::Create(window.ProgramFolder(), *project, *app.AddressBook);
    if (!publisher)
        return nullptr;
    auto* label = new TMqttStatusLabel(&window);
    window.statusBar()->addPermanentWidget(label);
    label->Show(publisher->Status());
    QObject::connect(publisher.get(), &mqtt::TPublisher::StatusChanged, label,
                     [label](const mqtt::TStatus& status) { label->Show(status); });
    return publisher;
}
