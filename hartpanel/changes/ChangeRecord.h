// One line of the change record ("Журнал изменений"): who changed which setting of which
// analyser, from what to what, and how the analyser took it. The lines are CSV fields joined
// with ";" (quoted as the archive quotes), kept in Windows-1251 by the writer.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace changes {

// How a write ended, or what else the line tells.
enum class TOutcome {
    Answered,    // the analyser answered the write without an error
    Refused,     // it answered with an error: Reply holds the error's text
    NoAnswer,    // no answer after every attempt
    OtherMaster, // the analyser reported its configuration changed by another master
};

struct TChangeRecord {
    QDateTime Time;  // local time
    QString User;    // the operator's login name
    int Device = -1; // device number of the address book
    QString Serial;  // the analyser's serial number as the address book holds it
    QString Setting; // the setting's name on the page
    QString Before;  // the value known before; empty when it had not been read
    QString Sent;    // the value written
    TOutcome Outcome = TOutcome::Answered;
    QString Reply; // the refusal's text

    bool operator==(const TChangeRecord&) const = default;
};

// The file's first line, naming the columns.
QString Header();
// "ответил", "отказ", "нет ответа", "изменено другим мастером".
QString OutcomeText(TOutcome outcome);
std::optional<TOutcome> OutcomeOfText(const QString& text);
// The text that stands for a value not read before the write.
QString NotReadText();

// The record as one line (without its end); the time to the second.
QString Line(const TChangeRecord& record);
// The record of a line, or null when the line is not one (the header included).
std::optional<TChangeRecord> ParseLine(const QString& line);

} // namespace changes
