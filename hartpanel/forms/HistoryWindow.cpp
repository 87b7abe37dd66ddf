/*
 * Lets the user pick devices and days, reads their archive on a worker thread and shows the result
 * as a chart and a table. Load copies the choices out of the widgets into a request and starts the
 * thread; LoadFinished collects the thread on the GUI side and hands one shared result to both
 * views. The worker shares only the cancel flag, the pending result and a pointer to the progress
 * bar with the window. Rows of the device list correspond by index to devices_, so the two must be
 * refilled together.
 */
#include "HistoryWindow.h"

#include "FileSave.h"
#include "HistoryChart.h"
#include "HistoryTableModel.h"
#include "UserDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace {

// Gives unnamed devices a label made from their number, used in the list, the legend and the table
// alike.
QString NameOf(const THistoryDeviceEntry& d) {
    return d.Name.isEmpty() ? QStringLiteral("Прибор %1").arg(d.Number) : d.Name;
}

} // namespace

THistoryWindow::THistoryWindow(std::vector<THistoryDeviceEntry> devices,
                               const QString& archiveFolder, QWidget* parent)
    : QWidget(parent, Qt::Window), book_(std::move(devices)) {
    setWindowTitle(QStringLiteral("История"));
    setObjectName(QStringLiteral("HistoryWindow"));
    // The widgets must exist first, since the next calls write to the date fields and the device
    // list. Setting the folder is what fills devices_; nothing is loaded yet.
    BuildLayout();
    SetRange(QDate::currentDate(), QDate::currentDate());
    SetArchiveFolder(archiveFolder);
    resize(1100, 700);
}

THistoryWindow::~THistoryWindow() {
    // The thread holds a raw pointer to the progress bar, a child widget destroyed only after this
    // body. Waiting here keeps that pointer valid, and a QThread must not be deleted while it
    // runs.
    if (worker_) {
        cancel_->store(true);
        worker_->wait();
        delete worker_;
    }
}

