// A small ini-file reader and writer that goes to the file on every call: nothing is cached,
// so a value written by one call (or by hand in an editor) is what the next call reads. The
// file keeps its encoding (UTF-8 or Windows-1251) and line ends; a write changes only the
// line of its key (IniText.h).
#pragma once

#include <QString>

#include <optional>

class TIniFile {
public:
    explicit TIniFile(const QString& path) : path_(path) {}

    const QString& Path() const { return path_; }

    // The value of the key in the section (both compared without regard to letter case),
    // with surrounding blanks removed; nullopt when the file, section or key is absent.
    std::optional<QString> Read(const QString& section, const QString& key) const;

    // Replaces or adds the key; the file is saved whole (fileio::SaveFile: a temporary file,
    // synced, renamed over it), so a failed write or a full disk leaves the old file as it was. A
    // write that changes no byte leaves the file alone. Raises EProbeError on failure.
    void Write(const QString& section, const QString& key, const QString& value) const;

private:
    QString path_;
};
