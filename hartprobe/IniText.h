// The bytes of an ini file, read and changed one key at a time so that every line a change
// does not touch keeps its bytes: its encoding, its line end (LF or CR LF), its blanks and
// comments. The file's encoding is UTF-8 when all its bytes are valid UTF-8 (an initial byte
// order mark allowed), otherwise Windows-1251; a changed or added line is written in it.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace initext {

enum class Encoding { Utf8, Cp1251 };

Encoding EncodingOf(const QByteArray& file);

// The value of the key in the first section of that name that holds it (section and key
// compared without regard to letter case), with surrounding blanks removed; nullopt when the
// section or the key is absent.
std::optional<QString> Value(const QByteArray& file, const QString& section, const QString& key);

// The file with the key set to the value: the key's line in the first section of that name
// gets the new value after its "=" (the key as spelled there and the blanks around "=" stay);
// a missing key is added after the section's last non-empty line, a missing section at the
// end. Raises EProbeError, and changes nothing, when the value holds a line break or has
// characters a Windows-1251 file cannot hold.
QByteArray WithValue(const QByteArray& file, const QString& section, const QString& key,
                     const QString& value);

} // namespace initext
