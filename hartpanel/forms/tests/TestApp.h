// The one QApplication of a widget test executable, Russian locale pinned, offscreen.
#pragma once

#include <QApplication>
#include <QLocale>

#include <cstdlib>

inline QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "hartforms_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        return new QApplication(argc, argv);
    }();
    return *app;
}
