// Failures of the link layer's files and conversions. Each carries the text shown to the
// operator; the window module shows Message() in an error box. A caller that needs not tell
// them apart catches EHartError.
#pragma once

#include "HartError.h"

#include <QString>

class EHartError : public hart::TError {
protected:
    using hart::TError::TError;
};

// A file that ends early or holds a length it cannot hold: "Stream read error".
class EReadError : public EHartError {
public:
    EReadError() : EHartError(hart::TErrorKind::File, QStringLiteral("Stream read error")) {}
};

// A file that cannot be opened for reading.
class EFOpenError : public EHartError {
public:
    EFOpenError(const QString& fileName, const QString& reason)
        : EHartError(hart::TErrorKind::File,
                     QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, reason)) {}
};

// A file that cannot be created or written.
class EFCreateError : public EHartError {
public:
    EFCreateError(const QString& fileName, const QString& reason)
        : EHartError(hart::TErrorKind::File,
                     QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, reason)) {}
};

// A text that does not read as the number it must be (a serial number that is not
// hexadecimal).
class EConvertError : public EHartError {
public:
    explicit EConvertError(const QString& message)
        : EHartError(hart::TErrorKind::Conversion, message) {}
};
