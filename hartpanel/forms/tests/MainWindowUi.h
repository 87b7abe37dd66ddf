// The main window's widgets and actions as tests and tools reach them: looked up by their
// object names, since the window keeps its pointers to itself.
#pragma once

#include "GraphicControl.h"
#include "MainForm.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>

// Turns object names into typed pointers to the window's widgets and actions. Nothing is cached:
// every accessor runs a findChild search when called, so the answer follows the window's present
// children and is null when no child has both the name and the type. Widgets are sought through
// the whole tree or only under the bottom panel, actions only among the window's direct children.
// The object borrows the window and owns nothing it returns, so neither it nor the pointers may be
// used after the window is gone.
class TMainWindowUi {
public:
    explicit TMainWindowUi(const TfmMain& window) : window_(window) {}

    // --- Working pages ---
    QTabWidget* pcMode() const { return Find<QTabWidget>("pcMode"); }
    // Pages are sought as plain QWidget, so the name alone decides and the page's concrete class
    // does not matter.
    QWidget* tsMeas() const { return Find<QWidget>("tsMeas"); }
    QWidget* tsControl() const { return Find<QWidget>("tsControl"); }
    QWidget* tsCalibrate() const { return Find<QWidget>("tsCalibrate"); }

    // --- Bottom panel (the address dialog has a device field of the same name) ---
    QComboBox* cbNum() const { return InBottomPanel<QComboBox>("cbNum"); }
    QLineEdit* edDevice() const { return InBottomPanel<QLineEdit>("edDevice"); }
    QLineEdit* edPeriod() const { return InBottomPanel<QLineEdit>("edPeriod"); }
    QTabBar* tsView() const { return Find<QTabBar>("tsView"); }

    // --- "Измерение" page ---
    QStackedWidget* pcMeas() const { return Find<QStackedWidget>("pcMeas"); }
    QWidget* tsState() const { return Find<QWidget>("tsState"); }
    QWidget* tsTable() const { return Find<QWidget>("tsTable"); }
    QWidget* tsChart() const { return Find<QWidget>("tsChart"); }
    QLineEdit* edStateData() const { return Find<QLineEdit>("edStateData"); }
    QLineEdit* edStateUnits() const { return Find<QLineEdit>("edStateUnits"); }
    QLineEdit* edStateTemp() const { return Find<QLineEdit>("edStateTemp"); }
    QLineEdit* edStateCurrent() const { return Find<QLineEdit>("edStateCurrent"); }
    QLineEdit* edStatePercent() const { return Find<QLineEdit>("edStatePercent"); }
    QLineEdit* edStateState() const { return Find<QLineEdit>("edStateState"); }
    QLineEdit* edStateTime() const { return Find<QLineEdit>("edStateTime"); }
    QTreeWidget* lvTable() const { return Find<QTreeWidget>("lvTable"); }
    QComboBox* cbGraphUnits() const { return Find<QComboBox>("cbGraphUnits"); }
    QToolBar* tbChart() const { return Find<QToolBar>("tbChart"); }
    // findChild matches the type through its meta-object, so TMeasGraphic has to carry Q_OBJECT of
    // its own.
    TMeasGraphic* Chart() const { return Find<TMeasGraphic>("Chart"); }

    // --- Actions ---
    QAction* actStart() const { return Action("actStart"); }
    QAction* actStop() const { return Action("actStop"); }
    QAction* actRefresh() const { return Action("actRefresh"); }
    QAction* actSetAddr() const { return Action("actSetAddr"); }
    QAction* actCOM1() const { return Action("actCOM1"); }
    QAction* actCOM2() const { return Action("actCOM2"); }
    QAction* actChoosePort() const { return Action("actChoosePort"); }
    QAction* actTableExport() const { return Action("actTableExport"); }
    QAction* actTableDelete() const { return Action("actTableDelete"); }
    QAction* actTableClear() const { return Action("actTableClear"); }
    QAction* actComment() const { return Action("actComment"); }
    QAction* actFit() const { return Action("actFit"); }
    QAction* actZoomOut() const { return Action("actZoomOut"); }
    QAction* actZoomIn() const { return Action("actZoomIn"); }
    QAction* actSaveBmp() const { return Action("actSaveBmp"); }
    QAction* actHelp() const { return Action("actHelp"); }
    QAction* actHelp1() const { return Action("actHelp1"); }
    QAction* actHelp2() const { return Action("actHelp2"); }
    QAction* actManual() const { return Action("actManual"); }
    QAction* actAbout() const { return Action("actAbout"); }
    QAction* actStartNoPeriod() const { return Action("actStartNoPeriod"); }

private:
    // Searches all levels below the window. If two children share the name and type, the caller
    // cannot choose between them, which is why such fields need a narrower search.
    template <typename T> T* Find(const char* name) const {
        return window_.findChild<T*>(QLatin1String(name));
    }
    template <typename T> T* InBottomPanel(const char* name) const {
        // Starting from pnBottom keeps a same-named field elsewhere in the window out of the
        // result. Without the panel the answer is null, as for any other failed lookup.
        const QWidget* panel = Find<QWidget>("pnBottom");
        return panel ? panel->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    // The window's own actions are its direct children.
    QAction* Action(const char* name) const {
        // An action of the same name owned by a child widget is not returned, even if it is the
        // only one.
        return window_.findChild<QAction*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    }

    const TfmMain& window_;
};

// Being no template, this overload wins for a TfmMain itself. An object of a derived class would
// match the template below better and fail to compile on the dereference.
inline TMainWindowUi Ui(const TfmMain& window) {
    return TMainWindowUi(window);
}
// A pointer to the window: raw, owning or guarded.
template <typename TPointer> TMainWindowUi Ui(const TPointer& window) {
    // The pointer is dereferenced unchecked, so it must not be null. Taking it by const reference
    // leaves ownership of a unique_ptr with the caller.
    return TMainWindowUi(*window);
}
