// Where the console reads its lines: a terminal with line editing (the default of a prompt is
// already typed and can be edited; Up and Down recall the lines typed in this session), or a
// plain stream (pipes, tests), where an empty line at a prompt that offers a default accepts
// that default.
#pragma once

#include <QString>

#include <cstdio>
#include <memory>
#include <optional>

class TLineInput {
public:
    virtual ~TLineInput() = default;
    // Whether ReadLine shows the prompt itself (otherwise the caller prints it first).
    virtual bool ShowsPrompt() const = 0;
    // One line without its line end; nullopt at the end of input.
    virtual std::optional<QString> ReadLine(const QString& prompt, const QString& preTyped) = 0;

    // Line editing when standard input is a terminal, plain reading otherwise.
    static std::unique_ptr<TLineInput> ForStandardInput();

    // Whether a line read at a terminal joins the session's history (Up and Down): what the
    // user typed or edited, not a blank line nor a pre-typed default accepted unchanged.
    static bool KeepInHistory(const QString& line, const QString& preTyped);
};

class TStreamInput : public TLineInput {
public:
    explicit TStreamInput(FILE* stream) : stream_(stream) {}
    bool ShowsPrompt() const override { return false; }
    std::optional<QString> ReadLine(const QString& prompt, const QString& preTyped) override;

private:
    FILE* stream_;
};
