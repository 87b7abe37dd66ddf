// The status bar's texts: the port and its state, the last exchange, the step of a sequence,
// the one-line reason of a failure and what a port link points to.
#include "LinkTexts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using linkstate::TPortView;

// The arrow and target belong to the device part of the second line, so only the words after the
// colon may remain as the reason.
const QString kOpenFailure = QStringLiteral("Ошибка открытия порта\n"
                                            "/opt/hart/COM1 → /dev/ttyUSB0: Нет такого устройства");
// The third line contains ": " as well. A search over the whole message would stop there and
// return the wrong text, so this sample ties the reason to the second line.
const QString kNoAccess =
    QStringLiteral("Ошибка открытия порта\n/dev/ttyUSB0: Отказано в доступе\nНет прав на доступ к "
                   "порту. Пользователь должен входить в группу dialout: …");

// Checks the state wording together with the shortened failure, since the port text runs the
// message through the same reducer that is tested alone below.
TEST(LinkTexts, Port) {
    struct TCase {
        TPortView Port;
        const char* Text;
    };
    // The rows fill the view in member order: number, device, state, failure. The last row has no
    // device and must drop the arrow as well.
    const std::vector<TCase> cases = {
        {{1, "/dev/ttyUSB0", TPortState::Open, ""}, "COM1 → /dev/ttyUSB0: открыт"},
        {{2, "/dev/ttyS1", TPortState::Closed, ""}, "COM2 → /dev/ttyS1: закрыт"},
        {{1, "/dev/ttyUSB0", TPortState::Closed, kOpenFailure},
         "COM1 → /dev/ttyUSB0: закрыт (Нет такого устройства)"},
        {{1, "/dev/ttyUSB0", TPortState::Lost, "линия оборвалась"},
         "COM1 → /dev/ttyUSB0: потерян (линия оборвалась)"},
        {{1, "/dev/ttyUSB0", TPortState::Lost, kNoAccess},
         "COM1 → /dev/ttyUSB0: потерян (Отказано в доступе)"},
        // An open port shows no old failure.
        {{1, "/dev/ttyUSB0", TPortState::Open, kOpenFailure}, "COM1 → /dev/ttyUSB0: открыт"},
        {{3, "", TPortState::Closed, ""}, "COM3: закрыт"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(linkstate::PortText(c.Port), QString::fromUtf8(c.Text)) << c.Text;
}

// Covers each result with and without a device number.
TEST(LinkTexts, Exchange) {
    struct TCase {
        TExchangeReport Report;
        const char* Text;
    };
    // Device 0 and a time of 0 ms are valid and must be shown; only -1 stands for "none" in either
    // place. The second number of a report varies but never appears in the text. The erNone row
    // stays empty even though it names device 5.
    const std::vector<TCase> cases = {
        {{3, 3, erAnswer, 412}, "Прибор 3: ответ, 412 мс"},
        {{0, 3, erAnswer, 0}, "Прибор 0: ответ, 0 мс"},
        {{14, 3, erTimeout, -1}, "Прибор 14: нет ответа"},
        {{2, 48, erLinkError, -1}, "Прибор 2: ошибка связи"},
        {{-1, 0, erAnswer, 95}, "Запрос: ответ, 95 мс"},
        {{5, 3, erNone, -1}, ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(linkstate::ExchangeText(c.Report), QString::fromUtf8(c.Text)) << c.Text;
}

TEST(LinkTexts, Progress) {
    EXPECT_EQ(linkstate::ProgressText(3, 10, 2, 4), QString("Запрос 3 из 10, попытка 2 из 4"));
    EXPECT_EQ(linkstate::ProgressText(1, 1, 8, 8), QString("Запрос 1 из 1, попытка 8 из 8"));
    // Attempt 0 drops the whole attempt part, including its total.
    EXPECT_EQ(linkstate::ProgressText(2, 9, 0, 0), QString("Запрос 2 из 9"));
}

TEST(LinkTexts, Cancelling) {
    using linkstate::TCancelWait;
    struct TCase {
        TCancelWait Wait;
        const char* Text;
    };
    // The rows give own attempt, time limit, other request and device. With neither flag set, the
    // text ends after the ellipsis. Device 0 is named like any other, and only -1 falls back to
    // the wording without a number.
    const std::vector<TCase> cases = {
        {{}, "Прерывается…"},
        {{true, 2000, false, -1},
         "Прерывается… (ждёт ответа на отправленный запрос, не дольше 2 с)"},
        // Never a shorter wait than the real one: part-seconds count as a whole one.
        {{true, 2001, false, -1},
         "Прерывается… (ждёт ответа на отправленный запрос, не дольше 3 с)"},
        {{true, 300, false, -1},
         "Прерывается… (ждёт ответа на отправленный запрос, не дольше 1 с)"},
        {{false, 0, true, 0}, "Прерывается… (линия занята запросом к прибору 0)"},
        {{false, 0, true, 14}, "Прерывается… (линия занята запросом к прибору 14)"},
        {{false, 0, true, -1}, "Прерывается… (линия занята другим запросом)"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(linkstate::CancellingText(c.Wait), QString::fromUtf8(c.Text)) << c.Text;
    // The ellipsis is the one character U+2026, not three dots.
    EXPECT_TRUE(linkstate::CancellingText({}).endsWith(QChar(0x2026)));
}

// Runs the two opening failures and ordinary messages through the reducer.
TEST(LinkTexts, FailureReasonIsOneLine) {
    // Messages without the opening heading keep all their lines, joined by "; ". The last row
    // holds only line breaks and blanks and must come out empty, so that no empty brackets follow
    // the port state.
    const std::vector<std::pair<QString, const char*>> cases = {
        {kOpenFailure, "Нет такого устройства"},
        {kNoAccess, "Отказано в доступе"},
        {"линия оборвалась", "линия оборвалась"},
        {"первая\nвторая", "первая; вторая"},
        {"", ""},
        {"\n  \n", ""},
    };
    for (const auto& [message, reason] : cases)
        EXPECT_EQ(linkstate::FailureReason(message), QString::fromUtf8(reason)) << reason;
}

// Works on real links in a temporary directory, which is removed with its contents when dir goes
// out of scope.
TEST(LinkTexts, PortDeviceFollowsALink) {
    QTemporaryDir dir;
    // ASSERT ends the test here, because every path below depends on the directory.
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath("COM1");
    const QString dangling = dir.filePath("COM2");
    const QString plain = dir.filePath("COM3");
    ASSERT_TRUE(QFile::link("/dev/null", link));
    // Nothing named "gone" is created, so this link points nowhere, yet its target must still be
    // reported.
    ASSERT_TRUE(QFile::link(dir.filePath("gone"), dangling));
    QFile file(plain);
    // Opening for writing creates the file, which gives an existing path that is not a link.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(linkstate::PortDevice(link), QString("/dev/null"));
    EXPECT_EQ(linkstate::PortDevice(dangling), dir.filePath("gone"));
    EXPECT_EQ(linkstate::PortDevice(plain), plain);
    // A path that is not a link comes back unchanged, whether or not this machine has such a
    // device.
    EXPECT_EQ(linkstate::PortDevice("/dev/ttyS0"), QString("/dev/ttyS0"));
}

} // namespace
