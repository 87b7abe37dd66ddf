// Failures of the link layer's files and conversions. Each carries the text shown to the
// operator; the window module shows Message() in an error box.
#pragma once

#include <QString>

#include <stdexcept>

class EHartError : public std::runtime_error {
public:
    explicit EHartError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& Message() const { return message_; }

private:
    QString message_;
};

// A file that ends early or holds a length it cannot hold: "Stream read error".
class EReadError : public EHartError {
public:
    EReadError() : EHartError(QStringLiteral("Stream read error")) {}
};

// A file that cannot be opened for reading.
class EFOpenError : public EHartError {
public:
    EFOpenError(const QString& fileName, const QString& reason)
        : EHartError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, reason)) {}
};

// A file that cannot be created or written.
class EFCreateError : public EHartError {
public:
    EFCreateError(const QString& fileName, const QString& reason)
        : EHartError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, reason)) {}
};

// A text that does not read as the number it must be (a serial number that is not
// hexadecimal).
class EConvertError : public EHartError {
public:
    using EHartError::EHartError;
};
