/*
 * Turns a change record into one line of nine CSV fields and back. Line and ParseLine rely on the
 * same time format, field order and outcome texts, so a change to one has to be made in the other
 * and in Header's columns, and lines kept in the old form would then no longer parse.
 */
#include "ChangeRecord.h"

#include "CsvText.h"

#include <pwd.h>
#include <unistd.h>

namespace changes {

namespace {

const QString kTimeFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");
constexpr int kFields = 9;

struct TOutcomeName {
    TOutcome Outcome;
    const char* Text;
};

// Searched both ways and matched exactly on reading, so each outcome needs a text of its own.
const TOutcomeName kOutcomes[] = {
    {TOutcome::Answered, "ответил"},
    {TOutcome::Refused, "отказ"},
    {TOutcome::NoAnswer, "нет ответа"},
    {TOutcome::OtherMaster, "изменено другим мастером"},
};

} // namespace

QString Header() {
    return QStringLiteral("Время;Пользователь;Прибор;Заводской номер;Параметр;Было;Записано;"
                          "Итог;Ответ прибора");
}

QString OutcomeText(TOutcome outcome) {
    for (const TOutcomeName& o : kOutcomes)
        if (o.Outcome == outcome)
            return QString::fromUtf8(o.Text);
    return {};
}

std::optional<TOutcome> OutcomeOfText(const QString& text) {
    for (const TOutcomeName& o : kOutcomes)
        if (text == QString::fromUtf8(o.Text))
            return o.Outcome;
    return std::nullopt;
}

QString NotReadText() {
    return QStringLiteral("не прочитано");
}

QString Line(const TChangeRecord& r) {
    // The format stops at seconds: a Time with milliseconds comes back from ParseLine without them
    // and no longer equals the original.
    return csvtext::Join({r.Time.toString(kTimeFormat), r.User, QString::number(r.Device), r.Serial,
                          r.Setting, r.Before, r.Sent, OutcomeText(r.Outcome), r.Reply});
}

std::optional<TChangeRecord> ParseLine(const QString& line) {
    const std::optional<QStringList> fields = csvtext::Split(line);
    // The header has nine fields too and passes this count; it is turned away below because
    // "Время" is no time.
    if (!fields || fields->size() != kFields)
        return std::nullopt;
    const QStringList& f = *fields;
    TChangeRecord r;
    r.Time = QDateTime::fromString(f[0], kTimeFormat);
    bool numberOk = false;
    r.Device = f[2].toInt(&numberOk);
    const std::optional<TOutcome> outcome = OutcomeOfText(f[7]);
    if (!r.Time.isValid() || !numberOk || !outcome)
        return std::nullopt;
    r.User = f[1];
    r.Serial = f[3];
    r.Setting = f[4];
    r.Before = f[5];
    r.Sent = f[6];
    r.Outcome = *outcome;
    r.Reply = f[8];
    return r;
}

} // namespace changes
