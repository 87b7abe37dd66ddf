// The error the serial component raises when a port cannot be opened; its message is the text
// shown to the operator.
#pragma once

#include "HartError.h"

#include <QString>

class ECommsError : public hart::TError {
public:
    explicit ECommsError(const QString& message) : hart::TError(hart::TErrorKind::Port, message) {}
};
