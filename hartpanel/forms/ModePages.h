// State of the "Контроль" and "Настройка" pages of the main window: the two page widgets,
// the address dialog, and the code that reads and writes the analyser from them.
//
// Each read or write runs inside an exchange bracket (busy cursor; the device list, the page
// control and the page's buttons disabled, restored also when a step fails) and sends its
// requests one after another through the data manager; answers reach the fields through the
// view manager, requests without answer are marked here.
#pragma once

#include "ChangeRecord.h"
#include "PageSequences.h"
#include "SavedConfig.h"
#include "SequenceProgress.h"
#include "SettingChange.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QComboBox;
class QLineEdit;
class TAddressManager;
class TControlPage;
class TDataManager;
class TMeasStream;
class TProject;
class TSettingsPage;
class TStatusIcon;
class TViewManager;
class TfmMain;
class TfmSetAddr;
struct TAppObjects;

// What the pages work with; every pointer outlives the pages.
struct TModePagesLinks {
    TDataManager* DataManager = nullptr;
    const TAddressManager* Addresses = nullptr;
    TProject* Project = nullptr;
    TViewManager* ViewManager = nullptr;
    // The main window's current device number (-1 for none).
    std::function<int()> CurrentDevice;
    // Disabled with the page's buttons while an exchange runs (the main window's cbNum and
    // pcMode); asked for when a sequence starts, may give null.
    std::function<QWidget*()> DeviceList;
    std::function<QWidget*()> PageControl;
    // Where the change record ("Журнал изменений") lives: the program's files folder.
    QString FilesFolder;
};

class TModePages {
public:
    // Builds the two pages into their hosts (the main window's tsControl and tsCalibrate).
    TModePages(TModePagesLinks links, QWidget* controlHost, QWidget* settingsHost);
    ~TModePages();
    TModePages(const TModePages&) = delete;
    TModePages& operator=(const TModePages&) = delete;

    TControlPage* Control = nullptr;
    TSettingsPage* Settings = nullptr;
    // Created by the main window after the pages, shown by "Установка адреса...".
    TfmSetAddr* SetAddr = nullptr;

    // Points the pages at the shared objects, attaches the view manager to the window and
    // creates the address dialog. Called once at start-up, after the view manager exists.
    void Connect(TAppObjects& app, TfmMain& form);
    void SetLinks(TModePagesLinks links) { links_ = std::move(links); }
    const TModePagesLinks& Links() const { return links_; }

    // "Обновить данные" of the control page.
    void RefreshControlPage();
    // "Опросить" and "Применить" of the settings page.
    void btSettingsRefreshClick();
    void btSettingsApplyClick();
    // Writes the values into the current device as "Применить" writes the page: the settings
    // that differ from the known ones are listed in a question first ("Записать" / "Отмена"),
    // every write goes into the change record with its outcome, and the page then says what
    // was written and what not (a box as well when not all went well). False when nothing was
    // sent (nothing to write, cancelled, busy).
    bool WriteSettings(const pages::TSettingsInput& values);
    // The configuration of the current device in a file (ModePagesConfig.cpp), each after a
    // full read of the analyser:
    // "Сохранить конфигурацию…": every known setting, its kind, serial number and the time;
    // "Сравнить с файлом…": a file against the analyser, setting by setting, differences
    // marked (returned as well);
    // "Восстановить конфигурацию…": the file's settings written as "Применить" writes them,
    // refused for a file of another kind, with a warning for another serial number.
    // False when nothing was done (cancelled, busy, no device, a fault already shown).
    bool SaveConfiguration();
    bool CompareConfiguration(std::vector<changes::TConfigDifference>* differences = nullptr);
    bool RestoreConfiguration();

    // The settings last read or written, from the device's stream, without handlers.
    void ShowStoredSettings();
    void ClearControlPage();
    void ClearSettingsPage();

    // Stores the status word in the icon, shows its picture and recomputes its hint.
    void SetCommandStatus(TStatusIcon* icon, uint16_t status);
    void UpdateStatusHint(TStatusIcon* icon);
    // The widgets of a field of the pages: its line edit and/or list, and its status icon.
    struct TFieldWidgets {
        QLineEdit* Edit = nullptr;
        QComboBox* Box = nullptr;
        TStatusIcon* Icon = nullptr;
    };
    TFieldWidgets WidgetsOf(pages::Icon field) const;
    TStatusIcon* IconOf(pages::Icon field) const { return WidgetsOf(field).Icon; }

    // Whether the current device's address-book entry is an ЛМ-320.
    bool CurrentIsLm320() const;
    // Sets the kind-dependent texts of both pages.
    void SetKind(bool lm320);
    // True while a page sequence runs.
    bool Busy() const { return busy_; }
    // Step and attempt of the running sequence (also the address dialog's check), and its
    // cancel ("Прервать", Esc).
    TSequenceProgress Progress;

private:
    class TIo;
    // How one request of a write ended.
    struct TStepOutcome {
        bool Sent = false;
        changes::TOutcome Outcome = changes::TOutcome::NoAnswer;
        QString Reply;
    };
    // Runs the steps for the current device inside the exchange bracket; the buttons are
    // the page's own. With `outcomes` (one per step) each request's end is noted there.
    void Run(const std::vector<pages::TStep>& steps, int device,
             const std::vector<QWidget*>& buttons, std::vector<TStepOutcome>* outcomes = nullptr);
    // "1 (ЛМ-310, 0A1B2C)".
    QString DeviceText(int device) const;
    // Reads the settings page and the control page's parameters of the current device; false
    // when a request went unanswered or the operator ended it.
    bool ReadWholeConfiguration();
    // Appends the writes' records to the device's change record; a failure in a box.
    void Record(int device, const std::vector<changes::TWriteResult>& results);
    void ReportError(const QString& message) const;
    void SetSelector(int32_t selector);
    const TMeasStream* CurrentStream() const;
    // The current device's known settings as the settings page shows them; all empty when
    // none is known.
    pages::TSettingsInput KnownSettings() const;

    TModePagesLinks links_;
    bool busy_ = false;
};
