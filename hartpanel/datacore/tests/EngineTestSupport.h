// Shared pieces of the engine tests: an observer that records what it hears, and the capture
// of the traffic lines.
#pragma once

#include "DataCore.h"

#include <QByteArray>
#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

struct RecordingObserver : IDataObserver {
    std::vector<std::string> events; // "answer 3", "link", "timeout"
    std::vector<THartAnswer> answers;
    std::function<void(const THartAnswer&)> onAnswer;

    void AnswerReceived(const THartAnswer& answer) override {
        events.push_back("answer " + std::to_string(answer.Command));
        answers.push_back(answer);
        if (onAnswer)
            onAnswer(answer);
    }
    void LinkError() override { events.push_back("link"); }
    void AnswerTimeout() override { events.push_back("timeout"); }
};

// Collects the messages of the "hart.traffic" category while it lives.
class TrafficCapture {
public:
    TrafficCapture();
    ~TrafficCapture();
    QStringList Lines() const;
    // The hex part of the lines with that word ("Sending: " or "Received: ").
    QStringList Frames(const QString& word) const;
};

inline QByteArray Hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

inline void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
