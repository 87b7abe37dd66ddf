// Feeds arbitrary bytes to the console tester's "Options.ini" reader and writer as the file's
// content. The first byte picks the key and the value written (keys of the program, values
// in ASCII, Cyrillic and one the Windows-1251 code page cannot hold); the rest is the file.
// Besides not crashing, a write must read back as written, must not change the file when
// repeated, and must leave every other key as it read before.
#include "IniText.h"
#include "ProbeError.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <iterator>

namespace {

const char* const kKeys[] = {"PortNum",    "PreamblesCount",  "ShortFrame", "LogFile",
                             "DefAddress", "defshortaddress", "НовыйКлюч"};
const char* const kValues[] = {
    "3", "True", "3E010A1B2C", "", "журнал обмена.log", "C:\\Логи\\обмен.txt", "x  ", "日志.log"};

void Check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size == 0)
        return 0;
    const QString section = QStringLiteral("common");
    const QString key = QString::fromUtf8(kKeys[bytes[0] % std::size(kKeys)]);
    const QString value = QString::fromUtf8(kValues[(bytes[0] >> 3) % std::size(kValues)]);
    const QByteArray file(reinterpret_cast<const char*>(bytes + 1),
                          static_cast<qsizetype>(size - 1));

    QByteArray written;
    try {
        written = initext::WithValue(file, section, key, value);
    } catch (const EProbeError&) {
        // Only a value the Windows-1251 file cannot hold is refused.
        Check(initext::EncodingOf(file) == initext::Encoding::Cp1251);
        return 0;
    }
    Check(initext::Value(written, section, key) == value.trimmed());
    Check(initext::WithValue(written, section, key, value) == written);

    // Other keys read as before, unless the change decided the file's encoding anew (the old
    // value held its only bytes that are not UTF-8).
    if (initext::EncodingOf(written) == initext::EncodingOf(file))
        for (const char* other : kKeys) {
            const QString otherKey = QString::fromUtf8(other);
            if (otherKey.compare(key, Qt::CaseInsensitive) != 0)
                Check(initext::Value(written, section, otherKey) ==
                      initext::Value(file, section, otherKey));
        }
    return 0;
}
