/*
 * Carries the window's state from one run to the next. The constructor brings back the stored
 * readings, applies the saved session and then watches the window, saving a second after the last
 * change; the destructor saves once more. Polling and the saved page wait for Resume, which is
 * called separately. The keeper reads the window in each save, so the window must outlive it.
 */
#include "SessionKeeper.h"

#include "LinkStatusBar.h"
#include "MainForm.h"
#include "OverviewPage.h"
#include "Station.h"
#include "UserDialogs.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <utility>

TSessionKeeper::TSessionKeeper(TfmMain& window)
    : window_(window), sessionFile_(session::FileName(window.ProgramFolder())) {
    station::TStation::TRestoreReport restored = window_.Station().Restore();
    warnings_ = std::move(restored.Warnings);
    restored_ = restored.Restored;
    QString warning;
    if (const auto saved = session::Load(sessionFile_, &warning))
        Apply(*saved);
    else
        window_.FillTable(); // the readings brought back, in the table and the chart
    if (!warning.isEmpty())
        warnings_.append(warning);
    for (const QString& w : warnings_)
        qWarning("%s", qUtf8Printable(w));

    // Changes are saved a second after the last one, so a kill or a power cut loses little.
    saveTimer_ = new QTimer(this);
    saveTimer_->setSingleShot(true);
    saveTimer_->setInterval(1000);
    connect(saveTimer_, &QTimer::timeout, this, [this] { Save(); });
    // The signals are connected after Apply, so restoring the session does not itself schedule a
    // save. Each change restarts the timer.
    const auto later = [this] { saveTimer_->start(); };
    connect(window_.cbNum, &QComboBox::currentIndexChanged, this, later);
    connect(window_.pcMode, &QTabWidget::currentChanged, this, later);
    connect(window_.tsView, &QTabBar::currentChanged, this, later);
    connect(window_.edPeriod, &QLineEdit::textChanged, this, later);
    for (QAction* action : {window_.actStart, window_.actStop, window_.actSetAddr})
        connect(action, &QAction::triggered, this, later);
    // Moving, resizing and maximising have no signals on a widget, so they are caught as events.
    window_.installEventFilter(this);
}

TSessionKeeper::~TSessionKeeper() {
    Save();
}

void TSessionKeeper::Apply(const session::TSession& saved) {
    if (!saved.Geometry.isEmpty())
        window_.PlaceOnScreen(saved.Geometry);
    if (saved.Maximized)
        window_.setWindowState(window_.windowState() | Qt::WindowMaximized);

    // The polls to restart are only noted here; Resume starts them.
    resumed_ = window_.Station().ApplyPollState(saved.Devices);
    // Setting the index a combo box already has emits no signal, so in that case the refresh is
    // called directly.
    if (window_.cbNum->currentIndex() != saved.Device)
        window_.cbNum->setCurrentIndex(saved.Device);
    else
        window_.cbNumChange(); // the periods just set
    window_.tsView->setCurrentIndex(saved.View);
    page_ = saved.Page;
}

void TSessionKeeper::Resume() {
    const QPointer<TfmMain> window(&window_);
    // The operator may close the window while a poll waits for its answer.
    window_.Station().Resume(std::exchange(resumed_, {}),
                             [window] { return window && window->isVisible(); });
    // The window may be gone by now, so this test must come before any further use of window_.
    if (!window || !window->isVisible())
        return;
    // The device's pages need an entry; the overview does not.
    if (page_ != 0 &&
        (window_.CurrentEntry() || page_ == window_.pcMode->indexOf(window_.tsOverview)))
        window_.pcMode->setCurrentIndex(page_);
    if (restored_ > 0 && window_.LinkBar())
        window_.LinkBar()->ShowNote(
            QStringLiteral("Из журнала возвращено показаний: %1").arg(restored_));
    if (!warnings_.isEmpty())
        UserDialogs().Warning(QStringLiteral("ЛМ-3 HART"), warnings_.join(QLatin1Char('\n')));
}

session::TSession TSessionKeeper::Capture() const {
    session::TSession s;
    s.Maximized = window_.isMaximized();
    s.Geometry = window_.GeometryToSave();
    // An empty list has the index -1, which is saved as 0.
    s.Device = std::max(window_.cbNum->currentIndex(), 0);
    s.Page = std::max(window_.pcMode->currentIndex(), 0);
    s.View = std::max(window_.tsView->currentIndex(), 0);
    s.Devices = window_.Station().PollState();
    return s;
}

void TSessionKeeper::Save() {
    // This save covers whatever the pending one was waiting for.
    saveTimer_->stop();
    QString error;
    if (session::Save(sessionFile_, Capture(), &error)) {
        lastSaveError_.clear();
    } else if (error != lastSaveError_) {
        // The same error is logged once, not at every save; a success clears it, so a later
        // failure is logged again.
        lastSaveError_ = error;
        qWarning("%s", qUtf8Printable(error));
    }
}

bool TSessionKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                event->type() == QEvent::WindowStateChange))
        saveTimer_->start();
    return QObject::eventFilter(watched, event);
}
