#include "LineInput.h"

#include <histedit.h>

#include <QByteArray>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <string>
#include <unistd.h>

namespace {

// The prompt and the text to pre-type of the line being read; libedit's callbacks take no
// context of their own, and there is one terminal.
QByteArray g_prompt;
std::wstring g_pending;

char* Prompt(EditLine*) {
    return g_prompt.data();
}

// Characters for the editor: first the pre-typed text, as if the user had typed it, then what
// comes from the terminal, decoded from UTF-8.
int ReadChar(EditLine*, wchar_t* out) {
    if (!g_pending.empty()) {
        *out = g_pending.front();
        g_pending.erase(0, 1);
        return 1;
    }
    std::mbstate_t state{};
    for (;;) {
        char byte = 0;
        const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0 ? 0 : -1;
        wchar_t wc = 0;
        const size_t r = std::mbrtowc(&wc, &byte, 1, &state);
        if (r == static_cast<size_t>(-2))
            continue; // more bytes of the character follow
        if (r == static_cast<size_t>(-1)) {
            state = std::mbstate_t{};
            continue; // not UTF-8: skipped
        }
        *out = wc;
        return 1;
    }
}

class TTerminalInput : public TLineInput {
public:
    TTerminalInput() {
        // The editor works in the C library's character type; Russian prompts and input need
        // UTF-8 there even when the user's locale is not installed.
        if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
            std::setlocale(LC_CTYPE, "C.UTF-8");
        el_ = el_init("hartprobe", stdin, stdout, stderr);
        el_set(el_, EL_EDITOR, "emacs");
        el_set(el_, EL_SIGNAL, 1);
        el_set(el_, EL_PROMPT, &Prompt);
        el_set(el_, EL_GETCFN, &ReadChar);
        // Up and Down walk through the lines typed in this session.
        history_ = history_init();
        HistEvent event;
        history(history_, &event, H_SETSIZE, 1000);
        history(history_, &event, H_SETUNIQUE, 1);
        el_set(el_, EL_HIST, history, history_);
    }
    ~TTerminalInput() override {
        el_end(el_);
        history_end(history_);
    }
    TTerminalInput(const TTerminalInput&) = delete;
    TTerminalInput& operator=(const TTerminalInput&) = delete;

    bool ShowsPrompt() const override { return true; }
    std::optional<QString> ReadLine(const QString& prompt, const QString& preTyped) override {
        g_prompt = prompt.toUtf8();
        g_pending = preTyped.toStdWString();
        int count = 0;
        const char* line = el_gets(el_, &count);
        g_pending.clear();
        if (!line || count <= 0)
            return std::nullopt;
        QString text = QString::fromUtf8(line, count);
        while (text.endsWith(u'\n') || text.endsWith(u'\r'))
            text.chop(1);
        if (KeepInHistory(text, preTyped)) {
            HistEvent event;
            history(history_, &event, H_ENTER, text.toUtf8().constData());
        }
        return text;
    }

private:
    EditLine* el_ = nullptr;
    History* history_ = nullptr;
};

} // namespace

bool TLineInput::KeepInHistory(const QString& line, const QString& preTyped) {
    return !line.trimmed().isEmpty() && line != preTyped;
}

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
