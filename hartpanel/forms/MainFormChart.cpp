// The chart page of the main window: tool bar, unit list, and the chart control showing the
// current device's record list.
#include "MainForm.h"

#include "AppObjects.h"
#include "ChartRecord.h"
#include "FileSave.h"
#include "FormIcons.h"
#include "Formatting.h"
#include "GraphicControl.h"
#include "Labelling.h"
#include "MeasItem.h"
#include "Project.h"
#include "UserDialogs.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

void TfmMain::BuildChartPage() {
    tsChart = new QWidget;
    tsChart->setObjectName(QStringLiteral("tsChart"));
    pcMeas->addWidget(tsChart);

    tbChart = new QToolBar(tsChart);
    tbChart->setObjectName(QStringLiteral("tbChart"));
    tbChart->setIconSize(QSize(24, 24));
    // The buttons run the handlers themselves and are not bound to the actions, so they stay
    // usable whatever the actions' state.
    auto button = [this](const char* name, QAction* action, void (TfmMain::*handler)()) {
        auto* b = new QToolButton(tbChart);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(action->icon());
        b->setToolTip(action->toolTip());
        b->setAccessibleName(action->text());
        b->setFixedSize(31, 30);
        b->setIconSize(QSize(24, 24));
        connect(b, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
        tbChart->addWidget(b);
    };
    tbChart->addSeparator();
    button("btFit", actFit, &TfmMain::actFitExecute);
    button("btZoomOut", actZoomOut, &TfmMain::actZoomOutExecute);
    button("btZoomIn", actZoomIn, &TfmMain::actZoomInExecute);
    tbChart->addSeparator();
    button("btSaveBmp", actSaveBmp, &TfmMain::actSaveBmpExecute);
    auto* label = new QLabel(QStringLiteral(" Единицы измерения: "), tbChart);
    tbChart->addWidget(label);
    cbGraphUnits = new QComboBox(tbChart);
    cbGraphUnits->setObjectName(QStringLiteral("cbGraphUnits"));
    cbGraphUnits->setMinimumWidth(80);
    cbGraphUnits->addItems({QStringLiteral("pH"), QStringLiteral("мв"), QStringLiteral("мА")});
    a11y::NameField(cbGraphUnits, label->text(), QString(), {label});
    tbChart->addWidget(cbGraphUnits);
    connect(cbGraphUnits, &QComboBox::activated, this, [this] { cbGraphUnitsSelect(); });

    Chart = new TMeasGraphic(tsChart);
    Chart->setObjectName(QStringLiteral("Chart"));
    Chart->setAccessibleName(QStringLiteral("График"));
    auto* layout = new QVBoxLayout(tsChart);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tbChart);
    layout->addWidget(Chart, 1);
}

void TfmMain::FillChart() {
    // The chart shows the current device's record list and nothing else: points of another
    // device would widen the time axis even where their kind hides them.
    std::vector<TChartPoint> points;
    if (const TMeasStream* stream = CurrentStream()) {
        points.reserve(static_cast<size_t>(stream->RecordCount()));
        for (int i = 0; i < stream->RecordCount(); ++i) {
            const TMeasItem* record = stream->RecordByIndex(i);
            if (IsSuccess(record->Status)) // failures are rows of the table only
                points.push_back(chart::PointOfRecord(*record));
        }
    }
    Chart->SetPoints(std::move(points));
}

void TfmMain::AddChartPoint(const TMeasItem& record) {
    if (IsSuccess(record.Status))
        Chart->AddPoint(chart::PointOfRecord(record));
}

void TfmMain::cbGraphUnitsSelect() {
    const int item = cbGraphUnits->currentIndex();
    int kind = 5; // loop current of every record
    if (CurrentIsLm320()) {
        if (item == 0)
            kind = 2;
        else if (item == 1)
            kind = 3;
    } else {
        if (item == 0)
            kind = 0;
        else if (item == 1)
            kind = 1;
    }
    Chart->SetUnitKind(kind);
}

void TfmMain::UpdateChartActions(bool chartShown) {
    actFit->setEnabled(chartShown && !Chart->IsAutoFit());
    actZoomOut->setEnabled(chartShown && Chart->PointCount() > 0);
    actZoomIn->setEnabled(chartShown && Chart->PointCount() > 0);
    actSaveBmp->setEnabled(chartShown);
}

void TfmMain::actFitExecute() {
    Chart->FitAll();
}

void TfmMain::actZoomInExecute() {
    Chart->ZoomIn();
}

void TfmMain::actZoomOutExecute() {
    Chart->ZoomOut();
}

void TfmMain::actSaveBmpExecute() {
    QString fileName = UserDialogs().SaveFileName(QStringLiteral("Сохранить снимок"),
                                                  QStringLiteral("Bitmaps (*.bmp)"), QString());
    if (fileName.isEmpty())
        return;
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".bmp");
    // The picture is made in memory and saved whole (see the table's export).
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QString reason;
    if (!buffer.open(QIODevice::WriteOnly) || !Chart->Snapshot().save(&buffer, "BMP"))
        reason = QStringLiteral("не удалось составить изображение");
    else if (fileio::SaveFile(fileName, bytes, &reason))
        return;
    ShowError(QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, reason));
}
