// Fields of the archive's CSV lines (";" between fields): quoting a field that would not stay
// one field, and splitting a line back into its fields.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace csvtext {

// A field holding ";", a double quote or a line break is put in double quotes with inner
// quotes doubled, so it stays one field; others are returned as they are.
QString Field(const QString& text);
QString Join(const QStringList& fields);

// The fields of one line (without its line end). A field that starts with a double quote runs
// to the matching closing quote ("" stands for one quote inside) and must end there; other
// fields run to the next ";". Null when a quoted field is not closed or is followed by
// anything but ";" or the end.
std::optional<QStringList> Split(const QString& line);

} // namespace csvtext
