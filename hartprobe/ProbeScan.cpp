/*
 * Runs the line scan as a loop between a scan object that chooses the requests and a data manager
 * that sends them. RunLineScan takes a request from TLineScan, sends it, reads what TScanObserver
 * recorded and feeds that back, which decides the next request. The outcome is written on the
 * exchange thread and read on the calling one, so a mutex guards it. The table and the summary are
 * printed once the loop has ended.
 */
#include "ProbeScan.h"

#include "App.h"
#include "DataExchange.h"
#include "LineScan.h"

#include <mutex>

namespace {

// What the exchange thread reported for the request on the line. The data manager calls its
// observers before it releases the waiting Send, so the outcome is in place when Send returns.
class TScanObserver : public TDataObserver {
public:
    // Nothing means that no callback has come since Reset; RunLineScan takes it as a request that
    // never reached the line.
    enum class TOutcome { Nothing, Answer, NoAnswer };

    void Reset() {
        std::lock_guard guard(mutex_);
        outcome_ = TOutcome::Nothing;
    }
    // Copies everything under one lock, so the outcome and its data belong together. The code and
    // data have a meaning only with Answer, since Reset leaves them as they were.
    TOutcome Outcome(uint8_t& responseCode, std::vector<uint8_t>& data) {
        std::lock_guard guard(mutex_);
        responseCode = responseCode_;
        data = data_;
        return outcome_;
    }

    void RequestSent(uint16_t, const uint8_t*, int, int, bool) override {}
    void AnswerReceived(const TAnswer& answer) override {
        std::lock_guard guard(mutex_);
        outcome_ = TOutcome::Answer;
        responseCode_ = answer.Status[0];
        data_.assign(answer.Data.begin(), answer.Data.begin() + answer.DataLength());
    }
    void AnswerTimeout() override { NoAnswer(); }
    // A rejected request counts as silence at that address, so the scan goes on to the next one.
    void RequestRejected() override { NoAnswer(); }

private:
    void NoAnswer() {
        std::lock_guard guard(mutex_);
        outcome_ = TOutcome::NoAnswer;
    }

    std::mutex mutex_;
    TOutcome outcome_ = TOutcome::Nothing;
    uint8_t responseCode_ = 0;
    std::vector<uint8_t> data_;
};

QString Padded(const QString& text, int width) {
    return text.leftJustified(width, QLatin1Char(' '));
}

} // namespace

int RunLineScan(TApplication& application, TDataManager& dataManager) {
    TScanObserver observer;
    // Declared after the observer, so it is destroyed first and the data manager is not left with
    // a dead observer.
    const TObserverScope observing(dataManager, observer);
    // The defaults offered at the console prompts stay what the operator last typed.
    dataManager.SetKeepDefaultAddresses(true);
    application.Print(linescan::DurationNote(), true, false);

    linescan::TLineScan scan;
    bool failed = false;
    while (const std::optional<linescan::TScanRequest> request = scan.Next()) {
        application.ShowProgress(scan.ProgressText());
        TDeviceAddress address;
        address.IsShort = request->Address.isShort;
        address.Address = request->Address.bytes;
        // Must come before Send: otherwise a request that was not sent would show the outcome of
        // the previous address.
        observer.Reset();
        dataManager.Send(request->Command, address, 0, nullptr);
        uint8_t responseCode = 0;
        std::vector<uint8_t> data;
        switch (observer.Outcome(responseCode, data)) {
        case TScanObserver::TOutcome::Answer:
            scan.Answered(responseCode, data);
            break;
        case TScanObserver::TOutcome::NoAnswer:
            scan.NoAnswer();
            break;
        case TScanObserver::TOutcome::Nothing:
            // Not sent at all: the exchange thread has printed why. The other addresses would
            // fail the same way.
            scan.NoAnswer();
            // Ends the loop through Next; the rows found so far are still printed below, and the
            // exit code becomes 1.
            scan.Stop();
            failed = true;
            break;
        }
    }
    application.ClearProgress();

    const QStringList titles = linescan::ColumnTitles();
    // Columns are as wide as their titles. A longer cell is not cut, it only pushes the rest of
    // its row to the right.
    const int addressWidth = static_cast<int>(titles[0].size());
    const int serialWidth = static_cast<int>(titles[1].size());
    if (!scan.Rows().empty()) {
        application.Print(Padded(titles[0], addressWidth) + QStringLiteral("  ") +
                              Padded(titles[1], serialWidth) + QStringLiteral("  ") + titles[2],
                          true, false);
        for (const linescan::TScanRow& row : scan.Rows())
            application.Print(Padded(row.AddressText(), addressWidth) + QStringLiteral("  ") +
                                  Padded(row.SerialText(), serialWidth) + QStringLiteral("  ") +
                                  row.KindText(),
                              true, false);
    }
    application.Print(failed ? QStringLiteral("Поиск не выполнен: запрос не удалось отправить")
                             : linescan::SummaryText(scan.Rows().size(), false),
                      true, false);
    return failed ? 1 : 0;
}
