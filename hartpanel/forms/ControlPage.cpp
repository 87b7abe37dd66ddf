/*
 * Builds a page of read-only fields in three groups, with a status icon beside each field, and
 * adapts it to two kinds of analyser. The constructor lays the rows out through Row, sets the Tab
 * order and ends with SetKind, which can be called again whenever the kind changes. Edits and
 * Icons are the common lists behind clearing and Tab order, so a new row has to be added to both.
 * The page requests no data itself: a click on btControl, by mouse or by Enter, is left for others
 * to act on.
 */
#include "ControlPage.h"

#include "ControlNames.h"
#include "Labelling.h"
#include "StatusIcon.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kInitialHint = QStringLiteral("Hint");

// Read-only rather than disabled, so the field still takes the focus and its text can be selected
// and copied.
QLineEdit* ReadOnlyEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    edit->setMinimumWidth(120);
    // palette() gives a const reference, so a copy is changed and set back; only the text colour
    // differs from the default.
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Text, Qt::blue);
    edit->setPalette(pal);
    return edit;
}

// One row: label, edit, optional unit label, icon. The edit is named from the label and the
// unit unless a name is given (a caption that reads only under its heading); the labels are its
// buddies. Returns the label.
QLabel* Row(QGridLayout* grid, int row, const QString& caption, QLineEdit*& edit,
            TStatusIcon*& icon, const char* editName, const char* iconName,
            const QString& unit = QString(), const QString& name = QString()) {
    // The grid was created on its group box, so parentWidget() is that box and the new controls
    // become its children, which it deletes.
    auto* parent = grid->parentWidget();
    auto* label = new QLabel(caption, parent);
    edit = ReadOnlyEdit(parent);
    edit->setObjectName(QString::fromLatin1(editName));
    icon = new TStatusIcon(kInitialHint, parent);
    icon->setObjectName(QString::fromLatin1(iconName));
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    // Stays null in a row without a unit and is passed on as null in the list of labels below.
    QLabel* unitLabel = nullptr;
    if (!unit.isEmpty()) {
        unitLabel = new QLabel(unit, parent);
        grid->addWidget(unitLabel, row, 2);
    }
    // The icon is put in column 3 even when column 2 has no unit, which keeps the icons of a group
    // in one column.
    grid->addWidget(icon, row, 3);
    // The edit gets its name before the icon is named, since the icon's name is made with the
    // edit. SetKind keeps the same order.
    a11y::NameField(edit, name.isEmpty() ? caption : name, unit, {label, unitLabel});
    a11y::NameStatusIcon(icon, edit);
    return label;
}

} // namespace

// Row assigns the edit and icon members through its reference parameters, so until a row is built
// its members are null.
TControlPage::TControlPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);

    auto* gbMeas = new QGroupBox(QStringLiteral("Измерение величины"), this);
    auto* gMeas = new QGridLayout(gbMeas);
    Row(gMeas, 0, QStringLiteral("Измерение температуры"), edControlTempMeas, imgControlTempMeas,
        "edControlTempMeas", "imgControlTempMeas");
    // This label is kept in a member because SetKind hides the whole row: label, edit and icon.
    lbControlPHMeas = Row(gMeas, 1, QStringLiteral("Значение pH"), edControlPHMeas,
                          imgControlPHMeas, "edControlPHMeas", "imgControlPHMeas");
    lbControlPHMeas->setObjectName(QStringLiteral("lbControlPHMeas"));
    layout->addWidget(gbMeas);

    auto* gbAnalog = new QGroupBox(QStringLiteral("Аналоговый выход"), this);
    auto* gAnalog = new QGridLayout(gbAnalog);
    // The heading takes row 0 across all four columns, so the value rows of this group start at 1.
    gAnalog->addWidget(new QLabel(QStringLiteral("Пределы измерений:"), gbAnalog), 0, 0, 1, 4);
    // The empty QString() fills the unit's place so that the spoken name can follow: the label
    // reads "нижний", the edit is named "Нижний предел".
    Row(gAnalog, 1, QStringLiteral("нижний"), edControlLower, imgControlLower, "edControlLower",
        "imgControlLower", QString(), QStringLiteral("Нижний предел"));
    Row(gAnalog, 2, QStringLiteral("верхний"), edControlHigh, imgControlHigh, "edControlHigh",
        "imgControlHigh", QString(), QStringLiteral("Верхний предел"));
    Row(gAnalog, 3, QStringLiteral("Усреднение"), edControlAverage, imgControlAverage,
        "edControlAverage", "imgControlAverage", QStringLiteral("с"));
    Row(gAnalog, 4, QStringLiteral("Активность"), edAnalogAct, imgControlAnalogAct, "edAnalogAct",
        "imgControlAnalogAct", QString(), QStringLiteral("Активность выхода"));
    layout->addWidget(gbAnalog);

    auto* gbEl = new QGroupBox(QStringLiteral("Электродная система"), this);
    auto* gEl = new QGridLayout(gbEl);
    gEl->addWidget(new QLabel(QStringLiteral("Параметры:"), gbEl), 0, 0, 1, 4);
    lbPHi = Row(gEl, 1, QStringLiteral("pHi"), edControlpHi, imgControlpHi, "edControlpHi",
                "imgControlpHi");
    lbPHi->setObjectName(QStringLiteral("lbPHi"));
    Row(gEl, 2, QStringLiteral("Ei"), edControlEi, imgControlEi, "edControlEi", "imgControlEi",
        QStringLiteral("мВ"));
    Row(gEl, 3, QStringLiteral("Ks"), edControlS, imgControlS, "edControlS", "imgControlS");
    // A second heading inside the same grid takes row 4, so the electrode rows go on at 5 and 6.
    gEl->addWidget(new QLabel(QStringLiteral("Контроль"), gbEl), 4, 0, 1, 4);
    lbEl1 = Row(gEl, 5, QStringLiteral("Измерительный"), edControlMeasEl, imgControlMeasEl,
                "edControlMeasEl", "imgControlMeasEl");
    lbEl1->setObjectName(QStringLiteral("lbEl1"));
    lbEl2 = Row(gEl, 6, QStringLiteral("Сравнения"), edControlCompEl, imgControlCompEl,
                "edControlCompEl", "imgControlCompEl");
    lbEl2->setObjectName(QStringLiteral("lbEl2"));
    layout->addWidget(gbEl);

    btControl = new QPushButton(QStringLiteral("Обновить данные"), this);
    btControl->setObjectName(QStringLiteral("btControl"));
    // Qt's default-button handling works only inside a QDialog; keyPressEvent gives Enter the same
    // effect wherever the page is placed.
    btControl->setDefault(true);
    btControl->setAutoDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btControl);
    layout->addLayout(buttons);
    layout->addStretch();

    // Must follow the creation of the rows and the button, because ReadingOrder returns their
    // pointers as they are at the call.
    a11y::SetReadingOrder(ReadingOrder());

    // Comes last because SetKind writes to labels, edits and icons created above. It also hides
    // the pH row, so a new page starts in the form for kinds other than ЛМ-320.
    SetKind(false);
}

