// Analyser kinds and the registry: lookups by exact name, identity, status-bit texts.
#include "DeviceKinds.h"

#include <gtest/gtest.h>

namespace {

// The result is compared with Class() by pointer, so the registry must hand back the very object
// registered, not an equal one.
TEST(Registry, FindsKindsByExactName) {
    TDeviceRegistry registry;
    RegisterAnalyserKinds(registry);
    EXPECT_EQ(registry.FindDevice(QStringLiteral("ЛМ-310")), TDevice_LM_310::Class());
    EXPECT_EQ(registry.FindDevice(QStringLiteral("ЛМ-320")), TDevice_LM_320::Class());
    // Near misses in letter case, outer spaces, Latin letters and a dropped hyphen, then the empty
    // name: the lookup must neither trim nor fold.
    for (const char* other : {"лм-320", "Лм-320", "ЛМ-320 ", " ЛМ-320", "LM-320", "ЛМ320", ""})
        EXPECT_EQ(registry.FindDevice(QString::fromUtf8(other)), nullptr) << other;
}

TEST(Registry, ListsAKindOnceInRegistrationOrder) {
    TDeviceRegistry registry;
    registry.RegisterDevice(TDevice_LM_320::Class());
    registry.RegisterDevice(TDevice_LM_310::Class());
    // A repeated kind keeps its first place, and the null below adds no entry, so four calls leave
    // two items.
    registry.RegisterDevice(TDevice_LM_320::Class());
    registry.RegisterDevice(nullptr);
    // Fatal on a mismatch, so the Items calls below do not run with a wrong count.
    ASSERT_EQ(registry.Count(), 2);
    EXPECT_EQ(registry.Items(0), TDevice_LM_320::Class());
    EXPECT_EQ(registry.Items(1), TDevice_LM_310::Class());
}

// A new registry has no kinds of its own; this same name is found only once registered.
TEST(Registry, EmptyRegistryFindsNothing) {
    TDeviceRegistry registry;
    EXPECT_EQ(registry.FindDevice(QStringLiteral("ЛМ-310")), nullptr);
}

// The name a kind shows is the name the address book stores and finds it by again.
TEST(Kinds, EachKindIsFoundByTheNameItShows) {
    TDeviceRegistry registry;
    RegisterAnalyserKinds(registry);
    ASSERT_EQ(registry.Count(), 2);
    EXPECT_NE(registry.Items(0), registry.Items(1));
    for (int i = 0; i < registry.Count(); ++i) {
        const TDevice* kind = registry.Items(i);
        // If both kinds showed one name, the lookup would return the same kind for both and one of
        // the two passes would fail.
        EXPECT_EQ(registry.FindDevice(kind->GetName()), kind) << kind->GetName().toStdString();
    }
}

// The two kinds differ only in bits 4 to 6. For TDevice_LM_310 bit 4 repeats the text of bit 1 on
// purpose of this table. Bits 8 and -1 lie outside the range and must give an empty text.
TEST(Kinds, StatusBitTexts) {
    struct Row {
        int bit;
        const char* lm310;
        const char* lm320;
    } rows[] = {
        {0, "Ei выходит за пределы допустимого значения",
         "Ei выходит за пределы допустимого значения"},
        {1, "Ошибка при измерении pH", "Ошибка при измерении pH"},
        {2, "pH ниже 9,5", "pH ниже 9,5"},
        {3, "Ошибка при измерении мВ", "Ошибка при измерении мВ"},
        {4, "Ошибка при измерении pH", "Ошибка при измерении pNa (cNa)"},
        {5, "Сопротивление измерительного электрода выходит за пределы ограничения",
         "Сопротивление Na электрода выходит за пределы ограничения"},
        {6, "Сопротивление электрода сравнения выходит за пределы ограничения",
         "Сопротивление pH электрода выходит за пределы ограничения"},
        {7, "Ошибка при измерении температуры", "Ошибка при измерении температуры"},
        {8, "", ""},
        {-1, "", ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(TDevice_LM_310::Class()->GetStatusText(r.bit), QString::fromUtf8(r.lm310))
            << r.bit;
        EXPECT_EQ(TDevice_LM_320::Class()->GetStatusText(r.bit), QString::fromUtf8(r.lm320))
            << r.bit;
    }
}

} // namespace
