// The main window's status bar (the state of the line, the progress of a page sequence with
// its cancel) and the note of F2 when no period is set.
#include "MainForm.h"

#include "AppObjects.h"
#include "LinkStatusBar.h"
#include "ModePages.h"
#include "TaskList.h"

#include <QAction>
#include <QLineEdit>

void TfmMain::BuildStatusBar() {
    if (!app_.DataManager || !Pages)
        return;
    linkBar_ = new TLinkStatusBar(*this, *app_.DataManager, Pages->Progress);
    // F2 while actStart is not offered for want of a period: the reason instead of nothing.
    actStartNoPeriod = new QAction(this);
    actStartNoPeriod->setObjectName(QStringLiteral("actStartNoPeriod"));
    actStartNoPeriod->setShortcut(Qt::Key_F2);
    actStartNoPeriod->setShortcutContext(Qt::WindowShortcut);
    actStartNoPeriod->setEnabled(false);
    addAction(actStartNoPeriod);
    connect(actStartNoPeriod, &QAction::triggered, this, [this] { ExplainNoPeriod(); });
}

void TfmMain::ExplainNoPeriod() {
    if (linkBar_)
        linkBar_->ShowNote(QStringLiteral("Задайте период обновления"));
    edPeriod->setFocus();
    edPeriod->selectAll();
}

void TfmMain::UpdateStartNoPeriod(const TTask* task) {
    if (actStartNoPeriod)
        actStartNoPeriod->setEnabled(task && !task->Enabled() && task->Interval() <= 0);
}
