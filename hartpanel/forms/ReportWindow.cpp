/*
 * Makes a period report in two stages. SaveTo, PrintTo and the two buttons hand Compose a function
 * to run at the end; Compose notes the device and the days and reads the archive on a worker
 * thread. LoadFinished, back on the window thread, lets Input join the figures, alarms, changes
 * and chart, then runs that function, which ends in Done. A worker_ that is not null marks the
 * window as busy, so there is one load at a time.
 */
#include "ReportWindow.h"

#include "HistoryChart.h"
#include "HistoryLoader.h"
#include "LoginName.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace {

// The chart's quantity for the report's unit: the measured value in its unit, the temperature
// when there is none.
history::TQuantity QuantityOf(const report::TFigures& figures) {
    if (!figures.UnitKind)
        return history::TQuantity::Temperature;
    // The cast holds only while history::TQuantity numbers the measured values as the report's
    // unit kinds do.
    return static_cast<history::TQuantity>(*figures.UnitKind);
}

} // namespace

TReportWindow::TReportWindow(std::vector<TReportDevice> devices, const QString& archiveFolder,
                             QWidget* parent)
    : QWidget(parent, Qt::Window), devices_(std::move(devices)), archiveFolder_(archiveFolder) {
    setObjectName(QStringLiteral("ReportWindow"));
    setWindowTitle(QStringLiteral("Отчёт за период"));
    // The layout comes first, because QuickRange writes into the date fields it creates.
    BuildLayout();
    QuickRange(7, 1);
}

TReportWindow::~TReportWindow() {
    if (!worker_)
        return;
    // The load holds its own copies of what it reads and fills; it ends on its own and its
    // thread goes then. Closing the window never waits for the archive.
    disconnect(worker_, nullptr, this, nullptr);
    if (worker_->isFinished())
        delete worker_;
    else
        connect(worker_, &QThread::finished, worker_, &QObject::deleteLater);
}

void TReportWindow::BuildLayout() {
    device_ = new QComboBox(this);
    device_->setObjectName(QStringLiteral("cbReportDevice"));
    device_->setAccessibleName(QStringLiteral("Прибор"));
    for (const TReportDevice& d : devices_) {
        QString name = QStringLiteral("%1: %2").arg(d.Number).arg(d.Info.Kind);
        if (!d.Info.Comment.isEmpty())
            name += QStringLiteral(" (%1)").arg(d.Info.Comment);
        // Items are added in the order of devices_, so the index of an item is also an index into
        // devices_; Compose and Input rely on this, so the list must not be sorted. The number
        // kept as item data is what SetDevice searches for.
        device_->addItem(name, d.Number);
    }
    from_ = new QDateEdit(this);
    to_ = new QDateEdit(this);
    for (QDateEdit* edit : {from_, to_}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    from_->setObjectName(QStringLiteral("deReportFrom"));
    from_->setAccessibleName(QStringLiteral("С"));
    to_->setObjectName(QStringLiteral("deReportTo"));
    to_->setAccessibleName(QStringLiteral("По"));

    auto* quick = new QHBoxLayout;
    // Days is the length of the range, and Back is how many days before today it ends.
    const struct {
        const char* Text;
        int Days, Back;
    } choices[] = {{"Вчера", 1, 1}, {"7 дней", 7, 1}, {"30 дней", 30, 1}, {"Сегодня", 1, 0}};
    for (const auto& c : choices) {
        auto* button = new QPushButton(QString::fromUtf8(c.Text), this);
        connect(button, &QPushButton::clicked, this, [this, c] { QuickRange(c.Days, c.Back); });
        quick->addWidget(button);
    }
    quick->addStretch();

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Прибор:"), device_);
    form->addRow(QStringLiteral("С:"), from_);
    form->addRow(QStringLiteral("По:"), to_);
    form->addRow(QString(), quick);

    saveButton_ = new QPushButton(QStringLiteral("Сохранить PDF…"), this);
    saveButton_->setObjectName(QStringLiteral("btReportSave"));
    printButton_ = new QPushButton(QStringLiteral("Печать…"), this);
    printButton_->setObjectName(QStringLiteral("btReportPrint"));
    connect(saveButton_, &QPushButton::clicked, this, &TReportWindow::ChooseFileAndSave);
    connect(printButton_, &QPushButton::clicked, this, &TReportWindow::ChoosePrinterAndPrint);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton_);
    buttons->addWidget(printButton_);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("lbReportStatus"));
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(status_);
    layout->addStretch();
    layout->addLayout(buttons);
    const bool none = devices_.empty();
    saveButton_->setEnabled(!none);
    printButton_->setEnabled(!none);
    if (none)
        status_->setText(QStringLiteral("В адресной книге нет приборов."));
}

