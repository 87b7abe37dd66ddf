// The rules of the address assignment apart from its dialog: which serial numbers can be applied
// and the long address as the dialog shows it.
#include "AddressRules.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(SetAddrRules, SerialNumberUsable) {
    const std::pair<const char*, bool> cases[] = {
        {"", false},          {".", false},      {"1a2b", true},     {"1A2B", true},
        {"123456789", false}, {"1234567", true}, {"FFFFFFFF", true}, {"100000000", false},
        {"0FFFFFFFF", true},  {"1.2", false},    {"12 3", false},    {"G1", false},
        {"-1", false},        {"$1", false},
    };
    for (const auto& [text, usable] : cases)
        EXPECT_EQ(addrrules::SerialNumberUsable(QString::fromUtf8(text)), usable) << text;
}

TEST(SetAddrRules, LongAddressText) {
    EXPECT_EQ(addrrules::LongAddressText({0x3E, 0x01, 0x00, 0x1A, 0x2B}), "3E01001A2B");
}

} // namespace
