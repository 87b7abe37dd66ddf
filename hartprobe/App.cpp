/*
 * Runs the console: it reads a line, finds the command for its first word, executes it and turns
 * exceptions into printed errors until the quit flag is set. Options, log state and console output
 * share one lock, so text printed from several threads does not mix and the log keeps the order of
 * the screen. That lock is not recursive: code holding it must not call Print, ReadOption or
 * WriteOption, and the output callbacks run with it held. Line input and the command table are
 * used without the lock.
 */
#include "App.h"

#include "Cp1251.h"
#include "ProbeError.h"

#include <QFile>

#include <cstdio>
#include <mutex>
#include <utility>

#include <unistd.h>

namespace {

const QString kSection = QStringLiteral("common");

// Flushed at once because a prompt has no line end and could otherwise stay in the buffer while
// the program waits for input.
void WriteStdout(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

TApplication::TApplication(const QString& optionsPath, TOutput output,
                           std::unique_ptr<TLineInput> input)
    : options_(optionsPath), output_(output ? std::move(output) : TOutput(WriteStdout)),
      input_(input ? std::move(input) : TLineInput::ForStandardInput()) {
    // Read in the body, not in the initialiser list: ReadOption takes lock_, which is declared
    // after logFile_ and so is constructed later. A log named in the options is appended to,
    // whereas SetLogFile empties it.
    logFile_ = ReadOption(QStringLiteral("LogFile"));
}

TApplication::~TApplication() = default;

// Keys match in any letter case. Any other key, LogFile included, defaults to an empty string,
// which for the log means none.
QString TApplication::DefaultOption(const QString& key) {
    if (key.compare(QLatin1String("PortNum"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("1");
    if (key.compare(QLatin1String("PreamblesCount"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("6");
    if (key.compare(QLatin1String("ShortFrame"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("False");
    return QString();
}

QString TApplication::ReadOption(const QString& key) const {
    std::shared_lock guard(lock_);
    return options_.Read(kSection, key).value_or(DefaultOption(key));
}

void TApplication::WriteOption(const QString& key, const QString& value) {
    std::unique_lock guard(lock_);
    options_.Write(kSection, key, value);
}

void TApplication::SetLogFile(const QString& fileName) {
    // Must be found out before the open below creates the file, since the rollback removes only a
    // file that was not there before.
    const bool existed = !fileName.isEmpty() && QFile::exists(fileName);
    if (!fileName.isEmpty()) {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EProbeError(
                hart::TErrorKind::File,
                QStringLiteral("Не удалось создать файл %1: %2").arg(fileName, file.errorString()));
    }
    QString previous;
    {
        // The lock is released before WriteOption, which takes it itself and would deadlock
        // otherwise. Resetting logFailed_ lets a failure on the new file be reported.
        std::unique_lock guard(lock_);
        previous = std::exchange(logFile_, fileName);
        logFailed_ = false;
    }
    try {
        WriteOption(QStringLiteral("LogFile"), fileName);
    } catch (...) {
        // A log the options file cannot name (its encoding lacks a letter of the name) is not
        // taken: logging goes on as before, and a file made just now is removed again.
        {
            std::unique_lock guard(lock_);
            logFile_ = previous;
        }
        if (!existed && !fileName.isEmpty())
            QFile::remove(fileName);
        throw;
    }
}

QString TApplication::LogFile() const {
    std::shared_lock guard(lock_);
    return logFile_;
}

// Holds the lock over both the console and the log write, so a line takes the same place in each.
void TApplication::Print(const QString& text, bool newLine, bool toLog) {
    std::unique_lock guard(lock_);
    if (progressShown_) {
        // A message from another thread during a step (the port failing to open) must not run
        // on after the progress text.
        WriteProgress("\r\033[K");
        progressShown_ = false;
    }
    output_(newLine ? (text + u'\n').toUtf8() : text.toUtf8());
    if (toLog && !logFile_.isEmpty())
        AppendToLog(text, newLine);
}

// The log holds Windows-1251 text with LF line ends; it is opened for each line, so it can be
// read or moved between lines.
void TApplication::AppendToLog(const QString& text, bool newLine) {
    // Needs lock_ held exclusively, as Print does, because it reads logFile_ and changes
    // logFailed_. A write of fewer bytes than asked counts as a failure.
    QFile file(logFile_);
    QByteArray bytes = cp1251::Encode(text);
    if (newLine)
        bytes.append('\n');
    if (file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size()) {
        logFailed_ = false;
        return;
    }
    // Said once per run of failures, on standard error so the console lines stay intact.
    if (!logFailed_)
        std::fprintf(stderr, "hartprobe: не удалось записать в лог-файл %s: %s\n",
                     logFile_.toUtf8().constData(), file.errorString().toUtf8().constData());
    logFailed_ = true;
}

void TApplication::WriteProgress(const QByteArray& bytes) {
    if (progressOutput_) {
        progressOutput_(bytes);
        return;
    }
    // Keeps the cursor control codes out of a redirected standard error. An output set for tests
    // is served before this check.
    if (!isatty(STDERR_FILENO))
        return;
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void TApplication::ShowProgress(const QString& text) {
    std::unique_lock guard(lock_);
    WriteProgress("\r\033[K" + text.toUtf8());
    progressShown_ = true;
}

void TApplication::ClearProgress() {
    std::unique_lock guard(lock_);
    if (!progressShown_)
        return;
    WriteProgress("\r\033[K");
    progressShown_ = false;
}

void TApplication::ShowError(const std::exception& e) {
    Print(QStringLiteral("Ошибка: ") + ErrorMessage(e), true, true);
}

QString TApplication::BannerLine1() {
    return QStringLiteral("Демонстрационно-тестовая программа для протокола HART. Версия 1.3. "
                          "(c) Разработчики проекта ЛМ-3 HART, 2026");
}

QString TApplication::BannerLine2() {
    return QStringLiteral("Введите символ '?' - для получения справки");
}

// Clears the quit flag, so it belongs before Run; called later, it would undo a Quit.
void TApplication::Start() {
    quit_ = false;
    Print(BannerLine1(), true, false);
    Print(BannerLine2(), true, false);
}

void TApplication::Run() {
    while (!quit_) {
        try {
            const auto [command, line] = ReadCommand();
            // The command pointer refers into commands_, so the table must not be replaced while a
            // command runs.
            command->Execute(line);
        } catch (const EAbort&) {
        } catch (const std::exception& e) {
            ShowError(e);
        }
    }
}

// Pre-typed text is taken out first and so is offered for one read only. The prompt is printed
// here when the input does not show it itself; in that case the end of input also prints a line
// end, so later output does not run on after the prompt.
QString TApplication::ReadLine(const QString& prompt) {
    const QString preTyped = std::exchange(preTyped_, QString());
    if (!input_->ShowsPrompt())
        Print(prompt, false, false);
    const std::optional<QString> line = input_->ReadLine(prompt, preTyped);
    if (!line) {
        // The end of input ends the program as "q" does.
        Quit();
        if (!input_->ShowsPrompt())
            Print(QString(), true, false);
        throw EAbort();
    }
    return *line;
}

// An empty line raises EAbort, which Run swallows, and the prompt returns. A line of spaces is not
// empty but yields no words, so it ends in the unknown command error.
std::pair<const TConsoleCommand*, QString> TApplication::ReadCommand() {
    const QString line = ReadLine(QStringLiteral(">"));
    if (line.isEmpty())
        throw EAbort();
    const std::vector<QString> words = SplitWords(line);
    if (!words.empty())
        for (const TConsoleCommand& command : commands_)
            if (words.front().compare(command.Word, Qt::CaseInsensitive) == 0)
                return {&command, line};
    throw EProbeError(hart::TErrorKind::Input, QStringLiteral("Команда не опознана"));
}

// The input s "a b" 3 gives three words: s, "a b" with its quotes, and 3. A quote may open in the
// middle of a word, and the other kind of quote inside it is ordinary text. Tabs do not separate
// words.
std::vector<QString> TApplication::SplitWords(const QString& line) {
    std::vector<QString> words;
    QString word;
    bool inWord = false;
    // A null character means that no quote is open; otherwise it holds the quote that will close
    // the stretch.
    QChar quote;
    for (const QChar c : line) {
        if (!quote.isNull()) {
            word += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u' ') {
            if (inWord)
                words.push_back(std::exchange(word, QString()));
            inWord = false;
            continue;
        }
        inWord = true;
        word += c;
        if (c == u'"' || c == u'\'')
            quote = c;
    }
    // Stores the last word, which no space has ended. An unclosed quote therefore runs to the end
    // of the line without an error.
    if (inWord)
        words.push_back(word);
    return words;
}