// Both ends count, hence the 1 in the sum: on the 20th, (7, 1) ends on the 19th and starts at 19 +
// 1 - 7, the 13th. (1, 0) is today alone.
void TReportWindow::QuickRange(int days, int back) {
    const QDate last = QDate::currentDate().addDays(-back);
    SetRange(last.addDays(1 - days), last);
}

// An unknown number leaves the choice as it was.
void TReportWindow::SetDevice(int number) {
    const int index = device_->findData(number);
    if (index >= 0)
        device_->setCurrentIndex(index);
}

// The dates are taken in either order; Compose sorts them.
void TReportWindow::SetRange(const QDate& from, const QDate& to) {
    from_->setDate(from);
    to_->setDate(to);
}

QString TReportWindow::StatusText() const {
    return status_->text();
}

void TReportWindow::ChooseFileAndSave() {
    // Asked before the dialog opens, so the operator does not choose a file in vain; Compose asks
    // again when the choice is made.
    if (IsBusy())
        return;
    const QString suggested = QStringLiteral("Отчёт %1 %2-%3.pdf")
                                  .arg(device_->currentData().toInt())
                                  .arg(from_->date().toString(QStringLiteral("dd.MM.yyyy")),
                                       to_->date().toString(QStringLiteral("dd.MM.yyyy")));
    const QString fileName = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить отчёт"),
                                                          suggested, QStringLiteral("PDF (*.pdf)"));
    if (!fileName.isEmpty())
        SaveTo(fileName);
}

