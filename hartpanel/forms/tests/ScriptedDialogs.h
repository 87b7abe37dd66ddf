// A scripted IUserDialogs: records every box shown and answers from queues set by the test,
// so no test waits on a modal box. Installed for its lifetime.
#pragma once

#include "UserDialogs.h"

#include <QList>

#include <QString>
#include <QStringList>
#include <functional>

class TScriptedDialogs : public IUserDialogs {
public:
    struct TShown {
        QString Kind; // "information", "warning", "error", "question", "input", "save", "open"
        QString Title;
        QString Text;
    };

    TScriptedDialogs() { SetUserDialogs(this); }
    ~TScriptedDialogs() override { SetUserDialogs(nullptr); }

    QList<TShown> Shown;
    QList<bool> Answers;   // Question: taken from the front, false when empty
    QStringList Inputs;    // InputText: taken from the front; cancelled when empty
    QStringList SaveNames; // SaveFileName: taken from the front; cancelled when empty
    QStringList OpenNames; // OpenFileName: taken from the front; cancelled when empty
    // The questions before writes, apart from the other boxes, and their answers: taken from
    // the front; when none is left, WriteUnscripted ("Записать" unless a test says otherwise,
    // so that tests of what a write sends need not script its question).
    QList<TShown> Confirms;
    QList<bool> ConfirmAnswers;
    bool WriteUnscripted = true;
    // Run inside InputText and Question, as the real boxes run the event loop while open.
    std::function<void()> DuringInput;
    std::function<void()> DuringQuestion;
    // Runs inside Warning, as the real box runs the event loop while it is open.
    std::function<void()> DuringWarning;

    void Information(const QString& title, const QString& text) override {
        Shown.append({"information", title, text});
    }
    void Warning(const QString& title, const QString& text) override {
        Shown.append({"warning", title, text});
        if (DuringWarning)
            DuringWarning();
    }
    void Error(const QString& title, const QString& text) override {
        Shown.append({"error", title, text});
    }
    bool Question(const QString& title, const QString& text) override {
        Shown.append({"question", title, text});
        if (DuringQuestion)
            DuringQuestion();
        return Answers.isEmpty() ? false : Answers.takeFirst();
    }
    QString InputText(const QString& title, const QString& label, const QString& text,
                      bool* ok) override {
        Shown.append({"input", title, label});
        const QString initial = text; // a copy, as the real box keeps one
        if (DuringInput)
            DuringInput();
        const bool have = !Inputs.isEmpty();
        if (ok)
            *ok = have;
        return have ? Inputs.takeFirst() : initial;
    }
    QString SaveFileName(const QString& title, const QString& filter,
                         const QString& /*defaultName*/) override {
        Shown.append({"save", title, filter});
        return SaveNames.isEmpty() ? QString() : SaveNames.takeFirst();
    }

    QString OpenFileName(const QString& title, const QString& filter) override {
        Shown.append({"open", title, filter});
        return OpenNames.isEmpty() ? QString() : OpenNames.takeFirst();
    }
    bool ConfirmWrite(const QString& title, const QString& text) override {
        Confirms.append({"confirm", title, text});
        return ConfirmAnswers.isEmpty() ? WriteUnscripted : ConfirmAnswers.takeFirst();
    }

    int Count(const QString& kind) const {
        int n = 0;
        for (const auto& s : Shown)
            n += s.Kind == kind;
        return n;
    }
};
