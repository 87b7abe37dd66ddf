// The nine console commands as one table: the word typed, the arguments "?" shows, the help
// text and the handler.
#pragma once

#include "App.h"

#include <QString>

#include <vector>

class TDataManager;
class TProtocol;

// The commands in help order: ?, l, s, n, p, f, cf, r, q. They work on the objects given,
// which must outlive the table.
std::vector<TConsoleCommand> ConsoleCommands(TApplication& application, TDataManager& dataManager,
                                             const TProtocol& protocol);

// The argument of "n", "p", "f" and "cf": the line from the second character after the length
// of the command word on, blanks and control characters trimmed. Spaces typed before the word
// therefore shift it.
QString ActionArgument(const QString& line, const QString& word);
