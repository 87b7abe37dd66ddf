// The lines of the history chart: every pixel column keeps the smallest and the largest value
// of its readings, spikes at column edges included; breaks stay breaks at any zoom.
#include "PlotLines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

using history::TSample;

struct TSamples {
    std::vector<TSample> S;
    TSample operator()(size_t i) const { return S[i]; }
};

// Extremes per column of the drawn lines, and of the samples themselves.
std::map<long, std::pair<double, double>> DrawnExtremes(const history::TPolylines& lines) {
    std::map<long, std::pair<double, double>> columns;
    for (const auto& line : lines)
        for (const QPointF& p : line) {
            const long c = long(std::floor(p.x()));
            auto [it, added] = columns.try_emplace(c, p.y(), p.y());
            it->second.first = std::min(it->second.first, p.y());
            it->second.second = std::max(it->second.second, p.y());
        }
    return columns;
}

std::map<long, std::pair<double, double>> SampleExtremes(const std::vector<TSample>& samples,
                                                         const history::TPlotWindow& w) {
    std::map<long, std::pair<double, double>> columns;
    for (const TSample& s : samples) {
        // A reading at T1 itself is on the plot's right edge, in the column beyond it.
        if (!s.Valid || s.T < w.T0 || s.T >= w.T1)
            continue;
        const long c = long(std::floor((s.T - w.T0) * w.Columns / (w.T1 - w.T0)));
        auto [it, added] = columns.try_emplace(c, s.V, s.V);
        it->second.first = std::min(it->second.first, s.V);
        it->second.second = std::max(it->second.second, s.V);
    }
    return columns;
}

// A flat series at one reading a second with a spike put in at `spikes` (index, value).
std::vector<TSample> Flat(int count, std::vector<std::pair<int, double>> spikes) {
    std::vector<TSample> s;
    for (int i = 0; i < count; ++i)
        s.push_back({double(i), 5.0 + 0.001 * (i % 7), true});
    for (const auto& [index, value] : spikes)
        s[size_t(index)].V = value;
    return s;
}

TEST(PlotLines, EveryColumnKeepsItsExtremes) {
    struct TCase {
        const char* Name;
        std::vector<TSample> Samples;
        history::TPlotWindow Window;
    };
    // 100 000 readings over 100 columns: 1 000 readings a column, column c = [1000c, 1000c+1000).
    const history::TPlotWindow w{0, 100000, 100, 0};
    const std::vector<TCase> cases{
        {"spike at a column's first reading", Flat(100000, {{3000, 50}}), w},
        {"spike at a column's last reading", Flat(100000, {{3999, 50}}), w},
        {"dip at a column's last reading", Flat(100000, {{3999, -50}}), w},
        {"spike and dip in neighbouring edges", Flat(100000, {{4999, 40}, {5000, -40}}), w},
        {"spike at the first and the last reading", Flat(100000, {{0, 9}, {99999, -9}}), w},
        {"spike at the window's edges",
         Flat(100000, {{20000, 9}, {29999, -9}}),
         {20000, 30000, 10, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const history::TPolylines lines =
            history::PlotLines(c.Samples.size(), TSamples{c.Samples}, c.Window);
        size_t points = 0;
        for (const auto& line : lines)
            points += line.size();
        EXPECT_LE(points, size_t(4 * (c.Window.Columns + 2))); // decimated
        auto drawn = DrawnExtremes(lines);
        const auto expected = SampleExtremes(c.Samples, c.Window);
        for (const auto& [column, extremes] : expected) {
            ASSERT_TRUE(drawn.count(column)) << column;
            EXPECT_EQ(drawn[column], extremes) << "column " << column;
        }
    }
}

TEST(PlotLines, BreaksStayBreaks) {
    struct TCase {
        const char* Name;
        std::vector<TSample> Samples;
        history::TPlotWindow Window;
        size_t Lines;
    };
    std::vector<TSample> failed = Flat(20000, {});
    failed[10000].Valid = false;
    std::vector<TSample> outage = Flat(20000, {});
    for (size_t i = 12000; i < outage.size(); ++i)
        outage[i].T += 100; // 100 s without a reading
    std::vector<TSample> lone = Flat(20000, {});
    lone[5000].Valid = lone[5002].Valid = false; // one reading between two failures
    const std::vector<TCase> cases{
        {"failed poll, decimated", failed, {0, 20000, 100, 5}, 2},
        {"failed poll, every reading", failed, {9990, 10010, 100, 5}, 2},
        {"outage, decimated", outage, {0, 20100, 100, 5}, 2},
        {"outage, every reading", outage, {11990, 12110, 100, 5}, 2},
        {"outage shorter than the gap is joined", outage, {0, 20100, 100, 200}, 1},
        {"a lone reading between failures", lone, {0, 20000, 1000, 5}, 3},
        {"no failure", Flat(20000, {}), {0, 20000, 100, 5}, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const history::TPolylines lines =
            history::PlotLines(c.Samples.size(), TSamples{c.Samples}, c.Window);
        EXPECT_EQ(lines.size(), c.Lines);
        // No line crosses a break: consecutive points of a line never span more than the gap.
        for (const auto& line : lines)
            for (size_t i = 1; i < line.size(); ++i) {
                const double dt = (line[i].x() - line[i - 1].x()) * (c.Window.T1 - c.Window.T0) /
                                  c.Window.Columns;
                EXPECT_LE(dt, std::max(c.Window.GapSeconds, 1.0) +
                                  2 * (c.Window.T1 - c.Window.T0) / c.Window.Columns);
            }
    }
}

TEST(PlotLines, ZoomedInDrawsEveryReadingInView) {
    const std::vector<TSample> s = Flat(10000, {{5005, 9}});
    const history::TPlotWindow w{5000, 5010, 800, 5};
    const history::TPolylines lines = history::PlotLines(s.size(), TSamples{s}, w);
    ASSERT_EQ(lines.size(), 1u);
    // Readings 5000 ... 5010 and one neighbour on each side, at their own positions.
    ASSERT_EQ(lines[0].size(), 13u);
    EXPECT_DOUBLE_EQ(lines[0][0].x(), -80.0);
    EXPECT_DOUBLE_EQ(lines[0][6].x(), 400.0);
    EXPECT_DOUBLE_EQ(lines[0][6].y(), 9.0);
}

TEST(PlotLines, QuantityOfAReading) {
    history::TReading ph{.Value = 7.0, .Temperature = 25, .Current = 12, .UnitKind = 0};
    history::TReading guessed{.Value = 4.25, .UnitKind = 2, .UnitUnknown = true};
    history::TReading gramsPerLitre{.Value = 0.002, .UnitKind = 3};
    history::TReading failed{.Status = 0xFFFF};
    EXPECT_EQ(history::PlotValue(ph, history::TQuantity::PH), 7.0);
    EXPECT_EQ(history::PlotValue(ph, history::TQuantity::Millivolt), std::nullopt);
    EXPECT_EQ(history::PlotValue(ph, history::TQuantity::Temperature), 25.0);
    EXPECT_EQ(history::PlotValue(ph, history::TQuantity::Current), 12.0);
    EXPECT_EQ(history::PlotValue(guessed, history::TQuantity::PNa), std::nullopt);
    EXPECT_EQ(history::PlotValue(gramsPerLitre, history::TQuantity::Concentration), 2.0);
    EXPECT_EQ(history::PlotValue(failed, history::TQuantity::Current), std::nullopt);
}

} // namespace