void THistoryWindow::BuildLayout() {
    auto* side = new QWidget;
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->addWidget(new QLabel(QStringLiteral("Приборы:")));
    deviceList_ = new QListWidget;
    deviceList_->setAccessibleName(QStringLiteral("Приборы"));
    sideLayout->addWidget(deviceList_, 1);
    // Fires for each tick set or removed, and only changes which loaded lines are drawn.
    connect(deviceList_, &QListWidget::itemChanged, this, [this] { ShowChecked(); });

    folderLabel_ = new QLabel;
    folderLabel_->setWordWrap(true);
    folderLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sideLayout->addWidget(folderLabel_);
    auto* folderButton = new QPushButton(QStringLiteral("Открыть папку архива…"));
    connect(folderButton, &QPushButton::clicked, this, [this] { ChooseFolder(); });
    sideLayout->addWidget(folderButton);

    auto* dates = new QFormLayout;
    from_ = new QDateEdit;
    to_ = new QDateEdit;
    for (QDateEdit* edit : {from_, to_}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    dates->addRow(QStringLiteral("С:"), from_);
    dates->addRow(QStringLiteral("По:"), to_);
    sideLayout->addLayout(dates);
    auto* quick = new QGridLayout;
    // Days is the length of the period including its last day; Back is how many days before today
    // it ends.
    const struct {
        const char* Text;
        int Days;
        int Back;
    } choices[] = {{"Сегодня", 1, 0}, {"Вчера", 1, 1}, {"7 дней", 7, 0}, {"30 дней", 30, 0}};
    for (int i = 0; i < 4; ++i) {
        auto* button = new QPushButton(QString::fromUtf8(choices[i].Text));
        // Copied by value, because the button is clicked long after this loop and the table of
        // choices are gone.
        const int days = choices[i].Days, back = choices[i].Back;
        connect(button, &QPushButton::clicked, this, [this, days, back] {
            QuickRange(days, back);
            Load();
        });
        quick->addWidget(button, i / 2, i % 2);
    }
    sideLayout->addLayout(quick);
    loadButton_ = new QPushButton(QStringLiteral("Показать"));
    loadButton_->setDefault(true);
    connect(loadButton_, &QPushButton::clicked, this, [this] { Load(); });
    sideLayout->addWidget(loadButton_);
    progress_ = new QProgressBar;
    progress_->setVisible(false);
    sideLayout->addWidget(progress_);
    cancelButton_ = new QPushButton(QStringLiteral("Отмена"));
    cancelButton_->setVisible(false);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { CancelLoad(); });
    sideLayout->addWidget(cancelButton_);
    status_ = new QLabel;
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sideLayout->addWidget(status_);

    // The chart page: what it shows, fit, the picture.
    auto* chartPage = new QWidget;
    auto* chartLayout = new QVBoxLayout(chartPage);
    auto* chartBar = new QHBoxLayout;
    quantity_ = new QComboBox;
    quantity_->setAccessibleName(QStringLiteral("Величина"));
    chartBar->addWidget(new QLabel(QStringLiteral("Величина:")));
    chartBar->addWidget(quantity_);
    auto* fit = new QPushButton(QStringLiteral("Вписать"));
    fit->setToolTip(QStringLiteral("Показать весь выбранный период"));
    auto* picture = new QPushButton(QStringLiteral("Сохранить рисунок…"));
    chartBar->addWidget(fit);
    chartBar->addWidget(picture);
    chartBar->addStretch(1);
    chartBar->addWidget(new QLabel(
        QStringLiteral("колесо — масштаб времени, левая кнопка — рамка, правая — сдвиг")));
    chartLayout->addLayout(chartBar);
    chart_ = new THistoryChart;
    chartLayout->addWidget(chart_, 1);
    connect(fit, &QPushButton::clicked, chart_, &THistoryChart::Fit);
    connect(picture, &QPushButton::clicked, this, [this] { SavePicture(); });
    // The index is -1 while the box is empty, and there is no quantity to read then.
    connect(quantity_, &QComboBox::currentIndexChanged, this, [this] {
        if (quantity_->currentIndex() >= 0)
            chart_->SetQuantity(history::TQuantity(quantity_->currentData().toInt()));
    });
    // Has to follow the creation of both the box and the chart, as it writes to each. The device
    // list is still unfilled, so the address book decides the choices.
    FillQuantities();

    // The table page: which device, the rows, the export.
    auto* tablePage = new QWidget;
    auto* tableLayout = new QVBoxLayout(tablePage);
    auto* tableBar = new QHBoxLayout;
    tableDevice_ = new QComboBox;
    tableDevice_->setAccessibleName(QStringLiteral("Прибор таблицы"));
    tableBar->addWidget(new QLabel(QStringLiteral("Прибор:")));
    tableBar->addWidget(tableDevice_);
    auto* exportButton = new QPushButton(QStringLiteral("Сохранить в CSV…"));
    exportButton->setToolTip(
        QStringLiteral("Выделенные строки, а если ничего не выделено — все строки таблицы"));
    tableBar->addWidget(exportButton);
    tableBar->addStretch(1);
    tableLayout->addLayout(tableBar);
    model_ = new THistoryTableModel(this);
    table_ = new QTableView;
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Fixed rows spare the view from measuring the contents of each one, which matters for long
    // tables.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setColumnWidth(THistoryTableModel::Time, 150);
    tableLayout->addWidget(table_, 1);
    // The item's data is the index of a series, or -1 for all devices, and not a device number.
    connect(tableDevice_, &QComboBox::currentIndexChanged, this, [this] {
        if (tableDevice_->currentIndex() >= 0)
            model_->SetDevice(tableDevice_->currentData().toInt());
    });
    connect(exportButton, &QPushButton::clicked, this, [this] { ExportTable(); });

    tabs_ = new QTabWidget;
    tabs_->addTab(chartPage, QStringLiteral("График"));
    tabs_->addTab(tablePage, QStringLiteral("Таблица"));
    auto* splitter = new QSplitter;
    splitter->addWidget(side);
    splitter->addWidget(tabs_);
    // Extra width goes to the tabs, while the side panel keeps its size.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 860});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
}

