// Message boxes, the one-line input box and the save dialogs of hartpanel's windows.
// Every window asks through UserDialogs(), so tests install a scripted double and never meet a
// modal box.
#pragma once

#include <QString>

class QWidget;

class IUserDialogs {
public:
    virtual ~IUserDialogs() = default;
    virtual void Information(const QString& title, const QString& text) = 0;
    virtual void Warning(const QString& title, const QString& text) = 0;
    virtual void Error(const QString& title, const QString& text) = 0;
    // True when the operator answers yes; the default answer is no.
    virtual bool Question(const QString& title, const QString& text) = 0;
    // *ok is false when the operator cancels; the result is then the initial text.
    virtual QString InputText(const QString& title, const QString& label, const QString& text,
                              bool* ok) = 0;
    // filter in Qt's form, e.g. "CSV-файл (*.csv)"; an empty result means cancelled.
    virtual QString SaveFileName(const QString& title, const QString& filter,
                                 const QString& defaultName) = 0;
    virtual QString OpenFileName(const QString& title, const QString& filter) = 0;
    // Asks before writing into an analyser: true for "Записать"; the default is "Отмена".
    virtual bool ConfirmWrite(const QString& title, const QString& text) = 0;
};

// The Qt boxes, owned by the active window (or none).
class TQtUserDialogs : public IUserDialogs {
public:
    void Information(const QString& title, const QString& text) override;
    void Warning(const QString& title, const QString& text) override;
    void Error(const QString& title, const QString& text) override;
    bool Question(const QString& title, const QString& text) override;
    QString InputText(const QString& title, const QString& label, const QString& text,
                      bool* ok) override;
    QString SaveFileName(const QString& title, const QString& filter,
                         const QString& defaultName) override;
    QString OpenFileName(const QString& title, const QString& filter) override;
    bool ConfirmWrite(const QString& title, const QString& text) override;
};

// The process-wide dialogs; the Qt ones unless a test installed others. Not owned.
IUserDialogs& UserDialogs();
// nullptr restores the Qt dialogs.
void SetUserDialogs(IUserDialogs* dialogs);
