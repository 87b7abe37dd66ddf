// The time of day as the traffic lines and the windows show it.
#pragma once

#include <QString>
#include <QTime>

// Local time in the locale's long time format without a time zone (14:03:27).
QString LongTimeText(const QTime& time);
