/*
 * Decides where a program's files live and finds files in those places. Current runs DecideMode on
 * the executable's folder, the configured layout and the environment, hands the mode to
 * FoldersFor, and keeps the result for the life of the process. MakeFilesFolder and the look-up
 * functions take folders as arguments instead of calling Current, so they work on any set of
 * folders. Only MakeFilesFolder changes the disk; the look-ups just test whether paths exist.
 */
#include "AppFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

namespace appfiles {

namespace {

// The folder with its links resolved when it exists, else its clean absolute form.
QString Canonical(const QString& folder) {
    // canonicalFilePath gives an empty string for a path that does not exist, so a bin folder not
    // yet installed is compared by its text.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : canonical;
}

QString Below(const QString& folder, const QString& relative) {
    // cleanPath folds the ".." steps as text, without touching the disk, so the result may name a
    // folder that does not exist.
    return QDir::cleanPath(folder + QLatin1Char('/') + relative);
}

} // namespace

TInstallLayout ConfiguredLayout() {
    return {QStringLiteral(HART_INSTALL_BINDIR), QStringLiteral(HART_INSTALL_DATA_RELATIVE),
            QStringLiteral(HART_INSTALL_DOC_RELATIVE)};
}

TMode DecideMode(const QString& executableFolder, const TInstallLayout& layout,
                 const QString& forced, bool* unknownForced) {
    if (unknownForced)
        *unknownForced = false;
    if (forced == QLatin1String("installed"))
        return TMode::Installed;
    if (forced == QLatin1String("portable"))
        return TMode::Portable;
    if (!forced.isEmpty() && unknownForced)
        *unknownForced = true;
    // An empty path would resolve to the working folder in Canonical, so two empty ones would
    // compare equal and pass for an installed copy.
    if (executableFolder.isEmpty() || layout.BinFolder.isEmpty())
        return TMode::Portable;
    return Canonical(executableFolder) == Canonical(layout.BinFolder) ? TMode::Installed
                                                                      : TMode::Portable;
}

TFolders FoldersFor(TMode mode, const QString& executableFolder, const TInstallLayout& layout,
                    const QString& userDataFolder) {
    TFolders folders;
    folders.Mode = mode;
    if (mode == TMode::Portable) {
        folders.Files = executableFolder;
        folders.Manuals = {executableFolder};
        return folders;
    }
    folders.Files = userDataFolder;
    folders.Manuals = {userDataFolder, Below(executableFolder, layout.DocRelative)};
    folders.SharedData = {userDataFolder, Below(executableFolder, layout.DataRelative)};
    return folders;
}

QString UserDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/lm3-hart");
}

const TFolders& Current() {
    // The static is filled once, so later changes to the environment have no effect. The
    // QCoreApplication must exist before the first call: applicationDirPath is empty without it,
    // and an unforced mode would then stay portable with an empty Files.
    static const TFolders folders = [] {
        const QString executableFolder = QCoreApplication::applicationDirPath();
        const QString forced = qEnvironmentVariable(kModeVariable);
        bool unknown = false;
        const TMode mode = DecideMode(executableFolder, ConfiguredLayout(), forced, &unknown);
        if (unknown)
            std::fprintf(stderr, "%s=%s is neither \"installed\" nor \"portable\"; ignored\n",
                         kModeVariable, forced.toLocal8Bit().constData());
        return FoldersFor(mode, executableFolder, ConfiguredLayout(),
                          mode == TMode::Installed ? UserDataFolder() : QString());
    }();
    return folders;
}

bool MakeFilesFolder(const TFolders& folders, QString* error) {
    // An empty Files counts as success and creates nothing; mkpath also succeeds when the folder
    // is already there.
    if (folders.Files.isEmpty() || QDir().mkpath(folders.Files))
        return true;
    if (error)
        *error = QStringLiteral("Не удалось создать папку %1").arg(folders.Files);
    return false;
}

QString LookUpShippedFile(const TFolders& folders, const QString& name) {
    if (QFileInfo::exists(name))
        return name;
    for (const QString& folder : folders.SharedData) {
        const QString path = folder + QLatin1Char('/') + name;
        if (QFileInfo::exists(path))
            return path;
    }
    return name;
}

QString LookUpManual(const QStringList& folders, const QString& name) {
    for (const QString& folder : folders) {
        const QString path = folder + QLatin1Char('/') + name;
        if (QFileInfo::exists(path))
            return path;
    }
    return folders.isEmpty() ? QString() : folders.first() + QLatin1Char('/') + name;
}

} // namespace appfiles