// Sets every kind-dependent text and visibility in both directions, so calls may come in any order
// and be repeated. The values in the fields are left alone; Clear empties them.
void TControlPage::SetKind(bool lm320) {
    lbPHi->setText(lm320 ? QStringLiteral("pXi") : QStringLiteral("pHi"));
    lbEl1->setText(lm320 ? QStringLiteral("Измерительный  pNa") : QStringLiteral("Измерительный"));
    lbEl2->setText(lm320 ? QStringLiteral("Измерительный pH") : QStringLiteral("Сравнения"));
    lbControlPHMeas->setVisible(lm320);
    edControlPHMeas->setVisible(lm320);
    imgControlPHMeas->setVisible(lm320);

    // The rows whose labels follow the kind are named after them.
    const auto rename = [](QLineEdit* edit, TStatusIcon* icon, const QString& name) {
        a11y::NameField(edit, name);
        a11y::NameStatusIcon(icon, edit);
    };
    // The names are taken from the labels, so this has to run after the setText calls above. With
    // lm320 true the label becomes "pXi" and edControlpHi is named "pXi" as well.
    rename(edControlpHi, imgControlpHi, lbPHi->text());
    rename(edControlMeasEl, imgControlMeasEl,
           QStringLiteral("Контроль ") + a11y::ElectrodeName(lbEl1->text()));
    rename(edControlCompEl, imgControlCompEl,
           QStringLiteral("Контроль ") + a11y::ElectrodeName(lbEl2->text()));
}

// Top to bottom as laid out, since ReadingOrder takes its Tab order from here. Icons lists the
// matching icons in the same order, and both include the pH row even while it is hidden.
QList<QLineEdit*> TControlPage::Edits() const {
    return {edControlTempMeas, edControlPHMeas, edControlLower, edControlHigh,
            edControlAverage,  edAnalogAct,     edControlpHi,   edControlEi,
            edControlS,        edControlMeasEl, edControlCompEl};
}

// The button closes the list because it stands below all the groups.
QList<QWidget*> TControlPage::ReadingOrder() const {
    QList<QWidget*> order;
    for (QLineEdit* edit : Edits())
        order.append(edit);
    order.append(btControl);
    return order;
}

QList<TStatusIcon*> TControlPage::Icons() const {
    return {imgControlTempMeas, imgControlPHMeas,    imgControlLower, imgControlHigh,
            imgControlAverage,  imgControlAnalogAct, imgControlpHi,   imgControlEi,
            imgControlS,        imgControlMeasEl,    imgControlCompEl};
}

// Covers the hidden pH row too, so no old value reappears there when SetKind shows the row again.
void TControlPage::Clear() {
    for (QLineEdit* edit : Edits())
        edit->clear();
    for (TStatusIcon* icon : Icons())
        icon->ClearPicture();
}

// Receives the keys that the focused child leaves unhandled, such as Enter in one of the edits.
void TControlPage::keyPressEvent(QKeyEvent* event) {
    // btControl is the page's default button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        btControl->isEnabled()) {
        btControl->click();
        event->accept();
        return;
    }
    // Other keys, and Enter while the button is disabled, go to the base class, which passes them
    // on to the parent widget.
    QWidget::keyPressEvent(event);
}