void TReportWindow::ChoosePrinterAndPrint() {
    if (IsBusy())
        return;
    // The printer is shared with the function given to Compose, because this method returns while
    // the archive is still being read and the printing comes later.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), this);
    dialog.setWindowTitle(QStringLiteral("Печать отчёта"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    Compose([this, printer](const report::TReportInput& input) {
        report::Print(input, *printer);
        Done(true, QStringLiteral("Отчёт отправлен на печать."));
    });
}

void TReportWindow::SaveTo(const QString& fileName) {
    Compose([this, fileName](const report::TReportInput& input) {
        QString reason;
        if (report::SavePdf(input, fileName, &reason))
            Done(true, QStringLiteral("Отчёт сохранён: %1").arg(fileName));
        else
            Done(false, QStringLiteral("Не удалось сохранить отчёт %1: %2").arg(fileName, reason));
    });
}

void TReportWindow::PrintTo(QPagedPaintDevice* device) {
    Compose([this, device](const report::TReportInput& input) {
        report::Print(input, *device);
        Done(true, QStringLiteral("Отчёт отправлен на печать."));
    });
}

// When a load is running or no device is chosen, this returns without running `done`, so Finished
// is not emitted for that call.
void TReportWindow::Compose(std::function<void(const report::TReportInput&)> done) {
    if (IsBusy() || device_->currentIndex() < 0)
        return;
    const auto& d = devices_[size_t(device_->currentIndex())];
    // The request carries plain values taken from the widgets here, because the worker must not
    // touch widgets.
    history::TRequest request;
    request.ArchiveFolder = archiveFolder_;
    request.Devices = {{d.Number, d.Lm320}};
    // Dates entered the wrong way round still give a valid period: from the 10th to the 3rd is
    // read as the 3rd to the 10th.
    request.From = std::min(from_->date(), to_->date());
    request.To = std::max(from_->date(), to_->date());
    request.Locale = locale();
    requestedDevice_ = device_->currentIndex();
    requestedFrom_ = request.From;
    requestedTo_ = request.To;
    done_ = std::move(done);
    saveButton_->setEnabled(false);
    printButton_->setEnabled(false);
    status_->setText(QStringLiteral("Чтение архива…"));
    pending_ = std::make_shared<history::TResult>();
    // The worker shares the result object, so it has somewhere to write even if the window closes
    // first. The window reads it only after the thread has finished.
    worker_ = QThread::create([request, pending = pending_] { *pending = history::Load(request); });
    // Connected before the start, so a very short load is not missed. The signal comes from the
    // worker and is queued to the window's thread.
    connect(worker_, &QThread::finished, this, &TReportWindow::LoadFinished);
    worker_->start();
}

void TReportWindow::LoadFinished() {
    if (!worker_)
        return;
    // The finished signal is sent shortly before the thread really ends, and the thread object may
    // be deleted only after that.
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
    const std::shared_ptr<history::TResult> loaded = std::move(pending_);
    const report::TReportInput input = Input(loaded);
    // By now worker_ is null and the function is out of done_, so a handler of Finished may start
    // the next report from inside this call without overwriting the function being run.
    auto done = std::move(done_);
    done_ = nullptr;
    done(input);
}

report::TReportInput
TReportWindow::Input(const std::shared_ptr<const history::TResult>& result) const {
    const history::TResult& loaded = *result;
    const TReportDevice& d = devices_[size_t(requestedDevice_)];
    report::TReportInput in;
    in.Device = d.Info;
    in.Device.Number = d.Number;
    in.From = requestedFrom_;
    in.To = requestedTo_;
    in.Locale = locale();
    in.Made = QDateTime::currentDateTime();
    in.MadeBy = appfiles::LoginName();
    // One device was requested, so the first series is its own. With no series the figures keep
    // their defaults.
    if (!loaded.Series.empty())
        in.Figures = report::Compute(loaded.Series.front());
    in.Warnings = loaded.Errors;
    if (loaded.Skipped > 0)
        in.Warnings.append(QStringLiteral("Пропущено строк архива: %1").arg(loaded.Skipped));

    // No value means that no alarm log is kept, which the report tells apart from a log with no
    // alarms in these days. The changes below follow the same rule.
    const auto alarms =
        AlarmSource ? AlarmSource(d.Number, in.From, in.To, &in.Warnings) : std::nullopt;
    in.AlarmsKept = alarms.has_value();
    if (alarms)
        in.Alarms = *alarms;
    const QDateTime start(in.From, QTime(0, 0));
    // The period runs to the midnight after its last day, but not past the present: a report made
    // at 14:00 that includes today counts alarm time up to 14:00.
    const QDateTime end = std::min(QDateTime(in.To.addDays(1), QTime(0, 0)), in.Made);
    // These alarms were raised before the period, so their start is not among the lines of
    // in.Alarms and has to be given separately.
    const std::vector<int> activeAtStart =
        AlarmsActiveAtStart ? AlarmsActiveAtStart(d.Number, in.From) : std::vector<int>();
    in.Figures.SecondsInAlarm = report::SecondsInAlarm(in.Alarms, start, end, activeAtStart);
    const auto changes =
        ChangeSource ? ChangeSource(d.Number, in.From, in.To, &in.Warnings) : std::nullopt;
    in.ChangesKept = changes.has_value();
    if (changes)
        in.Changes = *changes;

    // Without readings the chart stays a null image.
    if (in.Figures.Readings > 0)
        in.Chart = ChartPicture(result, in.Figures);
    return in;
}

QImage TReportWindow::ChartPicture(const std::shared_ptr<const history::TResult>& loaded,
                                   const report::TFigures& figures) const {
    THistoryChart chart;    // never shown: drawn into a picture of its size
    chart.resize(760, 300); // near the size it is printed at, so its labels stay readable
    chart.SetData(loaded, {device_->itemText(requestedDevice_)});
    chart.SetQuantity(QuantityOf(figures));
    // The axis spans the whole days chosen, up to the midnight after the last one, even where the
    // readings cover less.
    chart.SetTimeWindow(double(QDateTime(requestedFrom_, QTime(0, 0)).toSecsSinceEpoch()),
                        double(QDateTime(requestedTo_.addDays(1), QTime(0, 0)).toSecsSinceEpoch()));
    return chart.Snapshot();
}

// The common end of saving and printing. The signal goes last, so its handlers find the buttons
// enabled and the message already shown.
void TReportWindow::Done(bool ok, const QString& message) {
    saveButton_->setEnabled(true);
    printButton_->setEnabled(true);
    status_->setText(message);
    emit Finished(ok, message);
}
