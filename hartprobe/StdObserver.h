// The console output of the exchange: every request frame, every answer frame with its status
// and decoded fields, time-outs and rejections, each line also to the traffic log.
#pragma once

#include "DataExchange.h"

#include <QString>
#include <QStringList>

class TApplication;
class TProtocol;

class TStdDataObserver : public TDataObserver {
public:
    // Prints through the application and decodes answers by the protocol; both must outlive
    // the observer.
    TStdDataObserver(TApplication& application, const TProtocol& protocol)
        : application_(application), protocol_(protocol) {}

    void RequestSent(uint16_t command, const uint8_t* frame, int frameLength, int dataLength,
                     bool isShort) override;
    void AnswerReceived(const TAnswer& answer) override;
    void AnswerTimeout() override;
    void RequestRejected() override;

    // The lines as printed; `time` is the time stamp that starts the event lines.
    static QString RequestLine(const QString& time, uint16_t command, const uint8_t* frame,
                               int frameLength, int dataLength, bool isShort);
    static QStringList AnswerLines(const QString& time, const TAnswer& answer,
                                   const TProtocol* protocol);
    static QString TimeoutLine(const QString& time);
    static QString RejectedLine(const QString& time);
    // Hours, minutes and seconds in the locale's long time format.
    static QString TimeStamp();

private:
    void PrintLines(const QStringList& lines);

    TApplication& application_;
    const TProtocol& protocol_;
};
