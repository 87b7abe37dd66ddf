#include "HartError.h"

namespace hart {

TError::TError(TErrorKind kind, const QString& message)
    : std::runtime_error(message.toStdString()), kind_(kind), message_(message) {}

// Defined here so that the class's type information has one home for every program.
TError::~TError() = default;

} // namespace hart
