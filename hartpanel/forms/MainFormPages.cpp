// The "Контроль" and "Настройка" pages of the main window.
#include "MainForm.h"
#include "ModePages.h"

void TfmMain::BuildModePages() {}

void TfmMain::RefreshControlPage() {}

void TfmMain::ShowStoredSettings() {}

void TfmMain::ClearControlPage() {}

void TfmMain::ClearSettingsPage() {}

void TfmMain::ShowSetAddrDialog() {}
