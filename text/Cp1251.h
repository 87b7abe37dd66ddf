// Windows-1251, the single-byte code page of the files both programs share with other tools
// (address book, archive and export CSV files, the console tester's traffic log).
#pragma once

#include <QByteArray>
#include <QString>

namespace cp1251 {

// Bytes to text; the one unassigned byte becomes U+FFFD.
QString Decode(const QByteArray& bytes);
// Text to bytes; characters the code page lacks become '?'.
QByteArray Encode(const QString& text);
bool CanEncode(const QString& text);

} // namespace cp1251
