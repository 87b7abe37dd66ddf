// The windows as assistive technology and the keyboard meet them: every field, list and status
// icon read through Qt's accessibility interface carries a name (unique among what is shown at
// once), status icons describe themselves with their hint, and Tab follows the reading order.
#include "AppObjects.h"
#include "AppStart.h"
#include "ControlPage.h"
#include "MainForm.h"
#include "MainWindowUi.h"
#include "ModePages.h"
#include "ScriptedDialogs.h"
#include "SetAddrForm.h"
#include "SettingsPage.h"
#include "SimFixture.h"
#include "StatusIcon.h"
#include "TestApp.h"

#include <QAccessible>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

constexpr int kLm320 = 3;

// One control as the accessibility interface shows it.
struct TControl {
    QWidget* Widget = nullptr;
    QAccessible::Role Role = QAccessible::NoRole;
    QString Name;
    QString Description;
};

bool IsInput(QAccessible::Role role) {
    switch (role) {
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::SpinBox:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::PageTabList:
        return true;
    default:
        return false;
    }
}

bool IsButton(QAccessible::Role role) {
    return role == QAccessible::Button || role == QAccessible::ButtonMenu;
}

// The name a screen reader gets for a widget. A combo box's interface on this platform gives
// its shown item as name and its label through the Label relation; its own name (what
// other platforms report) is the widget's accessible name, which must then carry a label too.
QString SpokenName(QAccessibleInterface* iface, QWidget* widget) {
    if (iface->role() != QAccessible::ComboBox)
        return iface->text(QAccessible::Name);
    if (iface->relations(QAccessible::Label).isEmpty())
        return QString();
    return widget->accessibleName();
}

// Every widget below the interface that is shown, depth first, as the accessibility
// interface reports it (names and descriptions as a screen reader reads them).
void Walk(QAccessibleInterface* iface, std::vector<TControl>& found, std::set<QWidget*>& seen) {
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child || !child->isValid())
            continue;
        auto* widget = qobject_cast<QWidget*>(child->object());
        // Cells, headers, tabs and menu items are parts of their widget; popups are windows
        // of their own.
        if (!widget || widget->isWindow() || !seen.insert(widget).second)
            continue;
        if (child->state().invisible || !widget->isVisible())
            continue;
        found.push_back({widget, child->role(), SpokenName(child, widget),
                         child->text(QAccessible::Description)});
        Walk(child, found, seen);
    }
}

std::vector<TControl> ShownControls(QWidget* window) {
    std::vector<TControl> found;
    std::set<QWidget*> seen;
    if (QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window))
        Walk(root, found, seen);
    return found;
}

// Inputs and buttons named, input names unique among what is shown at once, status icons
// named and described by their hint. Returns the inputs and icons it checked.
std::set<QWidget*> CheckNames(QWidget* window, const char* where) {
    SCOPED_TRACE(where);
    std::map<QString, QString> owners; // name -> object name of the input holding it
    std::set<QWidget*> checked;
    for (const TControl& c : ShownControls(window)) {
        const QString what = c.Widget->objectName() + QLatin1Char(' ') +
                             QString::fromLatin1(c.Widget->metaObject()->className());
        if (auto* icon = qobject_cast<TStatusIcon*>(c.Widget)) {
            checked.insert(icon);
            EXPECT_FALSE(c.Name.isEmpty()) << qPrintable(what);
            EXPECT_EQ(c.Description, icon->toolTip()) << qPrintable(what);
            EXPECT_EQ(icon->accessibleDescription(), icon->toolTip()) << qPrintable(what);
            continue;
        }
        if (IsButton(c.Role)) {
            EXPECT_FALSE(c.Name.isEmpty()) << qPrintable(what);
        }
        if (!IsInput(c.Role))
            continue;
        // A combo box's own line edit is spoken as the combo box.
        if (qobject_cast<QComboBox*>(c.Widget->parentWidget()))
            continue;
        checked.insert(c.Widget);
        EXPECT_FALSE(c.Name.trimmed().isEmpty()) << qPrintable(what);
        const auto [it, fresh] = owners.emplace(c.Name, c.Widget->objectName());
        EXPECT_TRUE(fresh) << qPrintable(what) << " has the name \"" << qPrintable(c.Name)
                           << "\" of " << qPrintable(it->second);
    }
    return checked;
}

