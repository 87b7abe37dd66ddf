// The chart point that stands for a measurement record. The window adds the records it shows
// through this, and removes them again by the record's address.
#pragma once

#include "ChartTypes.h"

class TMeasItem;

namespace chart {

// Time, unit kind, value and current of the record; a failure record is marked not valid and
// is never plotted. A record whose unit is not known (UnitUnknown) gets the unknown unit kind:
// it is plotted in the loop current's view only. Record = &record, the key of
// TMeasGraphic::RemovePoint.
TChartPoint PointOfRecord(const TMeasItem& record);

} // namespace chart
