/*
 * Diverts messages of the "hart.traffic" category into one process-wide list while a
 * TrafficCapture lives, and hands other messages to the handler installed before it. The
 * constructor empties the list, so each capture starts afresh. The list and the saved handler are
 * shared, so captures must not overlap.
 */
#include "EngineTestSupport.h"

#include <QLocale>
#include <QMutex>
#include <QRegularExpression>

namespace {

QMutex gMutex;
QStringList gLines;
QtMessageHandler gPrevious = nullptr;

void Capture(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The category may be null, and QByteArray compares its text, not the pointer.
    if (context.category && QByteArray(context.category) == "hart.traffic") {
        QMutexLocker lock(&gMutex);
        gLines << message;
        return;
    }
    if (gPrevious)
        gPrevious(type, context, message);
}

} // namespace

TrafficCapture::TrafficCapture() {
    // The lines carry the locale's long time; the tests pin the Russian one (14:03:27).
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QMutexLocker lock(&gMutex);
    gLines.clear();
    gPrevious = qInstallMessageHandler(Capture);
}

TrafficCapture::~TrafficCapture() {
    qInstallMessageHandler(gPrevious);
}

QStringList TrafficCapture::Lines() const {
    QMutexLocker lock(&gMutex);
    return gLines;
}

QStringList TrafficCapture::Frames(const QString& word) const {
    static const QRegularExpression line(
        QStringLiteral("^Time: \\d\\d:\\d\\d:\\d\\d; (Sending|Received): ([0-9A-F]*)$"));
    QStringList frames;
    for (const QString& l : Lines()) {
        const QRegularExpressionMatch m = line.match(l);
        // The captured word lacks the colon and space callers pass, so "Sending" is extended
        // before comparing.
        if (m.hasMatch() && m.captured(1) + QStringLiteral(": ") == word)
            frames << m.captured(2);
    }
    return frames;
}
