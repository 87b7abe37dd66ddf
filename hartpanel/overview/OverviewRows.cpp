/*
 * Turns a row's plain values into cell texts, and takes records and ages into the row. TakeRecord
 * comes first and UpdateAges after it, because the ages are worked out from the times and the
 * period the row holds at that moment. The text functions change nothing and get the locale and
 * today's date from the caller, so the same row gives the same text for the same arguments. A
 * column outside the known ones gives an empty text.
 */
#include "OverviewRows.h"

#include "Formatting.h"
#include "MeasItem.h"
#include "TimeText.h"

namespace overview {

QString ColumnCaption(int column) {
    switch (column) {
    case kColNumber:
        return QStringLiteral("№");
    case kColKind:
        return QStringLiteral("Прибор");
    case kColSerial:
        return QStringLiteral("Зав. №");
    case kColComment:
        return QStringLiteral("Комментарий");
    case kColPolling:
        return QStringLiteral("Опрос");
    case kColValue:
        return QStringLiteral("Значение");
    case kColUnit:
        return QStringLiteral("Ед.");
    case kColTemperature:
        return QStringLiteral("Т, °C");
    case kColTime:
        return QStringLiteral("Время");
    case kColState:
        return QStringLiteral("Состояние");
    case kColLink:
        return QStringLiteral("Связь");
    case kColAlarm:
        return QStringLiteral("Тревога");
    default:
        return QString();
    }
}

QString ReadingTimeText(const QDateTime& time, const QLocale& locale, const QDate& today) {
    // A device that was never read has an invalid time, which must give an empty cell.
    if (!time.isValid())
        return QString();
    const QString clock = LongTimeText(time.time());
    if (time.date() == today)
        return clock;
    return locale.toString(time.date(), QLocale::ShortFormat) + QLatin1Char(' ') + clock;
}

namespace {

// "вкл., 5 мин", "выкл., 5 мин", "выкл."; a period of seconds (tests, benches) in seconds.
QString PollText(const TOverviewRow& row, const QLocale& locale) {
    const QString state = row.Polling ? QStringLiteral("вкл.") : QStringLiteral("выкл.");
    // Without a period only the state is shown, which is also the case for a device with no task.
    if (row.PeriodMs <= 0)
        return state;
    // Whole minutes are shown as minutes, anything else as seconds: 300000 ms gives "5 мин", while
    // 90000 ms leaves a remainder of 30000 and gives "90 с".
    const QString period =
        row.PeriodMs % 60000 == 0
            ? QStringLiteral("%1 мин").arg(row.PeriodMs / 60000)
            : locale.toString(row.PeriodMs / 1000.0, 'g', 6) + QStringLiteral(" с");
    return state + QStringLiteral(", ") + period;
}

QString LinkText(const TOverviewRow& row) {
    switch (row.Link) {
    case erNone:
        return QString();
    case erAnswer:
        // A negative response time means that none was measured, so the answer is shown without a
        // number.
        return row.ResponseMs >= 0 ? QStringLiteral("ответ, %1 мс").arg(row.ResponseMs)
                                   : QStringLiteral("ответ");
    case erTimeout:
        return QStringLiteral("нет ответа");
    case erLinkError:
        return QStringLiteral("ошибка связи");
    }
    return QString();
}

} // namespace

QString CellText(const TOverviewRow& row, int column, const QLocale& locale, const QDate& today) {
    switch (column) {
    case kColNumber:
        return QString::number(row.Device);
    case kColKind:
        return row.Kind;
    case kColSerial:
        return row.Serial;
    case kColComment:
        return row.Comment;
    case kColPolling:
        return PollText(row, locale);
    case kColValue:
        // The value, unit, temperature and state cells stay empty until a first successful
        // reading; otherwise the row's default 0 would look like a measurement.
        return row.HasReading ? FormatValue(row.UnitKind, row.Value, locale) : QString();
    case kColUnit:
        return row.HasReading ? UnitText(row.UnitKind, row.Value) : QString();
    case kColTemperature:
        return row.HasReading ? FormatValue(4, row.Temperature, locale) : QString();
    case kColTime: {
        const QString time = ReadingTimeText(row.ReadingTime, locale, today);
        // An old reading stays visible with its age in brackets after the time, so the operator
        // can tell it from a current one.
        return IsOld(row.Age) ? time + QStringLiteral(" (") + AgeText(row.Age) + QLatin1Char(')')
                              : time;
    }
    case kColState:
        return row.HasReading ? row.StateText : QString();
    case kColLink:
        return LinkText(row);
    case kColAlarm:
        if (!row.HasAlarm)
            return QString();
        return row.AlarmAcknowledged ? row.AlarmText + QStringLiteral(" (квитирована)")
                                     : row.AlarmText;
    default:
        return QString();
    }
}

void TakeRecord(TOverviewRow& row, const TMeasItem& record) {
    row.RecordTime = record.Time;
    row.RecordMs = MsOf(record.Time);
    // A failed record moves only the record time. After a success at 10:00 and a failure at 10:05
    // the row still shows the value and time of 10:00, with the record time at 10:05.
    if (!IsSuccess(record.Status))
        return;
    row.HasReading = true;
    row.Value = record.Value;
    row.UnitKind = record.UnitKind;
    row.Temperature = record.Temperature;
    row.Status = record.Status;
    row.ReadingTime = record.Time;
    row.ReadingMs = row.RecordMs;
    row.StateText = record.StateText;
}

bool UpdateAges(TOverviewRow& row, qint64 lineLostMs, qint64 nowMs) {
    // Both ages are computed and stored whatever the first one gives, because a failed poll can
    // leave an old reading beside a current record. They are compared with the row before being
    // written to it, or no change would ever be seen.
    const TAge age = AgeOfMs(row.ReadingMs, row.PeriodMs, lineLostMs, nowMs);
    const TAge recordAge = AgeOfMs(row.RecordMs, row.PeriodMs, lineLostMs, nowMs);
    const bool changed = age != row.Age || recordAge != row.RecordAge;
    row.Age = age;
    row.RecordAge = recordAge;
    return changed;
}

} // namespace overview
