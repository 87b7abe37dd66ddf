// The console application object: options file, command table, console and log output, the
// read-execute loop.
#pragma once

#include "IniFile.h"
#include "LineInput.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <utility>
#include <vector>

// A console command: one row of the table the loop looks the typed word up in.
struct TConsoleCommand {
    QString Word;      // the line's first word, letter case ignored
    QString Arguments; // shown by "?" after the word
    QString Help;      // shown by "?" after " - "
    // Receives the whole line as typed, command word included.
    std::function<void(const QString& line)> Execute;
};

class TApplication {
public:
    using TOutput = std::function<void(const QByteArray&)>;

    // `optionsPath` is the full name of "Options.ini". Output goes to standard output and
    // input comes from standard input unless others are given (tests).
    explicit TApplication(const QString& optionsPath, TOutput output = {},
                          std::unique_ptr<TLineInput> input = {});
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    QString ReadOption(const QString& key) const;
    void WriteOption(const QString& key, const QString& value);
    static QString DefaultOption(const QString& key);

    // Creates the file anew (emptying an existing one) and logs to it; an empty name stops
    // logging. Raises EProbeError when the file cannot be created; nothing changes then.
    void SetLogFile(const QString& fileName);
    QString LogFile() const;

    // Clears a progress line first, so that the text starts a line of its own.
    void Print(const QString& text, bool newLine, bool toLog);
    void ShowError(const std::exception& e);

    // A progress line that each step overwrites, on a terminal's standard error only (never
    // logged); it stays until the next step, ClearProgress or the next Print.
    void ShowProgress(const QString& text);
    void ClearProgress();
    // Where the progress goes instead of the terminal (tests).
    void SetProgressOutput(TOutput output) { progressOutput_ = std::move(output); }

    // The commands the loop knows, in the order "?" lists them.
    void SetCommands(std::vector<TConsoleCommand> commands) { commands_ = std::move(commands); }
    const std::vector<TConsoleCommand>& Commands() const { return commands_; }

    void Start();
    void Run();
    void Quit() { quit_ = true; }
    bool Quitting() const { return quit_; }

    // Prompts, reads a line and finds its command. Raises EAbort for an empty line or at the
    // end of input (which also sets the quit flag) and EProbeError for an unknown word.
    std::pair<const TConsoleCommand*, QString> ReadCommand();
    // Offers the text as already typed in the next line read.
    void PreType(const QString& text) { preTyped_ = text; }
    // Shows the prompt (never logged) and reads a line. At the end of input sets the quit
    // flag and raises EAbort.
    QString ReadLine(const QString& prompt);

    // Splits at spaces only; quotes (single or double) keep a stretch, quotes included, in
    // one word; runs of spaces make no empty words.
    static std::vector<QString> SplitWords(const QString& line);

    static QString BannerLine1();
    static QString BannerLine2();

private:
    void AppendToLog(const QString& text, bool newLine);
    // With lock_ held.
    void WriteProgress(const QByteArray& bytes);

    TIniFile options_;
    std::vector<TConsoleCommand> commands_;
    std::atomic<bool> quit_ = false;
    QString logFile_;
    mutable std::shared_mutex lock_;
    TOutput output_;
    TOutput progressOutput_;
    bool progressShown_ = false;
    std::unique_ptr<TLineInput> input_;
    QString preTyped_;
    bool logFailed_ = false;
};
