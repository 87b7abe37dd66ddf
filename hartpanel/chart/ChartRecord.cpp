#include "ChartRecord.h"

#include "MeasItem.h"

namespace chart {

TChartPoint PointOfRecord(const TMeasItem& record) {
    TChartPoint p;
    p.Time = record.Time;
    p.UnitKind = record.UnitKind;
    p.Value = record.Value;
    p.Current = record.Current;
    p.Valid = !record.IsFailure();
    p.Record = &record;
    return p;
}

} // namespace chart
