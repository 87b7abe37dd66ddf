// Loading time of a large address book file: 131072 entries (128 k), each device number once,
// and the same count all naming one device number (the file a damaged or hostile tool could
// leave). Usage: addressbook_bench [entries]
#include "AddressManager.h"
#include "DeviceKinds.h"
#include "DeviceRegistry.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

void AppendInt(QByteArray& out, int32_t v) {
    char le[4];
    qToLittleEndian<int32_t>(v, le);
    out.append(le, 4);
}

void AppendText(QByteArray& out, const QByteArray& text) {
    AppendInt(out, static_cast<int32_t>(text.size()));
    out.append(text);
}

// The book file of `count` entries; the device number of entry i is number(i).
template <typename F> QByteArray BookBytes(int count, F number) {
    const QByteArray kind = QByteArray::fromHex("CBCC2D333130"); // "ЛМ-310" in Windows-1251
    QByteArray out;
    AppendInt(out, count);
    for (int i = 0; i < count; ++i) {
        AppendInt(out, number(i));
        AppendText(out, kind);
        AppendText(out, QByteArray::number(i, 16).toUpper());
        AppendText(out, QByteArray("comment"));
    }
    return out;
}

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Prints the wall and processor time of loading the bytes (a busy machine stretches the first).
void Load(TAddressManager& book, const QByteArray& bytes, const char* what) {
    QElapsedTimer timer;
    timer.start();
    const double cpu0 = CpuSeconds();
    book.LoadFromBytes(bytes);
    const double cpu = CpuSeconds() - cpu0;
    std::printf("%s: %.3f s processor, %.3f s wall, %d in the book\n", what, cpu,
                static_cast<double>(timer.nsecsElapsed()) / 1e9, book.Count());
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 128 * 1024;
    TDeviceRegistry registry;
    RegisterAnalyserKinds(registry);
    TAddressManager book(registry);

    std::printf("%d entries\n", count);
    Load(book, BookBytes(count, [](int i) { return i; }), "distinct device numbers");
    const bool all = book.Count() == count;
    Load(book, BookBytes(count, [](int) { return 7; }), "one device number");
    return all && book.Count() == 1 ? 0 : 1;
}
