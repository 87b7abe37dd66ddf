// Pictures of the main window: the style's standard icons where one fits, and the window's
// own simple drawings (magnifiers, chart) where none does.
#pragma once

#include <QIcon>
#include <QString>

namespace formicons {

// The picture of an action, by the action's object name; an empty icon for unknown names.
QIcon ActionIcon(const QString& actionName);
// Pictures of the pages "Измерение" (0), "Контроль" (1), "Настройка" (2).
QIcon ModeIcon(int page);
QIcon WindowIcon();

} // namespace formicons
