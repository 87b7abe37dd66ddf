/*
 * Gives each analyser kind its display name and the texts of its eight status bits, held in one
 * constant table per kind and indexed by bit number. Each kind is a function-local static handed
 * out by pointer, so its address stays the same for the whole run and pointers can be compared.
 * Registering both kinds twice in one registry adds nothing the second time.
 */
#include "DeviceKinds.h"

#include <array>

namespace {

QString BitText(const std::array<const char*, 8>& texts, int bit) {
    // Tested while still signed: bit 7 gives the last text, while -1 or 8 gives an empty string.
    if (bit < 0 || bit >= static_cast<int>(texts.size()))
        return {};
    return QString::fromUtf8(texts[static_cast<std::size_t>(bit)]);
}

// Bits of data byte 0 of the command 48 answer.
constexpr std::array<const char*, 8> kStatus310 = {
    "Ei выходит за пределы допустимого значения",
    "Ошибка при измерении pH",
    "pH ниже 9,5",
    "Ошибка при измерении мВ",
    "Ошибка при измерении pH",
    "Сопротивление измерительного электрода выходит за пределы ограничения",
    "Сопротивление электрода сравнения выходит за пределы ограничения",
    "Ошибка при измерении температуры",
};

// Differs from kStatus310 in bits 4 to 6, so a status byte reads correctly only with the table of
// its own kind.
constexpr std::array<const char*, 8> kStatus320 = {
    "Ei выходит за пределы допустимого значения",
    "Ошибка при измерении pH",
    "pH ниже 9,5",
    "Ошибка при измерении мВ",
    "Ошибка при измерении pNa (cNa)",
    "Сопротивление Na электрода выходит за пределы ограничения",
    "Сопротивление pH электрода выходит за пределы ограничения",
    "Ошибка при измерении температуры",
};

} // namespace

const TDevice* TDevice_LM_310::Class() {
    static const TDevice_LM_310 kind;
    return &kind;
}

QString TDevice_LM_310::GetName() const {
    return QStringLiteral("ЛМ-310");
}

QString TDevice_LM_310::GetStatusText(int bit) const {
    return BitText(kStatus310, bit);
}

const TDevice* TDevice_LM_320::Class() {
    static const TDevice_LM_320 kind;
    return &kind;
}

QString TDevice_LM_320::GetName() const {
    return QStringLiteral("ЛМ-320");
}

QString TDevice_LM_320::GetStatusText(int bit) const {
    return BitText(kStatus320, bit);
}

void RegisterAnalyserKinds(TDeviceRegistry& registry) {
    registry.RegisterDevice(TDevice_LM_310::Class());
    registry.RegisterDevice(TDevice_LM_320::Class());
}
