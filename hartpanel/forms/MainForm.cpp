#include "MainForm.h"

#include "DailyArchive.h"
#include "ModePages.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QTabWidget>
#include <QVBoxLayout>

TfmMain::TfmMain(const QString& programFolder, QWidget* parent)
    : QMainWindow(parent),
      programFolder_(programFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                             : programFolder) {
    setObjectName("fmMain");
    setWindowTitle(QStringLiteral("ЛМ-3 HART"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    pcMode = new QTabWidget(central);
    pcMode->setObjectName("pcMode");
    tsMeas = new QWidget;
    tsMeas->setObjectName("tsMeas");
    tsControl = new QWidget;
    tsControl->setObjectName("tsControl");
    tsCalibrate = new QWidget;
    tsCalibrate->setObjectName("tsCalibrate");
    pcMode->addTab(tsMeas, QStringLiteral("Измерение"));
    pcMode->addTab(tsControl, QStringLiteral("Контроль"));
    pcMode->addTab(tsCalibrate, QStringLiteral("Настройка"));
    layout->addWidget(pcMode);
    cbNum = new QComboBox(central);
    cbNum->setObjectName("cbNum");
    for (int i = 0; i <= 14; ++i)
        cbNum->addItem(QString::number(i));
    layout->addWidget(cbNum);
    setCentralWidget(central);
    BuildModePages();
}

TfmMain::~TfmMain() = default;

int TfmMain::CurrentDevice() const {
    return cbNum ? cbNum->currentIndex() : -1;
}

void TfmMain::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
}
bool TfmMain::eventFilter(QObject* watched, QEvent* event) {
    return QMainWindow::eventFilter(watched, event);
}
