// Feeds arbitrary bytes to the console tester's parsing of typed lines: the split into words,
// integers (decimal, "$" and "0x" hexadecimal), the Boolean of the options, unique and polling
// addresses and the argument of the one-argument commands. Each line of the input is parsed
// whole and word by word. Besides not crashing, what is accepted must be what was typed:
// an integer prints back to the same value, an address to the same digits, a word holds no
// blank outside quotes.
#include "App.h"
#include "ConsoleCommands.h"
#include "DataExchange.h"
#include "TextConv.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void ParseValue(const QString& text) {
    int value = 0;
    if (probe::TryParseInt(text, value)) {
        int again = 0;
        Check(probe::TryParseInt(QString::number(value), again) && again == value);
    }
    bool flag = false;
    probe::TryParseBool(text, flag);

    TDeviceAddress address;
    if (ParseLongAddress(text, address)) {
        Check(!address.IsShort && address.Text() == text.toUpper());
        TDeviceAddress again;
        Check(ParseLongAddress(address.Text(), again) && again.Address == address.Address);
    }
    if (ParseShortAddress(text, address)) {
        Check(address.IsShort && address.Address[0] <= 15);
        TDeviceAddress again;
        Check(ParseShortAddress(address.Text(), again) && again.Address == address.Address);
    }
}

void ParseLine(const QString& line) {
    ParseValue(line);
    qsizetype kept = 0;
    for (const QString& word : TApplication::SplitWords(line)) {
        Check(!word.isEmpty());
        if (!word.contains(u'"') && !word.contains(u'\''))
            Check(!word.contains(u' '));
        kept += word.size();
        ParseValue(word);
    }
    Check(kept <= line.size());

    for (const char* command : {"n", "p", "f", "cf", "?"}) {
        const QString argument = ActionArgument(line, QString::fromLatin1(command));
        Check(argument.size() <= line.size());
        if (!argument.isEmpty())
            Check(argument.front().unicode() > ' ' && argument.back().unicode() > ' ');
        ParseValue(argument);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    for (const QByteArray& line : input.split('\n'))
        ParseLine(QString::fromUtf8(line));
    return 0;
}