// Whether every widget was among those checked.
template <typename TList>
void ExpectChecked(const std::set<QWidget*>& checked, const TList& widgets) {
    for (QWidget* w : widgets)
        EXPECT_TRUE(checked.count(w)) << qPrintable(w->objectName()) << " was not walked";
}

// The name a screen reader gets for one widget.
QString NameOf(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? SpokenName(iface, widget) : QString();
}

void WaitFor(const std::function<bool()>& done, int limitMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &release);
}

// The main window on the simulator with an ЛМ-310 (device 0) and an ЛМ-320 (device 3).
class Accessibility : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        QLoggingCategory::setFilterRules("hart.*=false");
        ASSERT_TRUE(folder.isValid());
        lmsim::SimConfig config;
        config.analysers = {"ЛМ-310:0A1B2C:1", "ЛМ-320:0B2C3D:2"};
        config.linkPath = folder.filePath("COM1").toStdString();
        sim = std::make_unique<lmsim::SimProcess>(config);

        TStartOptions options;
        options.Link.AnswerTimeLimit = 700;
        options.Link.SendPause = 5;
        const QString dir = folder.path();
        options.Link.PortName = [dir](int n) { return QStringLiteral("%1/COM%2").arg(dir).arg(n); };
        ASSERT_TRUE(CreateSharedObjects(app, options.Link));
        app.AddressBook->SetItem(0, "ЛМ-310", "0A1B2C", "цех 1");
        app.AddressBook->SetItem(kLm320, "ЛМ-320", "0B2C3D", "котёл");
        app.AddressBook->SaveToFile(folder.filePath("devaddr.adr"));
        window = std::make_unique<TfmMain>(app, folder.path());
        window->show();
        Ui(window).cbNum()->setCurrentIndex(kLm320);
    }

    void TearDown() override {
        window.reset();
        app.Shutdown();
    }

    TControlPage& C() { return *window->Pages->Control; }
    TSettingsPage& S() { return *window->Pages->Settings; }

    QTemporaryDir folder;
    std::unique_ptr<lmsim::SimProcess> sim;
    TAppObjects app;
    TScriptedDialogs dialogs;
    std::unique_ptr<TfmMain> window;
};

TEST_F(Accessibility, EveryShownControlOfTheMainWindowIsNamed) {
    // The measurement page with each of its three views, then both configuration pages of an
    // ЛМ-320 (its extra rows shown) after they have read the analyser.
    const QList<QWidget*> frame = {Ui(window).pcMode()->tabBar(), Ui(window).cbNum(),
                                   Ui(window).edDevice(), Ui(window).edPeriod()};
    auto checked = CheckNames(window.get(), "Текущее измерение");
    ExpectChecked(checked, frame);
    ExpectChecked(checked, QList<QWidget*>{Ui(window).tsView(), Ui(window).edStateData(),
                                           Ui(window).edStateUnits(), Ui(window).edStateTemp(),
                                           Ui(window).edStateCurrent(), Ui(window).edStatePercent(),
                                           Ui(window).edStateState()});
    Ui(window).tsView()->setCurrentIndex(1);
    ExpectChecked(CheckNames(window.get(), "Таблица"), QList<QWidget*>() << Ui(window).lvTable());
    Ui(window).tsView()->setCurrentIndex(2);
    ExpectChecked(CheckNames(window.get(), "График"), QList<QWidget*>()
                                                          << Ui(window).cbGraphUnits());

    Ui(window).pcMode()->setCurrentIndex(1); // reads the control page
    ASSERT_TRUE(C().edControlPHMeas->isVisible());
    EXPECT_FALSE(C().edControlLower->text().isEmpty()); // the analyser answered
    checked = CheckNames(window.get(), "Контроль");
    ExpectChecked(checked, frame);
    ExpectChecked(checked, C().Edits());
    ExpectChecked(checked, C().Icons());

    Ui(window).pcMode()->setCurrentIndex(2);
    S().btSettingsRefresh->click(); // "Опросить": every icon gets an answer's hint
    ASSERT_TRUE(S().edResistLow2->isVisible());
    EXPECT_EQ(S().imgResistLow2->Shown(), TStatusIcon::Picture::Success);
    checked = CheckNames(window.get(), "Настройка");
    ExpectChecked(checked, frame);
    ExpectChecked(checked, S().ReadingOrder().mid(0, 15)); // the fields, without the buttons
    ExpectChecked(checked, S().Icons());
}

