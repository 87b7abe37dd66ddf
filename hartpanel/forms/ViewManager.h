// TViewManager: the second answer observer. Where the measurement model stores what an answer
// says, the view manager writes it into the main window: the current-measurement panel after
// a poll of the current device, the fields and status icons of the "Контроль" and
// "Настройка" pages after their reads and writes, and the analyser's identity after the
// address dialog's check. It runs after TProject for every answer, so the record a poll
// produced already exists.
#pragma once

#include "AnswerView.h"
#include "DataCore.h"

#include <QString>

#include <cstdint>
#include <functional>

class TAddressManager;
class TMeasItem;
class TModePages;
class TProject;
class TfmMain;

class TViewManager : public TDispatchingObserver {
public:
    TViewManager(TDataManager& dataManager, const TAddressManager& addresses, TProject& project);

    // The window is created after the observer; until it is attached answers show nothing.
    void SetMainForm(TfmMain* form);
    // The parts of the window the observer writes to (SetMainForm sets all three).
    void Attach(TModePages* pages, std::function<int()> currentDevice,
                std::function<void(const TMeasItem&)> showMeasurement);

    // What the pages tell the decoders before commands whose answer does not name its subject.
    int32_t Selector = 0;

    // A failed poll of the current device shows the failure record it gave at once.
    void LinkError() override { ShowFailedPoll(); }
    void AnswerTimeout() override { ShowFailedPoll(); }

    // The identity text of a command 0 answer: nine lines, or the response text of its status
    // word when the answer is not a complete success.
    QString IdentityText(const THartAnswer& answer, int deviceNumber) const;

protected:
    void DefaultHandler(const THartAnswer& answer) override;

private:
    void RegisterHandlers();
    void ShowFailedPoll();
    // The last record of the current device, or null.
    const TMeasItem* CurrentLastRecord() const;
    bool IsCurrentDevice(const hart::LongAddress& address) const;
    QString ResponseTextOf(uint16_t status, int deviceNumber) const;

    void OnPoll(const THartAnswer& a);
    // An answer of the pages' commands into their widgets (AnswerView.h says what it shows).
    void ShowOnPages(const THartAnswer& a);
    void Show(const answerview::TAnswerView& view, uint16_t status);

    TDataManager& dataManager_;
    const TAddressManager& addresses_;
    TProject& project_;
    TModePages* pages_ = nullptr;
    std::function<int()> currentDevice_;
    std::function<void(const TMeasItem&)> showMeasurement_;
};
