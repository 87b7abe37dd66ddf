/*
 * Two counts become one Russian question. The total picks the noun's ending and the unarchived
 * count picks the verb, both through the same choice of number form, so the two can differ: 30 and
 * 21 give "записей" but "попадёт".
 */
#include "RemovalQuestion.h"

namespace input {

namespace {

// Russian agreement with a number: 1, 21, 31 …; 2–4, 22–24 …; the rest (11–14 among them).
enum class TForm { One, Few, Many };

TForm FormOf(int n) {
    // The last two digits overrule the last one: 111 ends in 1, but its remainder 11 sends it to
    // Many.
    const int lastTwo = n % 100;
    const int last = n % 10;
    if (last == 1 && lastTwo != 11)
        return TForm::One;
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        return TForm::Few;
    return TForm::Many;
}

} // namespace

QString RecordCountText(int n) {
    switch (FormOf(n)) {
    case TForm::One:
        return QStringLiteral("%1 запись").arg(n);
    case TForm::Few:
        return QStringLiteral("%1 записи").arg(n);
    case TForm::Many:
        break;
    }
    return QStringLiteral("%1 записей").arg(n);
}

QString RemovalQuestion(int count, int unarchived) {
    if (count <= 0 || unarchived <= 0)
        return {};
    const QString ask = QStringLiteral("Удалить %1?").arg(RecordCountText(count));
    // Here the number itself decides, not its form: 21 takes "запись", yet the pronoun stays
    // "Они".
    if (unarchived >= count)
        return ask + (count == 1 ? QStringLiteral(" Она не попадёт в архив.")
                                 : QStringLiteral(" Они не попадут в архив."));
    const bool one = FormOf(unarchived) == TForm::One;
    return ask + QStringLiteral(" %1 из них ещё не в архиве и не %2 в него.")
                     .arg(unarchived)
                     .arg(one ? QStringLiteral("попадёт") : QStringLiteral("попадут"));
}

} // namespace input
