// Where hartpanel and hartprobe keep their files.
//
// Portable mode: the programs run from a folder of their own (a build tree's bin folder, or a
// copy of the programs in a folder of the user's). That folder holds devaddr.adr, the archive
// "Архив", Options.ini, the manuals and the COMn port links.
//
// Installed mode: the programs run from the install prefix's bin folder. Their files live in
// the user's data folder (one folder shared by both programs, created on first use), and the
// read-only files that come with the package (Protocol.xml, the documentation) are found in the
// package's data and documentation folders, where a copy in the user's folder takes
// precedence.
//
// The mode is decided once, at start-up, from where the executable is compared with the bin
// folder the build was configured to install into. HART_RUN_MODE=installed or =portable in the
// environment forces either mode (tests run installed copies from a temporary root).
#pragma once

#include <QString>
#include <QStringList>

namespace appfiles {

enum class TMode { Portable, Installed };

// Where the build installs the programs and their data.
struct TInstallLayout {
    QString BinFolder;    // absolute, e.g. /usr/bin
    QString DataRelative; // the package's data folder relative to BinFolder
    QString DocRelative;  // the package's documentation folder relative to BinFolder
};

// The layout the build was configured with.
TInstallLayout ConfiguredLayout();

struct TFolders {
    TMode Mode = TMode::Portable;
    // devaddr.adr, Архив, Options.ini and the COMn links.
    QString Files;
    // Where a manual is looked up, in this order.
    QStringList Manuals;
    // Where read-only shipped data is looked up after the working folder, in this order
    // (installed mode only; empty in portable mode).
    QStringList SharedData;
};

// The name of the environment variable that forces a mode.
inline constexpr const char* kModeVariable = "HART_RUN_MODE";

// Installed when `forced` is "installed", portable when it is "portable"; otherwise installed
// exactly when the executable's folder is the layout's bin folder (both taken with their links
// resolved). *unknownForced is set when `forced` is neither empty nor one of the two words.
TMode DecideMode(const QString& executableFolder, const TInstallLayout& layout,
                 const QString& forced, bool* unknownForced = nullptr);

// The folders of a mode. In installed mode the shipped data and documentation are taken
// relative to the executable's folder, so a copy installed under another root (a package
// unpacked into a temporary folder) finds its own.
TFolders FoldersFor(TMode mode, const QString& executableFolder, const TInstallLayout& layout,
                    const QString& userDataFolder);

// The user's data folder shared by both programs: "lm3-hart" in the user's data location
// (~/.local/share/lm3-hart unless XDG_DATA_HOME says otherwise).
QString UserDataFolder();

// The folders of this process, decided at the first call from the running executable, the
// configured layout and the environment. A forcing value that is not understood is reported
// once on standard error and ignored.
const TFolders& Current();

// Creates the files folder when it does not exist yet. False with *error set when it cannot be
// made.
bool MakeFilesFolder(const TFolders& folders, QString* error = nullptr);

// A shipped read-only file: `name` in the working folder when it is there, else the first copy
// in the shared data folders; when there is none at all, `name` itself (so opening it reports
// the file missing from the working folder, as before).
QString LookUpShippedFile(const TFolders& folders, const QString& name);

// The first of folders/name that exists; folders.first()/name when none does (so the viewer
// opened on it says what is missing); empty when there are no folders.
QString LookUpManual(const QStringList& folders, const QString& name);

} // namespace appfiles
