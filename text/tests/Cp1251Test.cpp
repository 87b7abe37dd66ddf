/*
 * Checks the Windows-1251 conversion both ways, including characters and bytes that have no
 * counterpart.
 */
#include "Cp1251.h"

#include <gtest/gtest.h>

TEST(Cp1251, RussianTextRoundTrip) {
    // "ЛМ-310 Архив ёЁ №" in Windows-1251, bytes from the code page chart.
    const QByteArray bytes = QByteArray::fromHex("CBCC2D33313020C0F0F5E8E220B8A820B9");
    const QString text = QString::fromUtf8("ЛМ-310 Архив ёЁ №");
    EXPECT_EQ(cp1251::Decode(bytes), text);
    EXPECT_EQ(cp1251::Encode(text), bytes);
    EXPECT_TRUE(cp1251::CanEncode(text));
}

TEST(Cp1251, UnmappableCharacters) {
    // The euro sign has a place in the code page, the check mark does not. The literal is split
    // because "\x88b" would be read as one longer hex escape.
    EXPECT_EQ(cp1251::Encode(QString::fromUtf8("a€b✓")), QByteArray("a\x88"
                                                                    "b?"));
    EXPECT_FALSE(cp1251::CanEncode(QString::fromUtf8("✓")));
    EXPECT_EQ(cp1251::Decode(QByteArray("\x98", 1)), QString(QChar(0xFFFD)));
}
