// Records "изменено другим мастером" in a device's change record when its answers begin to carry
// the "configuration changed" bit: once per appearance of the bit, not for every answer while it
// stays. The bit in the answer to a write of this program is this program's own change, which
// the write's own record already holds.
#pragma once

#include "ConfigChangedWatch.h"
#include "DataCore.h"

#include <QString>

#include <functional>

class TAddressManager;

namespace changes {

class TOtherMasterRecorder : public IDataObserver {
public:
    // filesFolder: where "Журнал изменений" lives. onError: told of a record that could not be
    // written, within the handling of the answer; an owner that shows a box queues it to its
    // own object, so that a report still waiting goes with the owner.
    TOtherMasterRecorder(const TAddressManager& addresses, QString filesFolder,
                         std::function<void(const QString& error)> onError);

    void AnswerReceived(const THartAnswer& answer) override;
    void LinkError() override {}
    void AnswerTimeout() override {}

    // Whether the command writes a setting of the analysers.
    static bool IsWrite(uint16_t command);
    // The setting name of its lines.
    static QString SettingName();

private:
    const TAddressManager& addresses_;
    QString filesFolder_;
    std::function<void(const QString&)> onError_;
    TConfigChangedWatch watch_;
};

} // namespace changes
