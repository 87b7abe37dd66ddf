// The nine console commands. Each is a class with static operations, registered through its
// TAction descriptor (ActionClass<T>).
#pragma once

#include "App.h"

#include <QString>

#define HARTPROBE_ACTION                                                                           \
    static QString Word();                                                                         \
    static QString Syntax();                                                                       \
    static QString Description();                                                                  \
    static void Execute(const QString& line)

class THelpAction {
public:
    HARTPROBE_ACTION;
};
class TCommandListAction {
public:
    HARTPROBE_ACTION;
};
class TSendCommandAction {
public:
    HARTPROBE_ACTION;
};
class TSetPortAction {
public:
    HARTPROBE_ACTION;
};
class TSetPreambulsAction {
public:
    HARTPROBE_ACTION;
};
class TSetLogFileAction {
public:
    HARTPROBE_ACTION;
};
class TSetCommandFormatAction {
public:
    HARTPROBE_ACTION;
};
class TRepeatAction {
public:
    HARTPROBE_ACTION;
};
class TQuitAction {
public:
    HARTPROBE_ACTION;
};

#undef HARTPROBE_ACTION

// Registers the nine commands in help order: ?, l, s, n, p, f, cf, r, q.
void RegisterActions(TApplication& application);

// The argument of "n", "p", "f" and "cf": the line from the second character after the length
// of the command word on, blanks and control characters trimmed. Spaces typed before the word
// therefore shift it.
QString ActionArgument(const QString& line, const QString& word);
