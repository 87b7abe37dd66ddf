// The base of every failure the programs raise as an exception. It carries the text for the
// operator and the kind of what failed, so that a caller can catch one class and still tell a
// port from a file. what() holds the same text in UTF-8; the layers' own classes (ECommsError,
// EHartError, EProbeError, EProtocolError) derive from it and keep their names, which some
// messages show. docs/errors.md says which layers raise and which return results.
#pragma once

#include <QString>

#include <stdexcept>

namespace hart {

enum class TErrorKind {
    Port,       // the serial port cannot be opened, set up or written
    Protocol,   // the protocol description cannot be read or does not follow its format, or
                // bytes from the line are no answer frame
    File,       // a file cannot be opened, read, created or written, or ends early
    Conversion, // a text that does not read as what it must be (a number, a code page's letters)
    Settings,   // a value of a settings file that cannot be used
    Input,      // what the operator typed cannot be carried out
};

class TError : public std::runtime_error {
public:
    TError(TErrorKind kind, const QString& message);
    ~TError() override;

    TErrorKind Kind() const { return kind_; }
    const QString& Message() const { return message_; }

private:
    TErrorKind kind_;
    QString message_;
};

} // namespace hart
