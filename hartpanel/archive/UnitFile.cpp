#include "UnitFile.h"

#include <QList>

#include <cmath>

namespace unitfile {

QString FileName(const QString& dayFileName) {
    QString name = dayFileName;
    if (name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        name.chop(4);
    return name + QStringLiteral(".units");
}

uint64_t LineKey(const QByteArray& lineBytes) {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : lineBytes) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

QByteArray EntryLine(const TEntry& e) {
    const auto number = [](double v) { return QByteArray::number(v, 'g', 17); };
    return QByteArray::number(e.Key, 16).rightJustified(16, '0') + ';' +
           QByteArray::number(e.UnitKind) + ';' + number(e.Value) + ';' + number(e.Temperature) +
           ';' + number(e.Current) + ';' +
           QByteArray::number(e.Status, 16).rightJustified(4, '0').toUpper();
}

std::optional<TEntry> ParseEntry(const QByteArray& line) {
    const QList<QByteArray> f = line.split(';');
    if (f.size() != 6 || f[0].size() != 16 || f[5].size() != 4)
        return std::nullopt;
    TEntry e;
    bool ok[6] = {};
    e.Key = f[0].toULongLong(&ok[0], 16);
    const uint kind = f[1].toUInt(&ok[1]);
    e.Value = f[2].toDouble(&ok[2]);
    e.Temperature = f[3].toDouble(&ok[3]);
    e.Current = f[4].toDouble(&ok[4]);
    e.Status = f[5].toUShort(&ok[5], 16);
    for (bool b : ok)
        if (!b)
            return std::nullopt;
    if (kind > 255 || !std::isfinite(e.Value) || !std::isfinite(e.Temperature) ||
        !std::isfinite(e.Current))
        return std::nullopt;
    e.UnitKind = static_cast<uint8_t>(kind);
    return e;
}

TCursor::TCursor(const QString& fileName) : file_(fileName) {
    if (!file_.open(QIODevice::ReadOnly))
        file_.setFileName(QString());
}

bool TCursor::ReadOne() {
    while (file_.isOpen() && !file_.atEnd()) {
        QByteArray line = file_.readLine(4096);
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        // A torn or foreign line is no entry; its line reads as one without a unit.
        if (const std::optional<TEntry> entry = ParseEntry(line)) {
            ahead_.push_back(*entry);
            ++keys_[entry->Key];
            return true;
        }
    }
    return false;
}

std::optional<TEntry> TCursor::Take(uint64_t key) {
    if (!file_.isOpen())
        return std::nullopt;
    while (!keys_.contains(key) && ahead_.size() < kWindow && ReadOne()) {
    }
    if (!keys_.contains(key))
        return std::nullopt;
    for (;;) {
        const TEntry entry = ahead_.front();
        ahead_.pop_front();
        if (--keys_[entry.Key] == 0)
            keys_.erase(entry.Key);
        if (entry.Key == key)
            return entry;
    }
}

} // namespace unitfile
