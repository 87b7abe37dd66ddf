// Help of the main window: the analysers' PDF manuals, the program's own manual (which also
// says where the PDF manuals go) and "О программе".
#include "MainForm.h"

#include "AddressManager.h"
#include "AppFolders.h"
#include "DeviceKinds.h"
#include "UserDialogs.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {

// Finds and opens the help documents and fills the "О программе" box. A manual's name is looked up
// in the manual folders, the file is checked for existence, and OpenDocument hands it to the
// installed opener or, without one, to the desktop. A document that is missing or refused leads to
// the next choice and at last to a message box. The opener is one static, so setting it affects
// all the main windows of the process.
const QString kCaption = QStringLiteral("ЛМ-3 HART");

// Constructed at first use, so it does not depend on the order in which source files initialise
// their statics. It starts empty, which OpenDocument takes as "use the desktop".
TfmMain::TDocumentOpener& Opener() {
    static TfmMain::TDocumentOpener opener;
    return opener;
}

} // namespace

const QString TfmMain::kProgramManual = QStringLiteral("hartpanel-manual.html");

void TfmMain::SetDocumentOpener(TDocumentOpener opener) {
    Opener() = std::move(opener);
}

// The list is not empty even when no folders are set, and OpenManual relies on that when it takes
// first() for its message.
QStringList TfmMain::ManualFolders() const {
    return manualFolders_.isEmpty() ? QStringList{programFolder_} : manualFolders_;
}

bool TfmMain::OpenDocument(const QString& path) {
    const QUrl url = QUrl::fromLocalFile(path);
    if (!Opener())
        return QDesktopServices::openUrl(url);
    // An installed opener reports nothing back, so the call counts as a success; false can only
    // come from openUrl.
    Opener()(url);
    return true;
}

void TfmMain::OpenManual(const QString& fileName) {
    // The analyser's manual when it is there; otherwise the program's own, which says where
    // the analysers' manuals go. Whatever happens, the operator sees something.
    const QString manual = appfiles::LookUpManual(ManualFolders(), fileName);
    if (QFileInfo::exists(manual) && OpenDocument(manual))
        return;
    const QString own = appfiles::LookUpManual(ManualFolders(), kProgramManual);
    if (QFileInfo::exists(own) && OpenDocument(own))
        return;
    UserDialogs().Information(
        kCaption, QStringLiteral("Не удалось открыть руководство %1.\nПоложите файлы руководств "
                                 "анализаторов (PDF) в папку %2.")
                      .arg(fileName, ManualFolders().first()));
}

void TfmMain::actHelp1Execute() {
    OpenManual(QStringLiteral("ЛМ-310_Прил.Б_РЭ.pdf"));
}

void TfmMain::actHelp2Execute() {
    OpenManual(QStringLiteral("ЛМ-320_Прил.Г_РЭ.pdf"));
}

// Only an LM_310 entry leads to the first manual; another class, or no current entry, leads to the
// second.
void TfmMain::actHelpExecute() {
    const TAddressItem* entry = CurrentEntry();
    if (entry && entry->DeviceClass == TDevice_LM_310::Class())
        actHelp1Execute();
    else
        actHelp2Execute();
}

void TfmMain::actManualExecute() {
    const QString own = appfiles::LookUpManual(ManualFolders(), kProgramManual);
    if (QFileInfo::exists(own) && OpenDocument(own))
        return;
    UserDialogs().Information(kCaption,
                              QStringLiteral("Не удалось открыть руководство %1.").arg(own));
}

void TfmMain::actAboutExecute() {
    // HART_VERSION must be a string literal macro, since QStringLiteral builds its text at compile
    // time.
    UserDialogs().Information(
        QStringLiteral("О программе"),
        QStringLiteral("ЛМ-3 HART, версия %1\n\nОпрос анализаторов жидкости ЛМ-310 (pH) и "
                       "ЛМ-320 (pNa) по протоколу HART.\n\nРуководство программы: %2")
            .arg(QStringLiteral(HART_VERSION),
                 appfiles::LookUpManual(ManualFolders(), kProgramManual)));
}
