// The question the table asks before it removes readings that have not reached the archive.
#pragma once

#include <QString>

namespace input {

// The question for removing `count` readings of which `unarchived` are not in the archive
// yet, e.g. "Удалить 3 записи? Они не попадут в архив."; empty when nothing would be lost
// (there is nothing to ask then).
QString RemovalQuestion(int count, int unarchived);

// "запись", "записи" or "записей" after the number n, with n.
QString RecordCountText(int n);

} // namespace input
