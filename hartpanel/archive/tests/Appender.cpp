// Appends to one file as another program would; the two-process append test starts two of
// these at once. Usage: hartarchive_appender FILE TAG ROUNDS LINES
// Waits until FILE.go exists, then appends ROUNDS times LINES lines "TAG;round;line;padding".
#include "FileAppend.h"

#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s FILE TAG ROUNDS LINES\n", argv[0]);
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const QByteArray tag = argv[2];
    const int rounds = std::atoi(argv[3]);
    const int lines = std::atoi(argv[4]);
    for (int wait = 0; !QFile::exists(file + ".go"); ++wait) {
        if (wait > 2000)
            return 3;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    fileappend::TAppendOptions options;
    options.Header = "header\r\n";
    // Long lines, so that one append is several pages and needs more than one write to mix.
    const QByteArray padding(300, tag.isEmpty() ? 'x' : tag[0]);
    for (int r = 0; r < rounds; ++r) {
        QByteArray bytes;
        for (int k = 0; k < lines; ++k)
            bytes += tag + ';' + QByteArray::number(r) + ';' + QByteArray::number(k) + ';' +
                     padding + "\r\n";
        QString error;
        if (!fileappend::Append(file, bytes, options, &error)) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(error));
            return 1;
        }
    }
    return 0;
}
