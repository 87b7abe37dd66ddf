// The failures of every layer, raised where the layer raises them, caught through the one base:
// the kind tells what failed, Message() holds the operator's text and what() the same text in
// UTF-8 (hartprobe prints what(), the windows show Message()). Each is still caught by its
// layer's own class, which the callers of that layer catch.
#include "AddressManager.h"
#include "Comm32.h"
#include "DeviceRegistry.h"
#include "Errors.h"
#include "IniFile.h"
#include "ProbeError.h"
#include "Protocol.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

namespace {

struct Caught {
    bool byBase = false;
    bool byLayerClass = false;
    hart::TErrorKind kind = hart::TErrorKind::Input;
    QString message;
    std::string what;
};

// Runs `fail` twice: once caught by the base, once by the layer's class `E`.
template <class E> Caught Catch(const std::function<void()>& fail) {
    Caught caught;
    try {
        fail();
    } catch (const hart::TError& e) {
        caught.byBase = true;
        caught.kind = e.Kind();
        caught.message = e.Message();
        caught.what = e.what();
    }
    try {
        fail();
    } catch (const E&) {
        caught.byLayerClass = true;
    }
    return caught;
}

TEST(Errors, EachLayersFailureIsCaughtThroughTheBase) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("нет/такого"));
    const TDeviceRegistry registry;
    const struct {
        const char* name;
        Caught caught;
        hart::TErrorKind kind;
        QString messageStart;
    } cases[] = {
        {"serial port that does not exist", Catch<ECommsError>([&] {
             TComm32 port;
             port.SetCommPort(missing);
             port.OpenPort();
         }),
         hart::TErrorKind::Port, QStringLiteral("Ошибка открытия порта")},
        {"address book that cannot be read",
         Catch<EHartError>([&] { TAddressManager(registry).LoadFromFile(missing); }),
         hart::TErrorKind::File, QStringLiteral("Cannot open file \"") + missing},
        {"address book that cannot be saved",
         Catch<EHartError>([&] { TAddressManager(registry).SaveToFile(missing); }),
         hart::TErrorKind::File, QStringLiteral("Cannot create file \"") + missing},
        {"address book cut short", Catch<EReadError>([&] {
             TAddressManager(registry).LoadFromBytes(QByteArray::fromHex("01000000"));
         }),
         hart::TErrorKind::File, QStringLiteral("Stream read error")},
        {"serial number that is not hexadecimal", Catch<EConvertError>([] {
             TAddressItem item;
             item.SerialNumber = QStringLiteral("12G4");
             TAddressManager::GetLongAddress(item);
         }),
         hart::TErrorKind::Conversion,
         QStringLiteral("\"12G4\" не является шестнадцатеричным числом")},
        {"protocol file that does not exist",
         Catch<EProtocolError>([&] { TProtocol::LoadFromFile(missing); }),
         hart::TErrorKind::Protocol, QStringLiteral("Не удалось открыть файл ") + missing},
        {"protocol file without a root element",
         Catch<EProtocolError>([] { TProtocol::LoadFromBytes(QByteArray()); }),
         hart::TErrorKind::Protocol, QStringLiteral("Protocol.xml: ")},
        {"options file that cannot be written", Catch<EProbeError>([&] {
             TIniFile(missing).Write(QStringLiteral("common"), QStringLiteral("PortNum"),
                                     QStringLiteral("1"));
         }),
         hart::TErrorKind::File, QStringLiteral("Не удалось записать файл настроек ") + missing},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.caught.byBase) << c.name;
        EXPECT_TRUE(c.caught.byLayerClass) << c.name;
        EXPECT_EQ(c.caught.kind, c.kind) << c.name;
        EXPECT_TRUE(c.caught.message.startsWith(c.messageStart))
            << c.name << ": " << c.caught.message.toStdString();
        EXPECT_EQ(c.caught.what, c.caught.message.toStdString()) << c.name;
    }
}

// The text reaches what() whole: Cyrillic, characters beyond the basic plane, line breaks.
TEST(Errors, MessageAndWhatHoldTheSameText) {
    const QString texts[] = {QString(), QStringLiteral("Порт уже открыт"),
                             QStringLiteral("первая строка\nвторая: 日志 😀")};
    for (const QString& text : texts) {
        const hart::TError e(hart::TErrorKind::Input, text);
        EXPECT_EQ(e.Message(), text);
        EXPECT_EQ(QString::fromUtf8(e.what()), text);
    }
}

} // namespace
