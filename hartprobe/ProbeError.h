// Failures of the console tester. Each carries its Russian message (UTF-8 in what()) and the
// kind of what failed; the read-execute loop prints the message after "Ошибка: ", and a failure
// at start-up is printed with its class name.
#pragma once

#include "HartError.h"

#include <QString>

#include <exception>

class EProbeError : public hart::TError {
public:
    EProbeError(hart::TErrorKind kind, const QString& message) : hart::TError(kind, message) {}
};

// Ends the current command without a message (an empty line, the end of input). It is no
// failure, so it does not derive from hart::TError.
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "EAbort"; }
};

// The message of any failure, as the loop prints it.
inline QString ErrorMessage(const std::exception& e) {
    return QString::fromUtf8(e.what());
}
