/*
 * Edits one entry of the address book: the operator picks a device number, types or scans a serial
 * number, and "Применить" stores the entry and asks the analyser to identify itself. Picking a
 * number loads its entry into the fields; applying goes through a duplicate check, a confirmation,
 * the change in memory, saving the book and the check request, then the change record. The flag
 * applying_ ties the parts together: it blocks a second apply and a scan, and turns closing the
 * dialog into a cancel of the running check. The progress object a check runs on must be the one
 * reject() cancels, so both go through progress_.
 */
#include "SetAddrForm.h"

#include "AddressManager.h"
#include "AddressRules.h"
#include "ChangeLog.h"
#include "CommandSet.h"
#include "DataCore.h"
#include "DeviceRegistry.h"
#include "Errors.h"
#include "Labelling.h"
#include "LoginName.h"
#include "ScanDialog.h"
#include "SequenceProgress.h"
#include "SettingChange.h"
#include "UserDialogs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace {

const QString kCaption = QStringLiteral("Установка адреса");
// The entry's fields as the question and the change record name them.
const QString kSerialName = QStringLiteral("Адрес: серийный номер");
const QString kKindName = QStringLiteral("Адрес: тип прибора");
const QString kCommentName = QStringLiteral("Адрес: комментарий");
// Shown when the check ran to its end without an answer; a check the operator cancelled gives no
// such message.
const QString kNoAnswer = QStringLiteral("Прибор не ответил вовремя. Возможно вы ввели неверный "
                                         "серийный номер или прибор отключен");

// Busy cursor and a disabled "Применить" for the duration of one apply, also when a step
// throws.
class TApplyBracket {
public:
    // The flag is set before actApplyUpdate(), which reads it to disable the action and "Найти…".
    TApplyBracket(bool& applying, TfmSetAddr& form) : applying_(applying), form_(form) {
        applying_ = true;
        form_.actApplyUpdate();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Runs on each way out of actApplyExecute(), early returns included. The flag is cleared
    // before actApplyUpdate(), otherwise the action would stay disabled. Override cursors form a
    // stack in Qt, so this restore pairs with the one set in the constructor. Hiding btCancel does
    // nothing when the apply ended before the check showed it.
    ~TApplyBracket() {
        QApplication::restoreOverrideCursor();
        applying_ = false;
        form_.actApplyUpdate();
        form_.btCancel->hide();
    }
    // A copy would run the destructor twice, taking one cursor too many off the stack and clearing
    // the flag early.
    TApplyBracket(const TApplyBracket&) = delete;
    TApplyBracket& operator=(const TApplyBracket&) = delete;

private:
    // A reference to the dialog's own applying_, so the change is seen by its other methods at
    // once.
    bool& applying_;
    TfmSetAddr& form_;
};

} // namespace

