#include "ChartRecord.h"

#include "CommandSet.h"
#include "MeasItem.h"

namespace chart {

TChartPoint PointOfRecord(const TMeasItem& record) {
    TChartPoint p;
    p.Time = record.Time;
    // A value whose unit is a guess would sit in a wrong decade: it belongs to no value view,
    // only to the view of the loop current.
    p.UnitKind = record.UnitUnknown ? uint8_t{lmcmd::kUnitUnknown} : record.UnitKind;
    p.Value = record.Value;
    p.Current = record.Current;
    p.Valid = !record.IsFailure();
    p.Record = &record;
    return p;
}

} // namespace chart
