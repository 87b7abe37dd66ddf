// Finding the HART devices on a line: command 0 in a short frame to each polling address 0..15,
// one attempt each, then command 3 to the long address of every ЛМ analyser that answered, whose
// primary variable's unit tells an ЛМ-310 (pH, mV) from an ЛМ-320 (pNa, g/l).
//
// The scan is a plain sequence of requests and outcomes: the program that owns the line sends
// each request the way it sends any other and reports what came back. Nothing here touches a
// port, a timer or a window, so both programs drive the same sequence and tests drive it with
// literal answers.
#pragma once

#include "HartFrame.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace linescan {

inline constexpr int kPollingAddresses = 16; // 0..15
inline constexpr uint8_t kAnalyserManufacturer = 0x3E;
inline constexpr uint8_t kAnalyserDeviceType = 0x01;
inline constexpr uint16_t kIdentityCommand = 0;
inline constexpr uint16_t kVariablesCommand = 3;

// What a command 0 answer says about its device (HART universal command layout).
struct TIdentity {
    uint8_t Manufacturer = 0; // data byte 1
    uint8_t DeviceType = 0;   // data byte 2
    uint32_t DeviceId = 0;    // data bytes 9..11, most significant first
};

// The identity in the data of a command 0 answer; false when the data is shorter than the 12
// bytes that carry it.
bool ReadIdentity(std::span<const uint8_t> data, TIdentity& out);

enum class TKind { Unknown, LM310, LM320 };

// The analyser kind measuring in a unit: 59 (pH) and 36 (mV) ЛМ-310, 253 (pNa) and 97 (g/l)
// ЛМ-320; any other code Unknown.
TKind KindOfUnit(uint8_t unitCode);
// "ЛМ-310", "ЛМ-320"; empty for Unknown. These are the kind names of the address book.
QString KindName(TKind kind);

// One device that answered command 0.
struct TScanRow {
    int PollingAddress = 0;
    uint8_t ResponseCode = 0; // of the command 0 answer
    bool HasIdentity = false; // false: the answer carried too few data bytes
    TIdentity Identity;
    TKind Kind = TKind::Unknown; // analysers only: learned from command 3
    bool KindAsked = false;      // command 3 was answered, or given up (also by a stop)

    // Manufacturer 0x3E and device type 1.
    bool IsAnalyser() const;
    // Only analysers can be taken into the address book.
    bool Pickable() const { return IsAnalyser(); }
    // The long address of the device: manufacturer (without master and burst bits), device
    // type and the identifier.
    hart::LongAddress LongAddress() const;

    QString AddressText() const; // "5"
    QString SerialText() const;  // the identifier as six hexadecimal digits; empty without one
    QString KindText() const;    // see KindText in LineScan.cpp
};

struct TScanRequest {
    hart::FrameAddress Address;
    uint16_t Command = 0;
};

class TLineScan {
public:
    // The next request to send, or nothing once the scan is complete or stopped. Each request is
    // answered by Answered or NoAnswer before the next one is asked for.
    std::optional<TScanRequest> Next();
    // The request last given by Next was answered (any response code).
    void Answered(uint8_t responseCode, std::span<const uint8_t> data);
    // The request last given by Next got no usable answer (time limit, hang-up, or not sent).
    void NoAnswer();
    // Asks for no further request; the outcome of the one on the line may still be reported.
    void Stop();

    bool Stopped() const { return stopped_; }
    // Next has given nothing: the list is final.
    bool Done() const { return done_; }
    // Requests reported so far, out of all the scan will send as far as it knows now (16
    // polling addresses and one command 3 per analyser found).
    int StepsDone() const { return stepsDone_; }
    int StepsKnown() const;
    // "Адрес 5 (6 из 16)" from the request to polling address 5 on (the address, then its place
    // among the 16 addresses 0–15), "Тип прибора 0A1B2C (1 из 2)"
    // from the first of two analysers' command 3 on, the summary once stopped or done.
    QString ProgressText() const;
    const std::vector<TScanRow>& Rows() const { return rows_; }

private:
    enum class TAsking { Nothing, Identity, Variables };

    int AnalyserCount() const;

    std::vector<TScanRow> rows_;
    int nextAddress_ = 0;
    std::size_t nextKindRow_ = 0;
    TAsking asking_ = TAsking::Nothing; // what the last request asked
    bool awaiting_ = false;             // its outcome has not been reported yet
    int pendingAddress_ = 0;
    std::size_t pendingRow_ = 0;
    int stepsDone_ = 0;
    bool stopped_ = false;
    bool done_ = false;
};

// Column titles of the list: "Адрес опроса", "Серийный номер", "Тип прибора".
QStringList ColumnTitles();
// How long a scan may take, for the operator to read while it runs.
QString DurationNote();
// "Найдено приборов: 2" after a complete scan, "Поиск остановлен. Найдено приборов: 1" after a
// stopped one.
QString SummaryText(std::size_t found, bool stopped);

} // namespace linescan
