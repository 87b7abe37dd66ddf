// The error the serial component raises when a port cannot be opened; its message is the text
// shown to the operator.
#pragma once

#include <QString>

#include <stdexcept>

class ECommsError : public std::runtime_error {
public:
    explicit ECommsError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& Message() const { return message_; }

private:
    QString message_;
};
