// The time of day of the traffic lines and the windows: the locale's long format, never a time
// zone, whatever the locale.
#include "TimeText.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

TEST(TimeText, LongTimeWithoutZone) {
    const struct {
        QLocale::Language language;
        QLocale::Territory territory;
        const char* expected;
    } cases[] = {
        {QLocale::Russian, QLocale::Russia, "14:03:27"},
        {QLocale::German, QLocale::Germany, "14:03:27"},
        {QLocale::English, QLocale::UnitedStates, "2:03:27 PM"},
    };
    const QLocale before;
    for (const auto& c : cases) {
        const QLocale locale(c.language, c.territory);
        QLocale::setDefault(locale);
        EXPECT_EQ(LongTimeText(QTime(14, 3, 27)).toStdString(), c.expected)
            << locale.name().toStdString() << ", long format "
            << locale.timeFormat(QLocale::LongFormat).toStdString();
    }
    QLocale::setDefault(before);
}

} // namespace
