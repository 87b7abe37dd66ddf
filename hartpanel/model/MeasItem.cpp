/*
 * Creates, appends and removes the records of one stream, which owns them through unique_ptr.
 */
#include "MeasItem.h"

#include <algorithm>

std::unique_ptr<TMeasItem> TMeasStream::NewRecord() {
    auto record = std::make_unique<TMeasItem>();
    record->Time = QDateTime::currentDateTime();
    record->Stream = this;
    return record;
}

TMeasItem* TMeasStream::AppendRecord(std::unique_ptr<TMeasItem> record) {
    // Set again so that the back pointer names the stream taking ownership.
    record->Stream = this;
    records_.push_back(std::move(record));
    // Records live on the heap, so this pointer survives growth of the vector until the record is
    // removed.
    return records_.back().get();
}

TMeasItem* TMeasStream::AddRecord() {
    return AppendRecord(NewRecord());
}

void TMeasStream::RemoveRecord(const TMeasItem* record) {
    const auto it = std::find_if(records_.begin(), records_.end(),
                                 [record](const auto& r) { return r.get() == record; });
    if (it != records_.end())
        records_.erase(it);
}
