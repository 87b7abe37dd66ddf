#include "TimeText.h"

#include <QLocale>

QString LongTimeText(const QTime& time) {
    // The long format of some locales carries a time zone ("t"); the lines show none.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    QString kept;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || c != QLatin1Char('t'))
            kept += c;
    }
    return QLocale().toString(time, kept.trimmed());
}