TEST_F(Accessibility, NamesCarryTheirLabelsAndUnits) {
    Ui(window).pcMode()->setCurrentIndex(2);
    // The limits take the unit chosen, shown beside them.
    S().cbRangeUnits->setCurrentIndex(1);
    S().cbRangeUnitsSelect();
    struct TCase {
        QWidget* Field;
        const char* Name;
    };
    const TCase cases[] = {
        {S().edLower, "Нижний предел, pNa"},
        {S().cbHigh, "Верхний предел, pNa"},
        {S().edAverage, "Усреднение, с"},
        {S().edTempMeas, "Температура, °C"},
        {S().edAnalogValue, "Ток выхода, мА"},
        // The ЛМ-320's electrodes are both measuring ones.
        {S().cbMeasEl, "Контроль измерительного электрода pNa"},
        {S().edResistLow1, "Сопротивление измерительного электрода pNa, нижнее, МОм"},
        {S().edResistHigh2, "Сопротивление измерительного электрода pH, верхнее, МОм"},
        {C().edControlMeasEl, "Контроль измерительного электрода pNa"},
        {C().edControlpHi, "pXi"},
        {C().edControlEi, "Ei, мВ"},
        {Ui(window).edPeriod(), "Период обновления, мин."},
        {Ui(window).edStateTemp(), "Температура, °C"},
        {Ui(window).edStateCurrent(), "Ток, мА"},
        {Ui(window).cbGraphUnits(), "Единицы измерения"},
        {Ui(window).cbNum(), "Номер прибора"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(NameOf(c.Field), QString::fromUtf8(c.Name)) << qPrintable(c.Field->objectName());

    // "Очистить" empties the unit labels, and the names lose the unit with them.
    S().Clear();
    EXPECT_EQ(NameOf(S().edLower), QStringLiteral("Нижний предел"));
    // An ЛМ-310 names its electrodes as its labels do.
    Ui(window).cbNum()->setCurrentIndex(0);
    EXPECT_EQ(NameOf(S().edResistLow1),
              QStringLiteral("Сопротивление измерительного электрода, нижнее, МОм"));
    EXPECT_EQ(NameOf(S().cbCompEl), QStringLiteral("Контроль электрода сравнения"));
    EXPECT_EQ(NameOf(C().edControlpHi), QStringLiteral("pHi"));

    // The labels are the fields' buddies: a mnemonic added to a caption reaches its field.
    EXPECT_EQ(S().lbHigh->buddy(), S().cbHigh);
    EXPECT_EQ(S().lbSetEl2->buddy(), S().cbCompEl);
    EXPECT_EQ(S().lbResistUnits2->buddy(), S().edResistHigh2);
    for (auto* label : S().findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("Усреднение") || label->text() == QStringLiteral("с")) {
            EXPECT_EQ(label->buddy(), S().edAverage);
        }
    }
}

TEST_F(Accessibility, StatusIconDescriptionFollowsItsHint) {
    Ui(window).pcMode()->setCurrentIndex(2);
    TStatusIcon* icon = S().imgAverage;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(icon);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Description), QStringLiteral("Команда не отправлена"));
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Состояние команды: Усреднение, с"));

    // The description is the icon's own, not the tool tip that Qt would fall back to.
    window->Pages->SetCommandStatus(icon, TStatusIcon::kNoAnswer);
    EXPECT_EQ(icon->accessibleDescription(), QStringLiteral("Превышен интервал ожидания ответа"));
    EXPECT_EQ(iface->text(QAccessible::Description), icon->toolTip());
    window->Pages->SetCommandStatus(icon, 0x10); // refused: the response text
    const QString refused = icon->toolTip();
    EXPECT_NE(refused, QStringLiteral("Превышен интервал ожидания ответа"));
    EXPECT_EQ(icon->accessibleDescription(), refused);
    EXPECT_EQ(iface->text(QAccessible::Description), refused);

    S().Clear(); // the picture goes, the hint stays
    EXPECT_EQ(icon->accessibleDescription(), refused);
}

