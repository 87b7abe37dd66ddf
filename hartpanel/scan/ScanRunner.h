// The line scan of hartpanel: runs the scan sequence (linescan::TLineScan) through the
// transaction engine, one exchange at a time, so that polls and page requests wait their turn
// as they do for each other. Window-free; the scan dialog only shows what it reports.
#pragma once

#include "LineScan.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

class TAddressManager;
class TDataManager;

class TScanRunner : public QObject {
    Q_OBJECT
public:
    explicit TScanRunner(TDataManager& engine, QObject* parent = nullptr);
    ~TScanRunner() override;

    // Starts a new scan from polling address 0 with an empty list. The exchanges run from the
    // event loop, one step per event, so Start returns at once. False while a scan is running
    // (also one that is stopping).
    bool Start();
    // No further frame goes out; the exchange on the line ends as it would, and then the scan
    // finishes. A request still waiting for the line is given up unsent.
    void Stop();
    bool Running() const { return running_; }
    const linescan::TLineScan& Scan() const { return scan_; }

signals:
    // After each step: the progress text, the step counts or the list may have changed.
    void Progress();
    // The scan is complete or stopped; the list is final.
    void Finished();

private:
    void Step();

    TDataManager& engine_;
    linescan::TLineScan scan_;
    bool running_ = false;
    // Shared with the request on the line, which asks it just before its hand-over.
    std::shared_ptr<bool> stopRequested_ = std::make_shared<bool>(false);
};

// The device numbers of the address-book entries that reach this identifier (3E 01 and its 24
// bits), "0" or "0, 3"; empty when none does.
QString BookNumbersText(const TAddressManager& book, uint32_t deviceId);
