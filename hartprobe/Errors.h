// Failures of the console tester. Each carries its Russian message (UTF-8 in what()); the
// read-execute loop prints it after "Ошибка: ".
#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

class EProbeError : public std::runtime_error {
public:
    explicit EProbeError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& Message() const { return message_; }

private:
    QString message_;
};

// Ends the current command without a message (an empty line, the end of input).
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "EAbort"; }
};

// The message of any failure, as the loop prints it.
inline QString ErrorMessage(const std::exception& e) {
    return QString::fromUtf8(e.what());
}
