// Tick values of the vertical axis, worked out by hand from the step rules.
#include "ChartTicks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace chart;

namespace {

struct VerticalCase {
    const char* name;
    TChartRange range;
    int maxTicks;
    std::vector<double> ticks;
};

class Vertical : public testing::TestWithParam<VerticalCase> {};

TEST_P(Vertical, Values) {
    const VerticalCase& c = GetParam();
    const std::vector<double> got = VerticalTicks(c.range, c.maxTicks);
    ASSERT_EQ(got.size(), c.ticks.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], c.ticks[i], 1e-9) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Vertical,
    testing::Values(
        // Span 20, e = 1: steps 0.1, 0.2, 0.5, 1, 2 give 201, 101, 41, 21, 11 ticks;
        // step 5 starts at ceil(-0.6) * 5 = 0 and gives 0, 5, 10, 15.
        VerticalCase{"onePointRange", {0, 0, -3, 17}, 6, {0, 5, 10, 15}},
        // Span 2.205, e = 0: step 0.2 gives 11, step 0.5 gives 6.0 ... 8.0.
        VerticalCase{"twoPoints", {0, 0, 5.9, 8.105}, 6, {6.0, 6.5, 7.0, 7.5, 8.0}},
        // Step 1 gives 11 values, one too many for 10: step 2.
        VerticalCase{"stepTwo", {0, 0, 0, 10}, 10, {0, 2, 4, 6, 8, 10}},
        VerticalCase{"stepOneFits", {0, 0, 0, 10}, 11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        // Span 1, e = 0: steps 0.01, 0.02, 0.05, 0.1 (11 values), 0.2 from ceil(-2.5) * 0.2.
        VerticalCase{"emptyChart", {0, 0, -0.5, 0.5}, 6, {-0.4, -0.2, 0, 0.2, 0.4}},
        // The concentration example in mg/l: step 0.2 from 2.0 gives 6 values.
        VerticalCase{"concentration", {0, 0, 1.95, 3.0525}, 6, {2.0, 2.2, 2.4, 2.6, 2.8, 3.0}},
        // One tick allowed: step 10 still gives 0 and 10, step 20 gives 0 alone.
        VerticalCase{"single", {0, 0, -3, 17}, 1, {0}},
        // Ends that are multiples of the step are ticks (0.7 / 0.1 is not quite 7 in binary).
        VerticalCase{"endsOnSteps", {0, 0, 0.7, 1.3}, 10, {0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.3}},
        // Reversed range: no value lies between.
        VerticalCase{"reversed", {0, 0, 17, -3}, 6, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Vertical, WildRangesStayBounded) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(VerticalTicks({0, 0, nan, 1}, 6).empty());
    EXPECT_TRUE(VerticalTicks({0, 0, -1e308, 1e308}, 6).empty()); // span overflows
    const std::vector<double> huge = VerticalTicks({0, 0, 0, 1e300}, 6);
    ASSERT_FALSE(huge.empty());
    EXPECT_LE(huge.size(), 6u);
    EXPECT_EQ(huge.front(), 0);
    const std::vector<double> tiny = VerticalTicks({0, 0, 1, 1 + 1e-12}, 6);
    EXPECT_LE(tiny.size(), 6u);
    // Zoomed in to a denormal width: no step exists; no ticks rather than undefined counts.
    const double denormal = std::numeric_limits<double>::denorm_min();
    EXPECT_TRUE(VerticalTicks({0, 0, 0, 3 * denormal}, 6).empty());
}

} // namespace
