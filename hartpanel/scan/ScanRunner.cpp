/*
 * Drives a line scan as a chain of zero-delay timer events: each Step takes the next request from
 * scan_, puts it through the engine, feeds the answer or its absence back and schedules the next
 * Step. Stop only marks the scan and the shared flag, so the end still comes through Step, once
 * scan_ has no more requests. BookNumbersText stands apart and looks an identifier up in the
 * address book.
 */
#include "ScanRunner.h"

#include "AddressManager.h"
#include "DataCore.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <vector>

TScanRunner::TScanRunner(TDataManager& engine, QObject* parent)
    : QObject(parent), engine_(engine) {}

TScanRunner::~TScanRunner() {
    // A request of this scan that still waits for the line is given up.
    *stopRequested_ = true;
}

bool TScanRunner::Start() {
    if (running_)
        return false;
    scan_ = linescan::TLineScan();
    stopRequested_ = std::make_shared<bool>(false);
    running_ = true;
    QTimer::singleShot(0, this, &TScanRunner::Step);
    return true;
}

void TScanRunner::Stop() {
    if (!running_)
        return;
    scan_.Stop();
    *stopRequested_ = true;
}

void TScanRunner::Step() {
    if (!running_)
        return;
    const std::optional<linescan::TScanRequest> request = scan_.Next();
    if (!request) {
        // Cleared before the signals, so a slot on Finished can already call Start again.
        running_ = false;
        emit Progress();
        emit Finished();
        return;
    }
    emit Progress();

    // The wait runs the event loop: the owner may stop the scan meanwhile, or even free it.
    QPointer<TScanRunner> alive(this);
    // The lambda holds its own share of the flag and not this, so it stays valid if the runner is
    // freed during the wait.
    const std::shared_ptr<bool> stop = stopRequested_;
    THartAnswer answer;
    const TExchangeResult result = engine_.RequestDirect(
        request->Command, request->Address, nullptr, 0, answer, [stop] { return *stop; });
    if (!alive)
        return;
    if (result == erAnswer)
        scan_.Answered(answer.ResponseCode,
                       {answer.Data.data(), static_cast<std::size_t>(answer.DataLength())});
    else
        scan_.NoAnswer();
    emit Progress();
    QTimer::singleShot(0, this, &TScanRunner::Step);
}

QString BookNumbersText(const TAddressManager& book, uint32_t deviceId) {
    const hart::LongAddress wanted = hart::AnalyserLongAddress(deviceId);
    std::vector<int> numbers;
    for (int i = 0; i < book.Count(); ++i) {
        hart::LongAddress address{};
        const TAddressItem& item = book.Items(i);
        if (TAddressManager::TryLongAddress(item.SerialNumber, address) && address == wanted)
            numbers.push_back(item.DeviceNumber);
    }
    // Sorted as numbers, before they become text, so 9 comes before 10.
    std::sort(numbers.begin(), numbers.end());
    QStringList texts;
    for (int n : numbers)
        texts << QString::number(n);
    return texts.join(QStringLiteral(", "));
}
