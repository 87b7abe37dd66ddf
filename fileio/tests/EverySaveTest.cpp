// Every file the programs save whole, each through its own call, on a disk that refuses the
// bytes part-way (a writer that fails after N bytes) and on a small file system that is really
// full: the old file stays byte for byte, the caller reports the error, and no temporary is
// left in the folder. Then, with room again, the same save goes through.
#include "AddressManager.h"
#include "DeviceKinds.h"
#include "DeviceRegistry.h"
#include "Errors.h"
#include "FileTestSupport.h"
#include "IniFile.h"
#include "LineSettings.h"
#include "Outbox.h"
#include "SessionFile.h"

#include <gtest/gtest.h>

#include <functional>

using filetest::Entries;
using filetest::ReadAll;

namespace {

// One save of one file: `Save(folder, generation)` writes content that differs with the
// generation; true, or false with *error set.
struct TSaver {
    const char* Name;
    const char* FileName;
    std::function<bool(const QString& folder, int generation, QString* error)> Save;
};

const std::vector<TSaver>& Savers() {
    static const std::vector<TSaver> savers = {
        {"session", "hartpanel-session.ini",
         [](const QString& folder, int generation, QString* error) {
             session::TSession s;
             s.Devices[generation % 15] = {generation, true};
             return session::Save(session::FileName(folder), s, error);
         }},
        {"address book", "devaddr.adr",
         [](const QString& folder, int generation, QString* error) {
             TDeviceRegistry registry;
             RegisterAnalyserKinds(registry);
             TAddressManager book(registry);
             for (int i = 0; i <= generation % 15; ++i)
                 book.SetItem(i, QStringLiteral("ЛМ-310"), QString::number(100 + generation),
                              QStringLiteral("Цех %1").arg(generation));
             try {
                 book.SaveToFile(QDir(folder).filePath("devaddr.adr"));
                 return true;
             } catch (const EHartError& e) {
                 *error = e.Message();
                 return false;
             }
         }},
        {"hartprobe options", "Options.ini",
         [](const QString& folder, int generation, QString* error) {
             try {
                 TIniFile(QDir(folder).filePath("Options.ini"))
                     .Write("COMMON", "PortNum", QString::number(generation));
                 return true;
             } catch (const std::exception& e) {
                 *error = QString::fromUtf8(e.what());
                 return false;
             }
         }},
        {"port line settings", "Ports.ini",
         [](const QString& folder, int generation, QString* error) {
             comm32::TLineControl control;
             control.Rts = comm32::TRtsMode::Keyed;
             control.DelayBeforeMs = generation;
             return serialports::WriteLineSettings(folder, 1 + generation % 3, control, error);
         }},
        {"outbox state", "mqtt-outbox.state",
         [](const QString& folder, int generation, QString* error) {
             mqtt::TOutbox box;
             if (!box.Open(folder, 100)) {
                 *error = box.Error();
                 return false;
             }
             std::vector<mqtt::TOutMessage> records;
             for (int i = 0; i < 2 + generation; ++i)
                 records.push_back({box.NextSeq() + i, "0A1B2C", "{}"});
             box.Append(records);
             for (const auto& record : records)
                 box.Acknowledge(record.Seq);
             // The state is written before the journal of acknowledged records is emptied.
             const bool ok = box.Maintain(true);
             *error = box.Error();
             return ok;
         }},
    };
    return savers;
}

// Runs the saver once to have an old file, then with the disk refusing; checks what is left.
void ExpectFailedSaveKeepsTheOldFile(const TSaver& saver, const QString& folder,
                                     const std::function<void()>& refuse,
                                     const std::function<void()>& allow) {
    SCOPED_TRACE(saver.Name);
    QString error;
    ASSERT_TRUE(saver.Save(folder, 1, &error)) << error.toStdString();
    const QString file = QDir(folder).filePath(saver.FileName);
    const QByteArray old = ReadAll(file);
    ASSERT_FALSE(old.isEmpty());
    const QStringList before = Entries(folder);

    refuse();
    error.clear();
    const bool saved = saver.Save(folder, 2, &error);
    allow();
    EXPECT_FALSE(saved);
    EXPECT_TRUE(error.contains(QStringLiteral("нет места на диске (ENOSPC)")))
        << error.toStdString();
    EXPECT_EQ(ReadAll(file), old);
    EXPECT_EQ(Entries(folder), before);

    ASSERT_TRUE(saver.Save(folder, 3, &error)) << error.toStdString();
    EXPECT_NE(ReadAll(file), old);
}

TEST(EverySave, AWriterThatFailsPartWayKeepsTheOldFile) {
    for (const size_t limit : {size_t(0), size_t(1), size_t(7)}) {
        SCOPED_TRACE(limit);
        for (const TSaver& saver : Savers()) {
            QTemporaryDir dir;
            ExpectFailedSaveKeepsTheOldFile(
                saver, dir.path(), [&] { fileio::SetWriteCall(filetest::FailingAfter(limit)); },
                [] { fileio::SetWriteCall({}); });
        }
    }
}

TEST(EverySave, AFullDiskKeepsTheOldFile) {
    for (const TSaver& saver : Savers()) {
        filetest::TSmallDisk disk;
        if (!disk.Mounted())
            GTEST_SKIP() << disk.Problem() << "; the failing writer covers the full disk";
        QString filler;
        ExpectFailedSaveKeepsTheOldFile(
            saver, disk.Path(), [&] { filler = disk.Fill(); },
            [&] { ASSERT_TRUE(QFile::remove(filler)); });
    }
}

} // namespace
