// Measurement records as chart points.
#include "ChartRecord.h"
#include "ChartScale.h"
#include "MeasItem.h"

#include <gtest/gtest.h>

using namespace chart;

namespace {

TMeasItem Record(uint8_t kind, double value, double current, uint16_t status) {
    TMeasItem r;
    r.Time = QDateTime(QDate(2026, 12, 15), QTime(11, 30, 15));
    r.UnitKind = kind;
    r.Value = value;
    r.Current = current;
    r.Status = status;
    return r;
}

TEST(PointOfRecord, CarriesTheFieldsTheChartPlots) {
    const TMeasItem r = Record(3, 0.0025, 11.5, 0);
    const TChartPoint p = PointOfRecord(r);
    EXPECT_EQ(p.Record, &r);
    EXPECT_EQ(p.Time, r.Time);
    EXPECT_TRUE(Belongs(p, kKindConcentration));
    EXPECT_DOUBLE_EQ(ChartValue(p, kKindConcentration), 2.5);
    EXPECT_DOUBLE_EQ(ChartValue(p, kKindCurrent), 11.5);
    EXPECT_FALSE(Belongs(p, kKindPNa));
}

TEST(PointOfRecord, DeviceStatusBitsStillPlotFailuresNever) {
    // Response code 0 with device status 0x40: a reading with all its values.
    EXPECT_TRUE(Belongs(PointOfRecord(Record(0, 7, 12, 0x4000)), kKindPH));
    // A failure record has zero values; it must not draw a 0 mA point on the current chart.
    for (const uint16_t status : {uint16_t(0x0010), uint16_t(0xFFFF), uint16_t(0xFFFE)}) {
        const TChartPoint p = PointOfRecord(Record(0, 0, 0, status));
        EXPECT_FALSE(Belongs(p, kKindCurrent)) << status;
        EXPECT_FALSE(Belongs(p, kKindPH)) << status;
    }
}

// A reading read back without its unit: in no value view (it would sit in a wrong decade), but
// in the view of the loop current.
TEST(PointOfRecord, UnknownUnitOnlyInTheCurrentView) {
    for (const uint8_t kind : {uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(3)}) {
        TMeasItem r = Record(kind, 0.3, 9.5, 0);
        r.UnitUnknown = true;
        const TChartPoint p = PointOfRecord(r);
        for (const int view : {kKindPH, kKindMillivolt, kKindPNa, kKindConcentration})
            EXPECT_FALSE(Belongs(p, view)) << int(kind) << " in " << view;
        EXPECT_TRUE(Belongs(p, kKindCurrent)) << int(kind);
        EXPECT_DOUBLE_EQ(ChartValue(p, kKindCurrent), 9.5);
    }
}

} // namespace
