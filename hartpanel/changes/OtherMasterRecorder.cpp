/*
 * Follows the analysers' answers and appends one line to a device's change record when the bit
 * newly appears in an answer to anything but a write command. The watch keeps its state by device
 * number, so an answer is first matched to the address book, and one that matches no entry is
 * dropped.
 */
#include "OtherMasterRecorder.h"

#include "AddressManager.h"
#include "ChangeLog.h"
#include "CommandSet.h"
#include "LoginName.h"

#include <QDateTime>

namespace changes {

TOtherMasterRecorder::TOtherMasterRecorder(const TAddressManager& addresses, QString filesFolder,
                                           std::function<void(const QString&)> onError)
    : addresses_(addresses), filesFolder_(std::move(filesFolder)), onError_(std::move(onError)) {}

bool TOtherMasterRecorder::IsWrite(uint16_t command) {
    using namespace lmcmd;
    switch (command) {
    case kWriteDamping:
    case kWriteRange:
    case kSetOutputCurrent:
    case kWriteRangeUnit:
    case kWriteParameter:
    case kWriteTemperatureMode:
    case kWriteElectrodeChecks:
    case kWriteCalibration:
        return true;
    default:
        return false;
    }
}

QString TOtherMasterRecorder::SettingName() {
    return QStringLiteral("Конфигурация");
}

void TOtherMasterRecorder::AnswerReceived(const THartAnswer& answer) {
    const int device = addresses_.FindNumberByAddress(answer.Address);
    // Appeared has to run before IsWrite, so that the watch marks the bit as set even in the
    // answer to a write. In the other order, a bit raised by kWriteDamping would be recorded as
    // another master's at the next read.
    if (device < 0 || !watch_.Appeared(device, answer.DeviceStatus) || IsWrite(answer.Command))
        return;
    const TAddressItem* item = addresses_.FindItem(device);
    TChangeRecord record;
    record.Time = QDateTime::currentDateTime();
    record.User = appfiles::LoginName();
    record.Device = device;
    record.Serial = item ? item->SerialNumber : QString();
    record.Setting = SettingName();
    record.Outcome = TOutcome::OtherMaster;
    QString error;
    if (!Append(filesFolder_, device, {record}, &error) && onError_)
        onError_(error); // the owner queues it: this runs within the handling of an answer
}

} // namespace changes
