/*
 * Works out, one request at a time, which devices are on a line and what kind each analyser is.
 * Next hands out a request and marks it as awaited; Answered or NoAnswer then settles it, and a
 * report with nothing awaited is ignored. The polling addresses are asked first and fill the rows;
 * a second pass over those rows asks the analysers for their unit. Row and progress texts are
 * computed from this state on each call. There is no locking, so the caller must keep calls from
 * overlapping.
 */
#include "LineScan.h"

#include <QStringList>

#include <algorithm>

namespace linescan {

namespace {

constexpr std::size_t kIdentityBytes = 12;
constexpr std::size_t kUnitByte = 4; // command 3: loop current (4 bytes), then the PV unit

QString Hex2(uint8_t value) {
    return QStringLiteral("0x") +
           QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

bool ReadIdentity(std::span<const uint8_t> data, TIdentity& out) {
    // On false, out is left untouched. Longer data is accepted and the extra bytes are ignored.
    if (data.size() < kIdentityBytes)
        return false;
    out.Manufacturer = data[1];
    out.DeviceType = data[2];
    // Bytes 0A 1B 2C give 0x0A1B2C, so an identifier read here fits in 24 bits.
    out.DeviceId =
        static_cast<uint32_t>(data[9]) << 16 | static_cast<uint32_t>(data[10]) << 8 | data[11];
    return true;
}

TKind KindOfUnit(uint8_t unitCode) {
    switch (unitCode) {
    case 59: // pH
    case 36: // mV
        return TKind::LM310;
    case 253: // pNa
    case 97:  // g/l
        return TKind::LM320;
    default:
        return TKind::Unknown;
    }
}

QString KindName(TKind kind) {
    switch (kind) {
    case TKind::LM310:
        return QStringLiteral("ЛМ-310");
    case TKind::LM320:
        return QStringLiteral("ЛМ-320");
    // With no default label, a compiler that checks enum switches can point out a kind added
    // later.
    case TKind::Unknown:
        break;
    }
    return QString();
}

// --- TScanRow --------------------------------------------------------------------------------

bool TScanRow::IsAnalyser() const {
    // Both fields must match: another device type of the same manufacturer counts as a foreign
    // device.
    return HasIdentity && Identity.Manufacturer == kAnalyserManufacturer &&
           Identity.DeviceType == kAnalyserDeviceType;
}

hart::LongAddress TScanRow::LongAddress() const {
    // The mask clears the two top bits, which carry master and burst in the frame. Identifier
    // 0x0A1B2C of an analyser gives 3E 01 0A 1B 2C. Without an identity the result is all zeros.
    return {static_cast<uint8_t>(Identity.Manufacturer & 0x3F), Identity.DeviceType,
            static_cast<uint8_t>(Identity.DeviceId >> 16),
            static_cast<uint8_t>(Identity.DeviceId >> 8), static_cast<uint8_t>(Identity.DeviceId)};
}

QString TScanRow::AddressText() const {
    return QString::number(PollingAddress);
}

QString TScanRow::SerialText() const {
    if (!HasIdentity)
        return QString();
    // The width is only a minimum, so the mask is what limits the text to six digits; 0x12 gives
    // "000012".
    return QStringLiteral("%1")
        .arg(Identity.DeviceId & 0xFFFFFF, 6, 16, QLatin1Char('0'))
        .toUpper();
}

QString TScanRow::KindText() const {
    if (IsAnalyser()) {
        if (Kind != TKind::Unknown)
            return KindName(Kind);
        // KindAsked separates an analyser whose unit is still to be asked from one whose unit
        // could not be learned.
        return KindAsked ? QStringLiteral("анализатор ЛМ, тип не определён")
                         : QStringLiteral("анализатор ЛМ");
    }
    if (!HasIdentity)
        return ResponseCode ? QStringLiteral("другой прибор HART (ответ без идентификатора, код "
                                             "ответа %1)")
                                  .arg(Hex2(ResponseCode))
                            : QStringLiteral("другой прибор HART (ответ без идентификатора)");
    return QStringLiteral("другой прибор HART (изготовитель %1, тип %2)")
        .arg(Hex2(Identity.Manufacturer), Hex2(Identity.DeviceType));
}

// --- TLineScan -------------------------------------------------------------------------------

std::optional<TScanRequest> TLineScan::Next() {
    // Report the outcome before calling this: an unreported request is given up here without
    // counting as a step, and its late report would be taken for that of the next request.
    awaiting_ = false;
    if (stopped_ || done_) {
        // The list is final: analysers not yet asked for their unit stay without a kind.
        for (TScanRow& row : rows_)
            row.KindAsked = row.KindAsked || row.IsAnalyser();
        done_ = true;
        return std::nullopt;
    }
    if (nextAddress_ < kPollingAddresses) {
        awaiting_ = true;
        asking_ = TAsking::Identity;
        // The cursor moves on as the address is handed out, so a silent address is not asked
        // again.
        pendingAddress_ = nextAddress_++;
        TScanRequest request;
        request.Address.isShort = true;
        // Master bit 0, burst bit 0: asked as the secondary master, as every request of both
        // programs.
        request.Address.bytes[0] = static_cast<uint8_t>(pendingAddress_);
        request.Command = kIdentityCommand;
        return request;
    }
    // By now all addresses have been asked and rows_ no longer grows, so row indexes stay valid.
    // With two analysers followed by two other devices, rows 0 and 1 are asked, then the cursor
    // runs to 4 and the scan ends.
    while (nextKindRow_ < rows_.size() && !rows_[nextKindRow_].IsAnalyser())
        ++nextKindRow_;
    if (nextKindRow_ < rows_.size()) {
        awaiting_ = true;
        asking_ = TAsking::Variables;
        pendingRow_ = nextKindRow_++;
        TScanRequest request;
        request.Address.isShort = false;
        request.Address.bytes = rows_[pendingRow_].LongAddress();
        request.Command = kVariablesCommand;
        return request;
    }
    done_ = true;
    return std::nullopt;
}

void TLineScan::Answered(uint8_t responseCode, std::span<const uint8_t> data) {
    if (!awaiting_)
        return;
    if (asking_ == TAsking::Identity) {
        TScanRow row;
        row.PollingAddress = pendingAddress_;
        row.ResponseCode = responseCode;
        // The row is kept even if this fails: an error answer without data still proves that a
        // device is at the address.
        row.HasIdentity = ReadIdentity(data, row.Identity);
        rows_.push_back(row);
    } else {
        TScanRow& row = rows_[pendingRow_];
        row.KindAsked = true;
        // The unit is byte 4, so at least five data bytes are needed. An error code or shorter
        // data leaves the kind Unknown, with the row marked as asked.
        if (responseCode == 0 && data.size() > kUnitByte)
            row.Kind = KindOfUnit(data[kUnitByte]);
    }
    awaiting_ = false;
    ++stepsDone_;
}

void TLineScan::NoAnswer() {
    if (!awaiting_)
        return;
    // A silent polling address leaves no row, but an analyser silent to command 3 keeps its row
    // and is marked as asked.
    if (asking_ == TAsking::Variables)
        rows_[pendingRow_].KindAsked = true;
    awaiting_ = false;
    ++stepsDone_;
}

void TLineScan::Stop() {
    // Only a flag: an awaited request can still be reported and counted, and done_ is set by the
    // following Next.
    stopped_ = true;
}

int TLineScan::AnalyserCount() const {
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(),
                                          [](const TScanRow& r) { return r.IsAnalyser(); }));
}

int TLineScan::StepsKnown() const {
    // The total grows during the first pass as analysers turn up: two of them make it 16 + 2 = 18.
    return kPollingAddresses + AnalyserCount();
}

QString TLineScan::ProgressText() const {
    // After a stop, the text of the request on the line stays until its outcome is reported; the
    // summary then appears without waiting for Next.
    if (done_ || (stopped_ && !awaiting_))
        return SummaryText(rows_.size(), stopped_);
    if (asking_ == TAsking::Identity)
        return QStringLiteral("Адрес %1 (%2 из %3)")
            .arg(pendingAddress_)
            .arg(pendingAddress_ + 1)
            .arg(kPollingAddresses);
    if (asking_ == TAsking::Variables) {
        int index = 0;
        // Counting up to and including the pending row gives a place starting from 1: for
        // analyser, foreign, analyser with pendingRow_ 2 it is 1 + 0 + 1 = 2.
        for (std::size_t i = 0; i <= pendingRow_; ++i)
            index += rows_[i].IsAnalyser();
        return QStringLiteral("Тип прибора %1 (%2 из %3)")
            .arg(rows_[pendingRow_].SerialText())
            .arg(index)
            .arg(AnalyserCount());
    }
    // Reached before the first Next, when nothing has been asked.
    return QString();
}

QStringList ColumnTitles() {
    return {QStringLiteral("Адрес опроса"), QStringLiteral("Серийный номер"),
            QStringLiteral("Тип прибора")};
}

QString DurationNote() {
    // The numbers are written out, so a change of kPollingAddresses has to be repeated here. The
    // estimate is for a silent line; each analyser found adds a command 3 request.
    return QStringLiteral("Опрашиваются адреса 0–15, по одному запросу на адрес. Молчащий адрес "
                          "ждёт ответа 2 с, так что на линии без приборов поиск длится около "
                          "32 с (16 × 2 с).");
}

QString SummaryText(std::size_t found, bool stopped) {
    // ProgressText passes the number of rows, so foreign devices and answers without an identity
    // count too.
    const QString count = QStringLiteral("Найдено приборов: %1").arg(found);
    return stopped ? QStringLiteral("Поиск остановлен. ") + count : count;
}

} // namespace linescan
