// The status bar of the main window: the state of the line (port and last exchange), the step
// of a running request sequence with its "Прервать" button and Esc, and short notes. Nothing
// else writes there: the actions' status tips are not shown.
//
// Its texts come from TLinkWatch and TSequenceProgress (hartpanel/linkstate); this class only
// puts them into permanent widgets, so other widgets can be added beside them.
#pragma once

#include <QObject>
#include <QString>

class QAction;
class QLabel;
class QMainWindow;
class QPushButton;
class QTimer;
class TDataManager;
class TLinkWatch;
class TSequenceProgress;

class TLinkStatusBar : public QObject {
    Q_OBJECT
public:
    TLinkStatusBar(QMainWindow& window, TDataManager& engine, TSequenceProgress& progress);

    QLabel* lbProgress = nullptr;   // step of the running sequence, or a note
    QPushButton* btAbort = nullptr; // "Прервать", shown while a sequence runs
    QLabel* lbExchange = nullptr;   // "Прибор 3: ответ, 412 мс"
    QLabel* lbPort = nullptr;       // "COM1 → /dev/ttyUSB0: открыт"
    QLabel* lbReadings = nullptr;   // readings not kept safely (shown only then)
    QAction* actAbort = nullptr;    // Esc while a sequence runs

    TLinkWatch& Watch() const { return *watch_; }
    // Shows a note where the progress goes, for a few seconds (a running sequence's step
    // takes the place back).
    void ShowNote(const QString& text);
    // Readings are held in memory only (why: `reason`), or, with an empty reason, kept on the
    // disk again (a note says so once).
    void ShowReadingsAtRisk(const QString& reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowLink();
    void ShowProgress();

    TSequenceProgress& progress_;
    TLinkWatch* watch_ = nullptr;
    QTimer* noteTimer_ = nullptr;
    QString note_;
};
