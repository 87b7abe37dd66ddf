// Qt's own texts in Russian: the standard buttons of message boxes, the file dialogs, the
// context menus of edit fields. The program's texts are Russian whatever the user's locale,
// so Qt's are too.
#pragma once

class QCoreApplication;

// Installs Qt's Russian translation ("qtbase_ru" from Qt's translations folder) into the
// application, once; later calls do nothing. False when the translation is not installed
// (Debian package qt6-translations-l10n); Qt's texts then stay English.
bool InstallQtRussian(QCoreApplication& application);
