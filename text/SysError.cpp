/*
 * Turns an errno value into a message with the code's symbolic name in brackets. A fixed table of
 * Russian texts is searched first, and the C library's own description serves for the rest, so an
 * unknown number still gives a message.
 */
#include "SysError.h"

#include <cerrno>
#include <cstring>

namespace syserror {

QString Describe(int err) {
    // On Linux EWOULDBLOCK and EAGAIN are the same number, so this row answers for both.
    static constexpr struct {
        int Code;
        const char* Text;
    } kTexts[] = {
        {ENOENT, "нет такого файла или устройства"},
        {EACCES, "нет прав доступа"},
        {EPERM, "операция не разрешена"},
        {EBUSY, "устройство занято"},
        {EWOULDBLOCK, "занято другой программой"},
        {ENXIO, "устройство отключено"},
        {ENODEV, "устройство отключено"},
        {ENOTTY, "это не последовательный порт"},
        {EIO, "ошибка ввода-вывода"},
        {EISDIR, "это папка"},
        {ENOTDIR, "часть пути не является папкой"},
        {ELOOP, "слишком много символических ссылок подряд"},
        {ENOSPC, "нет места на диске"},
        {EDQUOT, "превышена дисковая квота"},
        {EROFS, "файловая система только для чтения"},
        {EFBIG, "файл слишком велик"},
        {EMFILE, "открыто слишком много файлов"},
        {ENFILE, "открыто слишком много файлов"},
        {ENOMEM, "недостаточно памяти"},
        {EINVAL, "недопустимый параметр"},
        {ENAMETOOLONG, "слишком длинное имя"},
    };
    // These GNU functions return null for a number they do not know. The number then stands in for
    // the name, and 9999 gives "ошибка (9999)".
    const char* name = strerrorname_np(err);
    const QString code = name ? QString::fromLatin1(name) : QString::number(err);
    for (const auto& t : kTexts)
        if (t.Code == err)
            return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(t.Text), code);
    // The locale-independent text: the same wording whatever the user's language settings.
    const char* description = strerrordesc_np(err);
    return QStringLiteral("%1 (%2)").arg(
        description ? QString::fromLocal8Bit(description) : QStringLiteral("ошибка"), code);
}

} // namespace syserror
