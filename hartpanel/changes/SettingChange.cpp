/*
 * Works out what a page's write would change and words it for the operator and the record. Diff
 * gives the changes, QuestionText lists them before the write, and the results, each holding its
 * change with the outcome, then go to AllAnswered, ReportText and Records. Nothing here talks to
 * the analyser or touches a file.
 */
#include "SettingChange.h"

namespace changes {

std::vector<TSettingChange> Diff(const std::vector<TPageField>& before,
                                 const std::vector<TPageField>& after, const TSameValue& same) {
    std::vector<TSettingChange> out;
    for (const TPageField& field : after) {
        // An emptied field is no value to write, so clearing "2.5" gives no change.
        if (field.Text.isEmpty())
            continue;
        QString old;
        for (const TPageField& b : before)
            if (b.Name == field.Name)
                old = b.Text;
        // A value not read before always counts as changed, and `same` is not called with an empty
        // old text.
        const bool unchanged =
            !old.isEmpty() && (same ? same(field.Name, old, field.Text) : old == field.Text);
        if (!unchanged)
            out.push_back({field.Name, old, field.Text});
    }
    return out;
}

QString BeforeText(const QString& before) {
    return before.isEmpty() ? NotReadText() : before;
}

QString QuestionText(const QString& device, const std::vector<TSettingChange>& changes) {
    QString text = QStringLiteral("Записать в прибор %1:").arg(device);
    // The three-argument arg() fills all places in one pass, so a "%1" inside a name or value is
    // not taken for a place to fill.
    for (const TSettingChange& c : changes)
        text += QStringLiteral("\n%1: %2 → %3").arg(c.Name, BeforeText(c.Before), c.After);
    return text;
}

// True for an empty list as well: no write, no failure.
bool AllAnswered(const std::vector<TWriteResult>& results) {
    for (const TWriteResult& r : results)
        if (r.Outcome != TOutcome::Answered)
            return false;
    return true;
}

// With Damping = 2.5 answered and Range = 14 refused with the reply "busy", the text is "Записано:
// Damping = 2.5." and, on a second line, "Не записано: Range = 14: отказ прибора (busy)."
QString ReportText(const std::vector<TWriteResult>& results) {
    QStringList written;
    QStringList failed;
    for (const TWriteResult& r : results) {
        const QString what = QStringLiteral("%1 = %2").arg(r.Change.Name, r.Change.After);
        if (r.Outcome == TOutcome::Answered)
            written << what;
        else if (r.Outcome == TOutcome::Refused)
            failed << QStringLiteral("%1: отказ прибора%2")
                          .arg(what, r.Reply.isEmpty() ? QString()
                                                       : QStringLiteral(" (%1)").arg(r.Reply));
        else
            failed << QStringLiteral("%1: прибор не ответил").arg(what);
    }
    QString text;
    if (!written.isEmpty())
        text = QStringLiteral("Записано: %1.").arg(written.join(QStringLiteral("; ")));
    else
        text = QStringLiteral("Ничего не записано.");
    if (!failed.isEmpty())
        text += QStringLiteral("\nНе записано: %1.").arg(failed.join(QStringLiteral("; ")));
    return text;
}

std::vector<TChangeRecord> Records(const std::vector<TWriteResult>& results, const QDateTime& time,
                                   const QString& user, int device, const QString& serial) {
    std::vector<TChangeRecord> out;
    // Before is passed as it is, so a value not read stays empty here and does not become
    // NotReadText. All lines share one time, in the order of the results.
    for (const TWriteResult& r : results)
        out.push_back({time, user, device, serial, r.Change.Name, r.Change.Before, r.Change.After,
                       r.Outcome, r.Reply});
    return out;
}

} // namespace changes