TfmSetAddr::TfmSetAddr(TAddressManager& addresses, TDataManager& dataManager, QString addressFile,
                       QWidget* parent)
    : QDialog(parent), addresses_(addresses), dataManager_(dataManager),
      addressFile_(std::move(addressFile)), progress_(new TSequenceProgress(this)) {
    // The dialog's own progress object is tied to the data manager here; SetProgress() later swaps
    // the pointer and does not do this for the new object.
    progress_->SetEngine(&dataManager_);
    setObjectName(QStringLiteral("fmSetAddr"));
    setWindowTitle(kCaption);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(742, 278);

    auto* layout = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;

    // Each field is named after its label, which is its buddy.
    const auto row = [](QGridLayout* grid, int r, const QString& caption, QWidget* field) {
        // The grid was created on a group box, so parentWidget() is that box and the label becomes
        // its child. Captions go to column 0 and fields to column 1, which leaves column 2 free
        // for "Найти…" beside the serial number.
        auto* label = new QLabel(caption, grid->parentWidget());
        grid->addWidget(label, r, 0);
        grid->addWidget(field, r, 1);
        a11y::NameField(field, caption, QString(), {label});
    };

    auto* gbAddr = new QGroupBox(QStringLiteral("Адрес"), this);
    auto* g = new QGridLayout(gbAddr);
    cbNum = new QComboBox(gbAddr);
    cbNum->setObjectName(QStringLiteral("cbNum"));
    // Items are added in order from 0, so an item's index is the device number itself; the other
    // methods use currentIndex() as the number without parsing the text.
    for (int i = 0; i <= 15; ++i)
        cbNum->addItem(QString::number(i));
    cbNum->setCurrentIndex(0);
    row(g, 0, QStringLiteral("Номер прибора"), cbNum);
    edSN = new QLineEdit(gbAddr);
    edSN->setObjectName(QStringLiteral("edSN"));
    // Key presses for the serial number pass through eventFilter() first.
    edSN->installEventFilter(this);
    row(g, 1, QStringLiteral("Серийный номер"), edSN);
    btFind = new QPushButton(QStringLiteral("Найти…"), gbAddr);
    btFind->setObjectName(QStringLiteral("btFind"));
    // Buttons in a QDialog are auto-default unless told otherwise, and a focused one would take
    // Enter. Turning it off here and on the help and cancel buttons leaves Enter to "Применить".
    btFind->setAutoDefault(false);
    btFind->setToolTip(QStringLiteral("Найти анализаторы на линии и выбрать из списка"));
    g->addWidget(btFind, 1, 2);
    edID = new QLineEdit(gbAddr);
    edID->setObjectName(QStringLiteral("edID"));
    edID->setReadOnly(true);
    // Base is the palette role a line edit paints its background with; the button colour makes the
    // read-only field look like part of the dialog.
    QPalette grey = edID->palette();
    grey.setColor(QPalette::Base, palette().color(QPalette::Button));
    edID->setPalette(grey);
    row(g, 2, QStringLiteral("Идентификатор"), edID);
    groups->addWidget(gbAddr);

    auto* gbDesc = new QGroupBox(QStringLiteral("Описание"), this);
    g = new QGridLayout(gbDesc);
    cbType = new QComboBox(gbDesc);
    cbType->setObjectName(QStringLiteral("cbType"));
    // These texts are looked up with findText() by the kind's name, in cbNumChange() and
    // ScanPicked(), so they must match those names exactly. BitBtn2Click() also relies on ЛМ-310
    // being item 0.
    cbType->addItems({QStringLiteral("ЛМ-310"), QStringLiteral("ЛМ-320")});
    cbType->setCurrentIndex(0);
    row(g, 0, QStringLiteral("Тип прибора"), cbType);
    edComment = new QLineEdit(gbDesc);
    edComment->setObjectName(QStringLiteral("edComment"));
    row(g, 1, QStringLiteral("Комментарий"), edComment);
    groups->addWidget(gbDesc);
    layout->addLayout(groups);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    actApply = new QAction(QStringLiteral("Применить"), this);
    actApply->setObjectName(QStringLiteral("actApply"));
    btOK = new QPushButton(actApply->text(), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogHelpButton),
                              QStringLiteral("Справка"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(false);
    btCancel = new QPushButton(QStringLiteral("Прервать"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);
    // Hidden until the check request starts, and hidden again by the bracket's destructor.
    btCancel->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btCancel);
    buttons->addWidget(btOK);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    // The "Адрес" group top to bottom, then "Описание", then the buttons.
    a11y::SetReadingOrder({cbNum, edSN, btFind, edID, cbType, edComment, btOK, BitBtn2});

    // The button goes through the action: a click triggers it, and the next connections run the
    // apply and copy the action's enabled state back to the button.
    connect(btOK, &QPushButton::clicked, actApply, &QAction::trigger);
    connect(actApply, &QAction::triggered, this, [this] { actApplyExecute(); });
    connect(actApply, &QAction::changed, this, [this] { btOK->setEnabled(actApply->isEnabled()); });
    connect(edSN, &QLineEdit::textChanged, this, [this] { actApplyUpdate(); });
    connect(cbNum, &QComboBox::currentIndexChanged, this, [this] { cbNumChange(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(btFind, &QPushButton::clicked, this, [this] { btFindClick(); });

    // Item 0 was selected before the signals were connected, so its entry has to be loaded by
    // hand. The update after it is needed too: with an empty entry the serial field does not
    // change, sends no textChanged, and would leave "Применить" enabled.
    cbNumChange();
    actApplyUpdate();
}

bool TfmSetAddr::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edSN && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Only typed characters are filtered; editing and navigation keys carry no text or a
        // control character other than backspace.
        if (key->key() == Qt::Key_Backspace)
            return false;
        // Returning true swallows the key. The filter sees single typed characters; pasted text or
        // text set by code does not come this way, and SerialNumberUsable() decides whether that
        // can be applied. A shortcut such as Ctrl+V carries a control character, which is not
        // printable, and goes through.
        if (text.size() == 1 && text[0].isPrint() && !addrrules::SerialKeyAllowed(text[0]))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Loads the chosen number's entry, dropping whatever was typed but not applied. A number without
// an entry gives empty fields and the first kind.
void TfmSetAddr::cbNumChange() {
    const TAddressItem* item = addresses_.FindItem(cbNum->currentIndex());
    if (!item) {
        edSN->clear();
        edComment->clear();
        edID->clear();
        cbType->setCurrentIndex(0);
        return;
    }
    edSN->setText(item->SerialNumber);
    edComment->setText(item->Comment);
    // An entry without a device class, or with a kind the list does not hold, leaves the list at
    // -1; actApplyExecute() then returns until the operator picks a kind.
    cbType->setCurrentIndex(item->DeviceClass ? cbType->findText(item->DeviceClass->GetName())
                                              : -1);
    // A serial number that gives no long address leaves the identifier blank. The field is filled
    // here and after an apply, so it does not follow the serial number while it is typed.
    hart::LongAddress address{};
    edID->setText(TAddressManager::TryLongAddress(item->SerialNumber, address)
                      ? addrrules::LongAddressText(address)
                      : QString());
}

void TfmSetAddr::actApplyUpdate() {
    actApply->setEnabled(!applying_ && addrrules::SerialNumberUsable(edSN->text()));
    btFind->setEnabled(!applying_);
}

void TfmSetAddr::actApplyExecute() {
    // The method is public and can be called without the action, so the action's conditions are
    // tested again.
    if (applying_ || !addrrules::SerialNumberUsable(edSN->text()))
        return;
    // Declared outside the try block, so it is still in force while the catch blocks below show
    // their messages.
    TApplyBracket bracket(applying_, *this);
    const int number = cbNum->currentIndex();
    const QString serial = edSN->text();
    if (number < 0 || cbType->currentIndex() < 0)
        return;
    try {
        // The number being edited is passed along with the serial number, and a hit ends the apply
        // before anything is asked or stored.
        if (addrrules::DuplicateSerial(addresses_, serial, number)) {
            UserDialogs().Error(
                kCaption,
                QStringLiteral("Серийный номер %1 уже назначен другому прибору").arg(serial));
            return;
        }
        // The entry's fields before and after, asked first when any changes.
        const TAddressItem* old = addresses_.FindItem(number);
        // Both lists use the same three names in the same order. A comment that is being erased is
        // shown as "(пусто)": with "Цех 2" before and an empty field now, the question reads
        // "(пусто)" as the new value, while SetItem() below still stores the empty text.
        const std::vector<changes::TSettingChange> assigned = changes::Diff(
            {{kSerialName, old ? old->SerialNumber : QString()},
             {kKindName, old ? old->KindName : QString()},
             {kCommentName, old ? old->Comment : QString()}},
            {{kSerialName, serial},
             {kKindName, cbType->currentText()},
             {kCommentName, edComment->text().isEmpty() && old && !old->Comment.isEmpty()
                                ? QStringLiteral("(пусто)")
                                : edComment->text()}});
        // With nothing changed there is no question, but the entry is still saved and the analyser
        // checked, so "Применить" doubles as a connection test. A refusal leaves the book as it
        // was.
        if (!assigned.empty() &&
            !UserDialogs().ConfirmWrite(kCaption,
                                        changes::QuestionText(QString::number(number), assigned)))
            return;
        // One result per changed field, starting as NoAnswer; the save or the check below sets the
        // outcome for all of them together.
        std::vector<changes::TWriteResult> results;
        for (const changes::TSettingChange& change : assigned)
            results.push_back({change, changes::TOutcome::NoAnswer, QString()});

        const TAddressItem& item =
            addresses_.SetItem(number, cbType->currentText(), serial, edComment->text());
        edID->setText(addrrules::LongAddressText(TAddressManager::GetLongAddress(item)));
        try {
            addresses_.SaveToFile(addressFile_);
        } catch (const EHartError& e) {
            // A book file that cannot be written: the entry stays changed in memory, the check
            // and the main window's refresh do not run.
            for (changes::TWriteResult& r : results) {
                r.Outcome = changes::TOutcome::Refused;
                r.Reply = e.Message();
            }
            // The record is written before rethrowing, because the outer catch only shows the
            // message.
            RecordAssignment(number, serial, results);
            throw;
        }

        const lmcmd::TRequest check = lmcmd::ReadIdentity();
        // The run belongs to progress_, so a press of "Прервать" reaches it through reject().
        TSequenceProgress::TRun run(*progress_, 1);
        run.StartRequest(1);
        btCancel->show();
        const bool answered = dataManager_.Request(check.Command, number, check.Data.data(),
                                                   static_cast<int>(check.Data.size()),
                                                   check.Attempts, run.Control());
        // A cancelled check keeps the NoAnswer outcome, and the reply text tells it apart from an
        // analyser that stayed silent.
        for (changes::TWriteResult& r : results) {
            r.Outcome = answered ? changes::TOutcome::Answered : changes::TOutcome::NoAnswer;
            if (!answered && run.Cancelled())
                r.Reply = QStringLiteral("проверка прервана");
        }
        RecordAssignment(number, serial, results);
        // A check the operator ended says nothing about the analyser.
        if (!answered && !run.Cancelled())
            UserDialogs().Information(kCaption, kNoAnswer);
        // Reached whether or not the analyser answered, since the entry is stored by then.
        if (OnApplied)
            OnApplied();
    } catch (const EHartError& e) {
        UserDialogs().Error(kCaption, e.Message());
    } catch (const std::exception& e) {
        UserDialogs().Error(kCaption, QString::fromLocal8Bit(e.what()));
    }
}

void TfmSetAddr::RecordAssignment(int number, const QString& serial,
                                  const std::vector<changes::TWriteResult>& results) {
    // An apply that changed no field leaves no trace in the record.
    if (results.empty())
        return;
    QString error;
    // The record goes into the folder of the address book. A failure is only reported; the stored
    // entry stays.
    if (!changes::Append(QFileInfo(addressFile_).absolutePath(), number,
                         changes::Records(results, QDateTime::currentDateTime(),
                                          appfiles::LoginName(), number, serial),
                         &error))
        UserDialogs().Error(kCaption, error);
}

void TfmSetAddr::reject() {
    if (applying_) {
        // Asks the running check to stop and keeps the dialog open; a second press, once the apply
        // has ended, closes it.
        progress_->Cancel();
        return;
    }
    QDialog::reject();
}

void TfmSetAddr::BitBtn2Click() {
    if (OnHelp)
        OnHelp(cbType->currentIndex() == 0 ? 1 : 2);
}

void TfmSetAddr::btFindClick() {
    if (applying_)
        return;
    // Created at the first use and kept, so the Picked signal is connected once. As a child of
    // this dialog it is destroyed with it.
    if (!scan_) {
        scan_ = new TfmScan(dataManager_, addresses_, this);
        connect(scan_, &TfmScan::Picked, this, &TfmSetAddr::ScanPicked);
    }
    scan_->StartScan();
}

void TfmSetAddr::ScanPicked(const QString& serial, const QString& kindName) {
    // Setting the text sends textChanged, which updates "Применить". The device number and the
    // comment stay as they are, and nothing is stored until the operator applies.
    edSN->setText(serial);
    // An empty or unlisted kind leaves the operator's choice in place.
    const int kind = kindName.isEmpty() ? -1 : cbType->findText(kindName);
    if (kind >= 0)
        cbType->setCurrentIndex(kind);
}
