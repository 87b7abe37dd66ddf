#include "LineInput.h"

#include <editline/readline.h>

#include <QByteArray>

#include <cstdlib>
#include <unistd.h>

namespace {

// libedit calls the start-up hook with no argument, so the text to pre-type waits here.
QByteArray g_preTyped;

int InsertPreTyped() {
    if (!g_preTyped.isEmpty())
        rl_insert_text(g_preTyped.constData());
    return 0;
}

class TTerminalInput : public TLineInput {
public:
    TTerminalInput() { rl_startup_hook = InsertPreTyped; }
    bool ShowsPrompt() const override { return true; }
    std::optional<QString> ReadLine(const QString& prompt, const QString& preTyped) override {
        g_preTyped = preTyped.toUtf8();
        char* line = readline(prompt.toUtf8().constData());
        g_preTyped.clear();
        if (!line)
            return std::nullopt;
        QString text = QString::fromUtf8(line);
        std::free(line);
        return text;
    }
};

} // namespace

std::optional<QString> TStreamInput::ReadLine(const QString&, const QString& preTyped) {
    QByteArray bytes;
    bool any = false;
    for (int c; (c = std::fgetc(stream_)) != EOF;) {
        any = true;
        if (c == '\n')
            break;
        bytes.append(static_cast<char>(c));
    }
    if (!any)
        return std::nullopt;
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    if (bytes.isEmpty() && !preTyped.isEmpty())
        return preTyped;
    return QString::fromUtf8(bytes);
}

std::unique_ptr<TLineInput> TLineInput::ForStandardInput() {
    if (isatty(STDIN_FILENO))
        return std::make_unique<TTerminalInput>();
    return std::make_unique<TStreamInput>(stdin);
}