// Offers the quantities that suit the kinds of device present, the union of both lists if they are
// mixed, and keeps the current choice where it is still on offer.
void THistoryWindow::FillQuantities() {
    bool lm310 = false, lm320 = false;
    for (const THistoryDeviceEntry& d : devices_.empty() ? book_ : devices_)
        (d.Lm320 ? lm320 : lm310) = true;
    // With no devices at all, the box still needs entries, so the pH set is offered.
    if (!lm310 && !lm320)
        lm310 = true;
    // Clearing and refilling would otherwise switch the chart through intermediate quantities; it
    // is set once at the end.
    const QSignalBlocker block(quantity_);
    const QVariant was = quantity_->currentData();
    quantity_->clear();
    using history::TQuantity;
    if (lm310) {
        quantity_->addItem(QStringLiteral("pH"), int(TQuantity::PH));
        quantity_->addItem(QStringLiteral("ЭДС, мВ"), int(TQuantity::Millivolt));
    }
    if (lm320) {
        quantity_->addItem(QStringLiteral("pNa"), int(TQuantity::PNa));
        quantity_->addItem(QStringLiteral("Концентрация, мг/л"), int(TQuantity::Concentration));
    }
    quantity_->addItem(QStringLiteral("Выход, мА"), int(TQuantity::Current));
    quantity_->addItem(QStringLiteral("Температура, °C"), int(TQuantity::Temperature));
    // Looked up by quantity and not by position, since positions shift when a set is added or
    // removed. A quantity no longer offered falls back to the first entry.
    const int index = quantity_->findData(was);
    quantity_->setCurrentIndex(index >= 0 ? index : 0);
    // Called even if the quantity is unchanged, which also returns the chart to its automatic
    // value range.
    chart_->SetQuantity(TQuantity(quantity_->currentData().toInt()));
}

void THistoryWindow::FillDevices() {
    // The ticks are remembered by device number, and must be read before devices_ is replaced,
    // while its indexes still match the rows.
    std::set<int> checked;
    for (int i = 0; i < deviceList_->count(); ++i)
        if (deviceList_->item(i)->checkState() == Qt::Checked)
            checked.insert(devices_[size_t(i)].Number);
    // The first filling ticks everything. Later ones restore the earlier ticks, so devices that
    // are new to the list start unticked.
    const bool first = deviceList_->count() == 0;
    devices_ = book_;
    // Folders of device numbers the address book does not name (a copied archive).
    std::set<int> known;
    for (const THistoryDeviceEntry& d : book_)
        known.insert(d.Number);
    const QStringList folders = QDir(archiveFolder_).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::vector<int> others;
    for (const QString& name : folders) {
        // Folder names that are not whole numbers, negative ones and numbers already in the
        // address book are passed over.
        bool number = false;
        const int n = name.toInt(&number);
        if (number && n >= 0 && !known.count(n))
            others.push_back(n);
    }
    // The folder listing is ordered as text, where 10 comes before 2.
    std::sort(others.begin(), others.end());
    for (const int n : others)
        devices_.push_back({n, false, QStringLiteral("Прибор %1 (нет в адресной книге)").arg(n)});

    // Adding and ticking items would call ShowChecked while the list is only partly filled.
    const QSignalBlocker block(deviceList_);
    deviceList_->clear();
    for (const THistoryDeviceEntry& d : devices_) {
        auto* item = new QListWidgetItem(NameOf(d), deviceList_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(first || checked.count(d.Number) ? Qt::Checked : Qt::Unchecked);
    }
    FillQuantities();
}

void THistoryWindow::SetArchiveFolder(const QString& folder) {
    // The folder used may differ from the one passed in, so the label shows the adjusted path.
    archiveFolder_ = history::ArchiveFolderOf(folder);
    folderLabel_->setText(
        QStringLiteral("Папка архива: %1").arg(QDir::toNativeSeparators(archiveFolder_)));
    FillDevices();
}

// The order of the dates is not checked here; Load sorts them.
void THistoryWindow::SetRange(const QDate& from, const QDate& to) {
    from_->setDate(from);
    to_->setDate(to);
}

// Ticks exactly the given devices and clears the rest; numbers not in the list have no effect.
// Signals are held back so that the chart is updated once, not for each row.
void THistoryWindow::SetChecked(const std::vector<int>& numbers) {
    const QSignalBlocker block(deviceList_);
    for (int i = 0; i < deviceList_->count(); ++i)
        deviceList_->item(i)->setCheckState(
            std::count(numbers.begin(), numbers.end(), devices_[size_t(i)].Number) ? Qt::Checked
                                                                                   : Qt::Unchecked);
    ShowChecked();
}

void THistoryWindow::QuickRange(int days, int back) {
    const QDate last = QDate::currentDate().addDays(-back);
    // Both ends count, hence days - 1. On the 10th, 7 days back from today gives the 4th to the
    // 10th; 1 day ending yesterday gives the 9th to the 9th.
    SetRange(last.addDays(-(days - 1)), last);
}

void THistoryWindow::ChooseFolder() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Папка архива"), archiveFolder_);
    // An empty path means the dialog was cancelled, and the folder and data stay as they are.
    if (folder.isEmpty())
        return;
    SetArchiveFolder(folder);
    Load();
}

