// Day files read back: the header skipped, quoted and plain lines, lines that are no archive
// lines counted.
#include "DayFileReader.h"
#include "Cp1251.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

QByteArray Cp(const char* utf8) {
    return cp1251::Encode(QString::fromUtf8(utf8));
}

TEST(DayFile, QuotedAndPlainLines) {
    const QByteArray bytes =
        Cp("Дата;Время;pH;ЭДС, мВ;T, °C;Выход, мА;Состояние;Примечание\r\n"
           "05.01.2026;10:00:01;7,25;;25,0;12,29;Нет ошибок;\r\n"
           // Written with quotes: the state text and the comment hold ";".
           "05.01.2026;10:01:01;;-12;25,0;12,29;\"Перегрузка; Сбой\";\"до; после\"\r\n"
           // Written plainly: the state text spreads over two fields.
           "05.01.2026;10:02:01;;;;;Перегрузка; Сбой;проба\n"
           "\r\n"
           "not;an;archive;line\r\n"
           "05.01.2026;10:03:01;;;;;\"open\r\n");
    const archive::TDayLines lines = archive::ParseDayFile(bytes);
    EXPECT_EQ(lines.Unreadable, 2);
    ASSERT_EQ(lines.Lines.size(), 3u);
    EXPECT_EQ(lines.Lines[0], (QStringList{"05.01.2026", "10:00:01", "7,25", "", "25,0", "12,29",
                                           "Нет ошибок", ""}));
    EXPECT_EQ(lines.Lines[1], (QStringList{"05.01.2026", "10:01:01", "", "-12", "25,0", "12,29",
                                           "Перегрузка; Сбой", "до; после"}));
    EXPECT_EQ(lines.Lines[2],
              (QStringList{"05.01.2026", "10:02:01", "", "", "", "", "Перегрузка; Сбой", "проба"}));
}

TEST(DayFile, MissingAndUnreadableFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    archive::TDayLines lines;
    QString error;
    EXPECT_TRUE(archive::ReadDayFile(dir.filePath("none.csv"), &lines, &error));
    EXPECT_TRUE(lines.Lines.empty());
    // A folder where the file should be cannot be read.
    QDir(dir.path()).mkdir("5_1_2026.csv");
    EXPECT_FALSE(archive::ReadDayFile(dir.filePath("5_1_2026.csv"), &lines, &error));
    EXPECT_TRUE(error.contains("5_1_2026.csv")) << error.toStdString();
}

} // namespace
