// An analyser's configuration kept in a file: every setting its answers told (TMeasStream's
// settings with their Knows), its kind, serial number and the time of the save, as an INI text
// with Russian comments that a person can read and edit. Read back to compare it with the
// analyser as read now and to write it back.
//
//     ; comment
//     [Прибор]
//     Kind = ЛМ-310
//     Serial = 0A1B2C
//     Saved = 2026-12-18T07:10:00
//     [Настройки]
//     Damping = 2.5
//     ...
//
// A setting that had not been read is left out of the file and stays unknown when read back.
#pragma once

#include "MeasItem.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

namespace changes {

struct TSavedConfig {
    QString Kind;   // "ЛМ-310", "ЛМ-320"
    QString Serial; // as the address book holds it
    QDateTime Saved;
    // The settings and what of them is known; its device number is -1.
    std::unique_ptr<TMeasStream> Settings = std::make_unique<TMeasStream>(-1);
};

// The file's text (UTF-8) for the stream's known settings.
QByteArray ConfigText(const QString& kind, const QString& serial, const QDateTime& saved,
                      const TMeasStream& settings);

// Reads a file's text back. False with *error naming the line ("строка 7: …") of the first
// fault, or the item that is missing.
bool ParseConfig(const QByteArray& text, TSavedConfig* config, QString* error);

// One setting set against another.
struct TConfigDifference {
    QString Name;  // the setting in Russian
    QString Saved; // its value in the file, "не прочитано" when unknown there
    QString Now;   // its value in the analyser, "не прочитано" when unknown
    bool Differs = false;
};

// Every setting known in either, in a fixed order; values compare as the analyser's float does
// (a relative 1e-6).
std::vector<TConfigDifference> Compare(const TMeasStream& saved, const TMeasStream& now);

} // namespace changes
