/*
 * Fills the main window's status bar with permanent widgets and keeps them current. A change in
 * the link watch rewrites the port and exchange fields, and a change in the sequence rewrites the
 * progress line together with the abort button and Esc. Notes share the progress label: a running
 * sequence's text wins, and a note that its timer has not yet cleared shows again when the
 * sequence ends. The constructor calls both update methods last, so the fields have their texts
 * before the first signal.
 */
#include "LinkStatusBar.h"

#include "LinkWatch.h"
#include "SequenceProgress.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPalette>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

namespace {

constexpr int kNoteMs = 6000;

QLabel* Field(QStatusBar* bar, const char* name) {
    auto* label = new QLabel(bar);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    // Sunken fields keep the port and the exchange apart at a glance.
    label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    label->setContentsMargins(4, 0, 4, 0);
    return label;
}

} // namespace

TLinkStatusBar::TLinkStatusBar(QMainWindow& window, TDataManager& engine,
                               TSequenceProgress& progress)
    : QObject(&window), progress_(progress), watch_(new TLinkWatch(engine, this)) {
    QStatusBar* bar = window.statusBar();
    lbProgress = Field(bar, "lbProgress");
    lbProgress->setFrameStyle(QFrame::NoFrame);
    btAbort = new QPushButton(QStringLiteral("Прервать"), bar);
    btAbort->setObjectName(QStringLiteral("btAbort"));
    // A click must not take the keyboard focus from the field the operator is working in.
    btAbort->setFocusPolicy(Qt::NoFocus);
    btAbort->hide();
    lbExchange = Field(bar, "lbExchange");
    lbPort = Field(bar, "lbPort");
    lbReadings = Field(bar, "lbReadings");
    {
        QPalette palette = lbReadings->palette();
        palette.setColor(QPalette::WindowText, Qt::red);
        lbReadings->setPalette(palette);
    }
    lbReadings->hide();
    bar->addPermanentWidget(lbReadings);
    bar->addPermanentWidget(lbProgress, 1);
    bar->addPermanentWidget(btAbort);
    bar->addPermanentWidget(lbExchange);
    bar->addPermanentWidget(lbPort);

    actAbort = new QAction(QStringLiteral("Прервать"), &window);
    actAbort->setObjectName(QStringLiteral("actAbort"));
    actAbort->setShortcut(Qt::Key_Escape);
    actAbort->setShortcutContext(Qt::WindowShortcut);
    actAbort->setEnabled(false); // Esc belongs to the pages while nothing runs
    window.addAction(actAbort);
    connect(actAbort, &QAction::triggered, &progress_, &TSequenceProgress::Cancel);
    connect(btAbort, &QPushButton::clicked, &progress_, &TSequenceProgress::Cancel);

    noteTimer_ = new QTimer(this);
    noteTimer_->setSingleShot(true);
    connect(noteTimer_, &QTimer::timeout, this, [this] {
        note_.clear();
        ShowProgress();
    });

    connect(watch_, &TLinkWatch::Changed, this, [this] { ShowLink(); });
    connect(&progress_, &TSequenceProgress::Changed, this, [this] { ShowProgress(); });
    // The actions' hints are tool tips; the status bar shows only the line.
    window.installEventFilter(this);
    ShowLink();
    ShowProgress();
}

void TLinkStatusBar::ShowNote(const QString& text) {
    note_ = text;
    // Starting a timer that already runs restarts it, so a second note gets its full 6000 ms
    // instead of the rest of the first one's.
    noteTimer_->start(kNoteMs);
    ShowProgress();
}

void TLinkStatusBar::ShowReadingsAtRisk(const QString& reason) {
    if (reason.isEmpty()) {
        // isHidden() is true just for an explicit hide(), while isVisible() would also be false in
        // a window not yet shown. The warning is hidden right after this test, so a repeated empty
        // reason adds no second note.
        if (!lbReadings->isHidden())
            ShowNote(QStringLiteral("Показания снова сохраняются надёжно"));
        lbReadings->hide();
        lbReadings->clear();
        lbReadings->setToolTip(QString());
        return;
    }
    lbReadings->setText(QStringLiteral("Показания не сохраняются надёжно"));
    lbReadings->setToolTip(reason);
    lbReadings->show();
}

bool TLinkStatusBar::eventFilter(QObject* watched, QEvent* event) {
    // Returning true ends the event here, before the window's own handler would put the action's
    // status tip over the bar.
    if (event->type() == QEvent::StatusTip)
        return true;
    return QObject::eventFilter(watched, event);
}

void TLinkStatusBar::ShowLink() {
    lbPort->setText(watch_->PortText());
    lbPort->setToolTip(watch_->PortFailure());
    lbExchange->setText(watch_->ExchangeText());
}

void TLinkStatusBar::ShowProgress() {
    const bool running = progress_.Running();
    lbProgress->setText(running ? progress_.Text() : note_);
    btAbort->setVisible(running);
    actAbort->setEnabled(running);
}
