// What a write is about to change, before it goes out, and what became of it afterwards: the
// "before/after" of a page's fields, the question that lists them, the report after the
// writes, and the record lines they leave.
#pragma once

#include "ChangeRecord.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

namespace changes {

// A field of a page as it is named there and the text it shows (an empty text: no value).
struct TPageField {
    QString Name;
    QString Text;
};

// One setting a write changes: its name, the value known before (empty: not read) and the new
// value.
struct TSettingChange {
    QString Name;
    QString Before;
    QString After;

    bool operator==(const TSettingChange&) const = default;
};

// Whether two texts of one field show the same value (numbers in the page's locale compare as
// numbers); the default compares the texts.
using TSameValue = std::function<bool(const QString& name, const QString& a, const QString& b)>;

// The fields of `after` that hold a value and differ from the field of the same name in
// `before` (a field missing there or empty counts as not read), in the order of `after`.
std::vector<TSettingChange> Diff(const std::vector<TPageField>& before,
                                 const std::vector<TPageField>& after, const TSameValue& same = {});

// The value before as the question and the record show it: "не прочитано" for none.
QString BeforeText(const QString& before);

// The question before the writes: the analyser, then one line per setting
// "<name>: <before> → <after>".
QString QuestionText(const QString& device, const std::vector<TSettingChange>& changes);

// A setting's write as it ended.
struct TWriteResult {
    TSettingChange Change;
    TOutcome Outcome = TOutcome::Answered;
    QString Reply; // the refusal's text
};

// Whether every write was answered without an error.
bool AllAnswered(const std::vector<TWriteResult>& results);
// The page's account of the writes: what was written, then what was not and why.
QString ReportText(const std::vector<TWriteResult>& results);

// The record lines of the writes to one analyser.
std::vector<TChangeRecord> Records(const std::vector<TWriteResult>& results, const QDateTime& time,
                                   const QString& user, int device, const QString& serial);

} // namespace changes