TEST_F(Accessibility, TabFollowsTheSettingsPageInReadingOrder) {
    Ui(window).pcMode()->setCurrentIndex(2);
    window->activateWindow();
    WaitFor([this] { return QApplication::activeWindow() == window.get(); });
    ASSERT_EQ(QApplication::activeWindow(), window.get());
    // Both fields that a list switches on take part.
    S().cbTempMeas->setCurrentIndex(0);
    S().cbTempMeasSelect();
    S().cbAnalog->setCurrentIndex(1);
    S().cbAnalogSelect();

    const QStringList reading = {
        "cbTempMeas",      "edTempMeas",        "cbRangeUnits",   "edLower",       "cbHigh",
        "edAverage",       "cbAnalog",          "edAnalogValue",  "cbMeasEl",      "edResistLow1",
        "edResistHigh1",   "cbCompEl",          "edResistLow2",   "edResistHigh2", "cbGradAllow",
        "btSettingsClear", "btSettingsRefresh", "btSettingsApply"};
    S().cbTempMeas->setFocus(Qt::TabFocusReason);
    WaitFor([this] { return QApplication::focusWidget() == S().cbTempMeas; });
    QStringList visited = {QApplication::focusWidget()->objectName()};
    while (visited.size() < reading.size() + 2 && visited.last() != "btSettingsApply") {
        Press(Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // The editable upper limit's line edit stands for its combo box.
        if (auto* box = qobject_cast<QComboBox*>(focus->parentWidget()))
            focus = box;
        visited.append(focus->objectName());
    }
    EXPECT_EQ(visited, reading);

    // Shift+Tab goes back the same way.
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), S().btSettingsRefresh);
}

TEST_F(Accessibility, SettingsPageKeepsItsEnterAndEscButtons) {
    Ui(window).pcMode()->setCurrentIndex(2);
    window->activateWindow();
    WaitFor([this] { return QApplication::activeWindow() == window.get(); });
    QStringList clicked;
    for (QPushButton* b : {S().btSettingsClear, S().btSettingsRefresh, S().btSettingsApply})
        QObject::connect(b, &QPushButton::clicked, b,
                         [&clicked, b] { clicked.append(b->objectName()); });
    struct TCase {
        QWidget* Focus;
        int Key;
        const char* Pressed;
    };
    const TCase cases[] = {
        {S().edAverage, Qt::Key_Return, "btSettingsApply"},
        {S().cbGradAllow, Qt::Key_Enter, "btSettingsApply"},
        {S().edLower, Qt::Key_Escape, "btSettingsClear"},
        {S().cbMeasEl, Qt::Key_Escape, "btSettingsClear"},
        // A button reached with Tab takes Enter itself.
        {S().btSettingsRefresh, Qt::Key_Return, "btSettingsRefresh"},
        {S().btSettingsClear, Qt::Key_Return, "btSettingsClear"},
        {S().btSettingsApply, Qt::Key_Return, "btSettingsApply"},
    };
    for (const TCase& c : cases) {
        clicked.clear();
        c.Focus->setFocus(Qt::TabFocusReason);
        WaitFor([&c] { return QApplication::focusWidget() == c.Focus; });
        Press(c.Key);
        EXPECT_EQ(clicked, QStringList{c.Pressed}) << qPrintable(c.Focus->objectName());
    }
}

TEST_F(Accessibility, AddressDialogIsNamedAndInReadingOrder) {
    TfmSetAddr* dialog = window->Pages->SetAddr;
    ASSERT_NE(dialog, nullptr);
    dialog->show();
    ExpectChecked(CheckNames(dialog, "Установка адреса"),
                  QList<QWidget*>{dialog->cbNum, dialog->edSN, dialog->edID, dialog->cbType,
                                  dialog->edComment});
    EXPECT_EQ(NameOf(dialog->edSN), QStringLiteral("Серийный номер"));
    EXPECT_EQ(NameOf(dialog->cbType), QStringLiteral("Тип прибора"));

    QStringList chain;
    QWidget* w = dialog->cbNum;
    for (int i = 0; i < 8; ++i, w = w->nextInFocusChain()) {
        while (w->focusPolicy() == Qt::NoFocus || !w->isVisible() ||
               qobject_cast<QComboBox*>(w->parentWidget()))
            w = w->nextInFocusChain();
        chain.append(w->objectName());
    }
    EXPECT_EQ(chain, QStringList({"cbNum", "edSN", "btFind", "edID", "cbType", "edComment", "btOK",
                                  "BitBtn2"}));
    dialog->hide();
}

} // namespace
