// The protocol description: the commands, their request and answer fields and the status
// texts, all read from "Protocol.xml" at start-up, and the five parameter formats that turn a
// typed value into request bytes and answer bytes back into text.
#pragma once

#include "HartError.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// A protocol file that cannot be read or does not follow the format, or a request value that
// does not fit its frame.
class EProtocolError : public hart::TError {
public:
    explicit EProtocolError(const QString& message)
        : hart::TError(hart::TErrorKind::Protocol, message) {}
};

enum TParamFormat : uint8_t { pfByte, pfBin, pfFloat, pfText, pfDate };

struct TCommandParam {
    QString Name;
    TParamFormat Format = pfByte;
    int Length = 0;
};

struct TCommand {
    int Id = 0;
    QString Desc;
    std::vector<TCommandParam> InParams;
    std::vector<TCommandParam> OutParams;
};

struct TStatus {
    int Id = 0; // the two status bytes, the response code as the high byte
    QString Text;
};

class TProtocol {
public:
    // Loads the file; raises EProtocolError when it is missing, unreadable or malformed.
    static TProtocol LoadFromFile(const QString& fileName);
    // Loads a document held in memory; `source` names it in error messages.
    static TProtocol LoadFromBytes(const QByteArray& bytes, const QString& source = QString());

    int CommandCount() const { return static_cast<int>(commands_.size()); }
    const TCommand& Commands(int index) const { return commands_.at(static_cast<size_t>(index)); }
    int StatusCount() const { return static_cast<int>(statuses_.size()); }
    const TStatus& Statuses(int index) const { return statuses_.at(static_cast<size_t>(index)); }
    // First entry in file order with that number, or nullptr.
    const TCommand* FindCommand(int id) const;
    const TStatus* FindStatus(int id) const;

private:
    std::vector<TCommand> commands_;
    std::vector<TStatus> statuses_;
};

// Parameter format by its name in the file, letter case ignored; unknown names are pfByte.
TParamFormat ParamFormatFromName(const QString& name);

// Number of request or answer bytes a field of this format takes. For a text field of length
// 0 that is the text's own length (request) or the rest of the answer data (answer).
int ParamSize(TParamFormat format, int length, const QString& text);

// Checks a typed value; a text value is cut or padded with zero characters to its length.
// `currentYear` places two-digit years of dates; 0 means the current year of the clock.
bool ValidateParam(QString& text, TParamFormat format, int length, int currentYear = 0);

// Appends the packed value (already validated) at `offset` and advances it. Raises
// EProtocolError when the value does not fit into `capacity` bytes; nothing is written then.
void EncodeParam(const QString& text, TParamFormat format, int length, uint8_t* data, int capacity,
                 int& offset);

// Reads one answer field at `offset` from the `dataLength` bytes held and advances the offset
// by the field's size. A field that is not wholly inside the data gives kNoData.
QString DecodeParam(const uint8_t* data, int dataLength, int length, TParamFormat format,
                    int& offset);

inline const char* const kNoData = "нет данных";

// A widened single as the program prints it: up to 15 significant digits, fixed notation for
// magnitudes from 0.00001 and up to 15 integer digits, otherwise scientific (1E20, 1,5E-6);
// trailing zeros dropped; the locale's decimal separator.
QString FormatGeneralFloat(double value);

// The year a one- or two-digit year stands for: the hundred years from currentYear - 50.
int ExpandTwoDigitYear(int year, int currentYear);