void THistoryWindow::ShowChecked() {
    // The chart draws the ticked devices among those loaded; no reload for a tick taken off.
    if (!result_)
        return;
    std::vector<bool> shown;
    // The flags follow the order of the request, since the chart matches them to its series by
    // index. A device ticked after loading is not among them and appears only with the next load.
    for (const history::TDevice& d : requested_) {
        bool on = false;
        for (int i = 0; i < deviceList_->count(); ++i)
            if (devices_[size_t(i)].Number == d.Number)
                on = deviceList_->item(i)->checkState() == Qt::Checked;
        shown.push_back(on);
    }
    chart_->SetShown(shown);
}

void THistoryWindow::Load() {
    // The earlier worker must be gone before its members are reused. This blocks the window until
    // the thread ends. If it had already completed before the cancel, LoadFinished still shows its
    // result.
    CancelLoad();
    if (worker_)
        worker_->wait();
    LoadFinished(); // collects a cancelled worker, if any
    history::TRequest request;
    request.ArchiveFolder = archiveFolder_;
    // Dates entered the wrong way round are swapped for the request, while the fields keep what
    // was typed.
    request.From = std::min(from_->date(), to_->date());
    request.To = std::max(from_->date(), to_->date());
    request.Locale = locale();
    for (int i = 0; i < deviceList_->count(); ++i)
        if (deviceList_->item(i)->checkState() == Qt::Checked)
            request.Devices.push_back({devices_[size_t(i)].Number, devices_[size_t(i)].Lm320});
    // Checked after the earlier load was stopped, so that load ends even if no new one begins.
    if (request.Devices.empty()) {
        status_->setText(QStringLiteral("Отметьте хотя бы один прибор."));
        return;
    }
    requested_ = request.Devices;
    // One step for each device and day, both end days included: 2 devices from the 1st to the 7th
    // make 14.
    const int files = int(request.Devices.size()) * int(request.From.daysTo(request.To) + 1);
    progress_->setRange(0, files);
    progress_->setValue(0);
    progress_->setVisible(true);
    cancelButton_->setVisible(true);
    loadButton_->setEnabled(false);
    status_->setText(QStringLiteral("Чтение архива…"));

    // Each load gets its own flag and result. The thread holds shared copies, so neither can
    // disappear while it works.
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    pending_ = std::make_shared<history::TResult>();
    QProgressBar* bar = progress_;
    // The request is captured by value, so later changes to the widgets do not reach a running
    // load.
    worker_ = QThread::create([request, cancel = cancel_, pending = pending_, bar] {
        *pending = history::Load(request, cancel.get(), [bar](int done, int) {
            // Widgets may be touched only from the GUI thread, so the worker posts the new value
            // and does not set it directly.
            QMetaObject::invokeMethod(bar, "setValue", Qt::QueuedConnection, Q_ARG(int, done));
        });
    });
    // A load replaced by a later one was collected by Load itself; its signal, still queued,
    // must not take the later one's result before it is there.
    const int generation = ++generation_;
    // Connected before the start, so that even a very short load cannot finish unnoticed. With
    // this window as context the handler runs on the GUI thread.
    connect(worker_, &QThread::finished, this, [this, generation] {
        if (generation == generation_)
            LoadFinished();
    });
    worker_->start();
}

// Only raises the flag and returns. The worker stops by itself, and LoadFinished then resets the
// controls. Before the first load there is no flag and nothing happens.
void THistoryWindow::CancelLoad() {
    if (cancel_)
        cancel_->store(true);
}

void THistoryWindow::LoadFinished() {
    // Both Load and the finished signal lead here; whichever comes second finds no worker and
    // leaves.
    if (!worker_)
        return;
    // The finished signal is sent shortly before the thread has really ended, so deletion must
    // wait. After the wait the result can be read without a lock.
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
    progress_->setVisible(false);
    cancelButton_->setVisible(false);
    loadButton_->setEnabled(true);
    const std::shared_ptr<history::TResult> result = std::move(pending_);
    // A cancelled load discards what it read; the chart and table keep the previous result.
    if (!result || result->Cancelled) {
        status_->setText(QStringLiteral("Чтение прервано."));
        return;
    }
    result_ = result;
    QStringList names;
    // Names are collected in the order of the series, because the chart and the table both look
    // them up by series index.
    for (const history::TSeries& s : result_->Series)
        for (const THistoryDeviceEntry& d : devices_)
            if (d.Number == s.DeviceNumber) {
                names.append(NameOf(d));
                break;
            }
    chart_->SetData(result_, names);
    model_->SetData(result_, names);
    {
        // Refilling the box must not call SetDevice on the model for each intermediate state.
        const QSignalBlocker block(tableDevice_);
        tableDevice_->clear();
        tableDevice_->addItem(QStringLiteral("Все приборы"), -1);
        for (int i = 0; i < names.size(); ++i)
            tableDevice_->addItem(names[i], i);
    }
    long long readings = 0;
    for (const history::TSeries& s : result_->Series)
        readings += qint64(s.Readings.size());
    QString text = QStringLiteral("Показаний: %1, файлов: %2; пропущено строк: %3")
                       .arg(readings)
                       .arg(result_->Files)
                       .arg(result_->Skipped);
    // Errors do not reject the load: what could be read is shown, with the messages below the
    // counts.
    if (!result_->Errors.isEmpty())
        text += QLatin1Char('\n') + result_->Errors.join(QLatin1Char('\n'));
    status_->setText(text);
    // SetData has just shown all series, and ticks may have changed during reading, so the current
    // ones are applied again.
    ShowChecked();
    // Sent last, when the views and the status are up to date, and not after a cancelled load.
    emit Loaded();
}

QString THistoryWindow::StatusText() const {
    return status_->text();
}

bool THistoryWindow::ExportTo(const QString& fileName, QString* reason) const {
    std::vector<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The selection model need not report rows in table order, so they are sorted before export.
    std::sort(rows.begin(), rows.end());
    // No selection is not an error as such: the empty list is passed on and stands for the whole
    // table. Only an empty table is refused.
    if (rows.empty() && model_->rowCount() == 0) {
        *reason = QStringLiteral("в таблице нет строк");
        return false;
    }
    return fileio::SaveFile(fileName, model_->ExportBytes(rows, locale()), reason);
}

void THistoryWindow::ExportTable() {
    // Leaves before the dialog opens, so no file name is asked for when there is nothing to write.
    if (model_->rowCount() == 0)
        return;
    QString fileName = UserDialogs().SaveFileName(QStringLiteral("Сохранить в CSV"),
                                                  QStringLiteral("CSV-файл (*.csv)"), QString());
    if (fileName.isEmpty())
        return;
    // The extension is added only if there is none: "report" becomes "report.csv", while
    // "report.txt" stays.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".csv");
    QString reason;
    if (!ExportTo(fileName, &reason))
        UserDialogs().Error(
            QStringLiteral("История"),
            QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, reason));
}

// Needs no check for data, unlike the table export, since the chart can always be drawn, with a
// notice in place of the lines if need be.
void THistoryWindow::SavePicture() {
    QString fileName = UserDialogs().SaveFileName(QStringLiteral("Сохранить рисунок"),
                                                  QStringLiteral("Рисунок PNG (*.png)"), QString());
    if (fileName.isEmpty())
        return;
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".png");
    QString reason;
    if (!chart_->SavePng(fileName, &reason))
        UserDialogs().Error(
            QStringLiteral("История"),
            QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, reason));
}
