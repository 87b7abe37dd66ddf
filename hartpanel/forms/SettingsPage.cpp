/*
 * Builds the analyser's settings page and moves its contents to and from a plain value structure;
 * reading and writing the analyser is not done here. Input() collects list indexes and raw texts,
 * Show() puts such a set back, and ApplyEdit() empties single controls. The limits depend on each
 * other: the chosen units and the lower limit determine the candidates offered for the upper
 * limit, so a change of either rebuilds that list and drops its text. The kind set by SetKind()
 * changes captions, units and which resistance fields are visible, and UpdateNames() must follow
 * each change of a caption or unit label.
 */
#include "SettingsPage.h"

#include "ControlNames.h"
#include "Labelling.h"
#include "NumberInput.h"
#include "StatusIcon.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace {

// The hint each status icon is created with.
const QString kInitialHint = QStringLiteral("Команда не отправлена");

QComboBox* List(QWidget* parent, const char* name, const QStringList& items) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(items);
    // Adding items to an empty combo box selects the first one. Index -1 means nothing chosen,
    // which Input() passes on as it is, so a list must not start with a value nobody picked.
    box->setCurrentIndex(-1);
    box->setMinimumWidth(130);
    return box;
}

QLineEdit* Edit(QWidget* parent, const char* name, int width = 80) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumWidth(width);
    return edit;
}

TStatusIcon* Icon(QWidget* parent, const char* name) {
    auto* icon = new TStatusIcon(kInitialHint, parent);
    icon->setObjectName(QString::fromLatin1(name));
    return icon;
}

QLabel* Label(QWidget* parent, const QString& text, const char* name = nullptr) {
    auto* label = new QLabel(text, parent);
    // Only labels whose text or visibility changes later are given an object name.
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

TSettingsPage::TSettingsPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    // Shared by both electrode lists: index 0 is on, index 1 is off.
    const QStringList onOff = {QStringLiteral("Включен"), QStringLiteral("Выключен")};

    // Every label is the buddy of the field it captions or whose unit it shows.
    std::vector<std::pair<QLabel*, QWidget*>> buddies;
    const auto put = [&buddies](QGridLayout* grid, QLabel* label, QWidget* field, int row,
                                int column) {
        // Places the label and notes its field; the buddies are set in one pass at the end of the
        // constructor. A field can have several labels: edLower has both its caption and its unit
        // label.
        grid->addWidget(label, row, column);
        buddies.emplace_back(label, field);
    };

    // "Измерение"
    auto* gbMeas = new QGroupBox(QStringLiteral("Измерение"), this);
    auto* g = new QGridLayout(gbMeas);
    cbTempMeas =
        List(gbMeas, "cbTempMeas", {QStringLiteral("Ручное"), QStringLiteral("Автоматическое")});
    put(g, Label(gbMeas, QStringLiteral("Измерение температуры")), cbTempMeas, 0, 0);
    g->addWidget(cbTempMeas, 0, 1);
    imgTempMeasKind = Icon(gbMeas, "imgTempMeasKind");
    g->addWidget(imgTempMeasKind, 0, 2);
    edTempMeas = Edit(gbMeas, "edTempMeas");
    // Disabled until the operator chooses manual measurement, see cbTempMeasSelect().
    edTempMeas->setEnabled(false);
    g->addWidget(edTempMeas, 0, 3);
    put(g, Label(gbMeas, QStringLiteral("°C")), edTempMeas, 0, 4);
    imgTempMeas = Icon(gbMeas, "imgTempMeas");
    g->addWidget(imgTempMeas, 0, 5);
    // SetKind() rewrites these two texts by position, so the number and order of items must stay
    // as they are.
    cbRangeUnits = List(gbMeas, "cbRangeUnits", {QStringLiteral("мВ"), QStringLiteral("pH")});
    put(g, Label(gbMeas, QStringLiteral("Единицы измерения")), cbRangeUnits, 1, 0);
    g->addWidget(cbRangeUnits, 1, 1);
    imgRangeUnits = Icon(gbMeas, "imgRangeUnits");
    g->addWidget(imgRangeUnits, 1, 2);
    g->setColumnStretch(6, 1);
    layout->addWidget(gbMeas);

    // "Аналоговый выход"
    auto* gbAnalog = new QGroupBox(QStringLiteral("Аналоговый выход"), this);
    g = new QGridLayout(gbAnalog);
    g->addWidget(new QLabel(QStringLiteral("Пределы измерений:"), gbAnalog), 0, 0, 1, 3);
    edLower = Edit(gbAnalog, "edLower");
    put(g, Label(gbAnalog, QStringLiteral("нижний")), edLower, 1, 0);
    g->addWidget(edLower, 1, 1);
    // Empty until the operator chooses units; the text then repeats the chosen item.
    lbLow = Label(gbAnalog, QString(), "lbLow");
    put(g, lbLow, edLower, 1, 2);
    imgLower = Icon(gbAnalog, "imgLower");
    g->addWidget(imgLower, 1, 3);
    cbHigh = new QComboBox(gbAnalog);
    cbHigh->setObjectName(QStringLiteral("cbHigh"));
    // The operator can pick a candidate or type another value. NoInsert keeps typed values out of
    // the list, which holds only what FillUpperLimitChoices() put there.
    cbHigh->setEditable(true);
    cbHigh->setInsertPolicy(QComboBox::NoInsert);
    cbHigh->setMinimumWidth(80);
    put(g, Label(gbAnalog, QStringLiteral("верхний")), cbHigh, 2, 0);
    g->addWidget(cbHigh, 2, 1);
    lbHigh = Label(gbAnalog, QString(), "lbHigh");
    put(g, lbHigh, cbHigh, 2, 2);
    imgHigh = Icon(gbAnalog, "imgHigh");
    g->addWidget(imgHigh, 2, 3);
    edAverage = Edit(gbAnalog, "edAverage");
    put(g, Label(gbAnalog, QStringLiteral("Усреднение")), edAverage, 3, 0);
    g->addWidget(edAverage, 3, 1);
    put(g, Label(gbAnalog, QStringLiteral("с")), edAverage, 3, 2);
    imgAverage = Icon(gbAnalog, "imgAverage");
    g->addWidget(imgAverage, 3, 3);
    cbAnalog = List(gbAnalog, "cbAnalog", {QStringLiteral("Включен"), QStringLiteral("Стоп")});
    put(g, Label(gbAnalog, QStringLiteral("Выход")), cbAnalog, 4, 0);
    g->addWidget(cbAnalog, 4, 1);
    imgAnalog = Icon(gbAnalog, "imgAnalog");
    g->addWidget(imgAnalog, 4, 3);
    edAnalogValue = Edit(gbAnalog, "edAnalogValue");
    // Enabled when the operator chooses "Стоп", see cbAnalogSelect().
    edAnalogValue->setEnabled(false);
    g->addWidget(edAnalogValue, 4, 4);
    put(g, Label(gbAnalog, QStringLiteral("мА")), edAnalogValue, 4, 5);
    g->setColumnStretch(6, 1);
    layout->addWidget(gbAnalog);

    // "Контроль электродной системы"
    auto* gbEl = new QGroupBox(QStringLiteral("Контроль электродной системы"), this);
    g = new QGridLayout(gbEl);
    cbMeasEl = List(gbEl, "cbMeasEl", onOff);
    // The captions given here to both electrodes are those of one kind; SetKind() replaces them,
    // and UpdateNames() derives the fields' names from them.
    lbSetEl1 = Label(gbEl, QStringLiteral("Измерительный"), "lbSetEl1");
    put(g, lbSetEl1, cbMeasEl, 0, 0);
    g->addWidget(cbMeasEl, 0, 1);
    imgMeasEl = Icon(gbEl, "imgMeasEl");
    g->addWidget(imgMeasEl, 0, 2);
    edResistLow1 = Edit(gbEl, "edResistLow1", 60);
    put(g, Label(gbEl, QStringLiteral("Сопротивление")), edResistLow1, 0, 3);
    g->addWidget(edResistLow1, 0, 4);
    imgResistLow1 = Icon(gbEl, "imgResistLow1");
    g->addWidget(imgResistLow1, 0, 5);
    edResistHigh1 = Edit(gbEl, "edResistHigh1", 60);
    put(g, Label(gbEl, QStringLiteral("-")), edResistHigh1, 0, 6);
    g->addWidget(edResistHigh1, 0, 7);
    imgResistHigh1 = Icon(gbEl, "imgResistHigh1");
    g->addWidget(imgResistHigh1, 0, 8);
    put(g, Label(gbEl, QStringLiteral("МОм")), edResistHigh1, 0, 9);
    cbCompEl = List(gbEl, "cbCompEl", onOff);
    lbSetEl2 = Label(gbEl, QStringLiteral("Сравнения"), "lbSetEl2");
    put(g, lbSetEl2, cbCompEl, 1, 0);
    g->addWidget(cbCompEl, 1, 1);
    imgCompEl = Icon(gbEl, "imgCompEl");
    g->addWidget(imgCompEl, 1, 2);
    edResistLow2 = Edit(gbEl, "edResistLow2", 60);
    // The second row's resistance label, dash and unit are kept as members, unlike those of the
    // first row, because SetKind() hides and shows them together with their fields.
    lbResist2 = Label(gbEl, QStringLiteral("Сопротивление"), "lbResist2");
    put(g, lbResist2, edResistLow2, 1, 3);
    g->addWidget(edResistLow2, 1, 4);
    imgResistLow2 = Icon(gbEl, "imgResistLow2");
    g->addWidget(imgResistLow2, 1, 5);
    edResistHigh2 = Edit(gbEl, "edResistHigh2", 60);
    lbDash2 = Label(gbEl, QStringLiteral("-"), "lbDash2");
    put(g, lbDash2, edResistHigh2, 1, 6);
    g->addWidget(edResistHigh2, 1, 7);
    imgResistHigh2 = Icon(gbEl, "imgResistHigh2");
    g->addWidget(imgResistHigh2, 1, 8);
    lbResistUnits2 = Label(gbEl, QStringLiteral("МОм"), "lbResistUnits2");
    put(g, lbResistUnits2, edResistHigh2, 1, 9);
    g->setColumnStretch(10, 1);
    layout->addWidget(gbEl);

    // "Выполнение градуировки"
    auto* gbGrad = new QGroupBox(QStringLiteral("Выполнение градуировки"), this);
    g = new QGridLayout(gbGrad);
    cbGradAllow =
        List(gbGrad, "cbGradAllow", {QStringLiteral("Запрещено"), QStringLiteral("Разрешено")});
    put(g, Label(gbGrad, QStringLiteral("Выполнение градуировки")), cbGradAllow, 0, 0);
    g->addWidget(cbGradAllow, 0, 1);
    imgGradAllow = Icon(gbGrad, "imgGradAllow");
    g->addWidget(imgGradAllow, 0, 2);
    g->setColumnStretch(3, 1);
    layout->addWidget(gbGrad);

    btSettingsClear = new QPushButton(QStringLiteral("Очистить"), this);
    btSettingsClear->setObjectName(QStringLiteral("btSettingsClear"));
    btSettingsRefresh = new QPushButton(QStringLiteral("Опросить"), this);
    btSettingsRefresh->setObjectName(QStringLiteral("btSettingsRefresh"));
    btSettingsApply = new QPushButton(QStringLiteral("Применить"), this);
    btSettingsApply->setObjectName(QStringLiteral("btSettingsApply"));
    // Marks the page's main button; keyPressEvent() is what makes Enter press it.
    btSettingsApply->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btSettingsClear);
    buttons->addWidget(btSettingsRefresh);
    buttons->addWidget(btSettingsApply);
    layout->addLayout(buttons);
    lbWriteReport = new QLabel(this);
    lbWriteReport->setObjectName(QStringLiteral("lbWriteReport"));
    lbWriteReport->setWordWrap(true);
    lbWriteReport->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Takes no room on the page until ShowWriteReport() gets a text.
    lbWriteReport->hide();
    layout->addWidget(lbWriteReport);
    layout->addStretch();

    for (const auto& [label, field] : buddies)
        label->setBuddy(field);
    a11y::SetReadingOrder(ReadingOrder());

    // Select handlers run on the operator's choice only, never when the program sets an item.
    connect(cbTempMeas, &QComboBox::activated, this, [this] { cbTempMeasSelect(); });
    connect(cbAnalog, &QComboBox::activated, this, [this] { cbAnalogSelect(); });
    connect(cbRangeUnits, &QComboBox::activated, this, [this] { cbRangeUnitsSelect(); });
    // Unlike the lists' activated signal, textChanged also fires when code sets the text, so
    // Show(), Clear() and ApplyEdit() run edLowerChange() too.
    connect(edLower, &QLineEdit::textChanged, this, [this] { edLowerChange(); });
    // textEdited reports typing alone, so filling or clearing the upper limit from code does not
    // call cbHighChange().
    connect(cbHigh->lineEdit(), &QLineEdit::textEdited, this, [this] { cbHighChange(); });
    connect(btSettingsClear, &QPushButton::clicked, this, [this] { Clear(); });

    // Needs every control in place, since it sets captions and visibility and gives all fields
    // their names.
    SetKind(false);
}

void TSettingsPage::keyPressEvent(QKeyEvent* event) {
    // The page's default (Enter) and cancel (Esc) buttons. Enter on a button that has the
    // focus presses that button, as in a dialog.
    QPushButton* button = nullptr;
    // When the focus is not on a push button the cast gives null, which matches neither button, so
    // Enter falls to "Применить". Enter pressed in a text field therefore applies the page.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        button =
            focused == btSettingsClear || focused == btSettingsRefresh ? focused : btSettingsApply;
    } else if (event->key() == Qt::Key_Escape)
        button = btSettingsClear;
    // With the button disabled the key is passed to QWidget, which ignores it and so lets the
    // parent handle it.
    if (button && button->isEnabled()) {
        button->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Switches the page between the two kinds. The items are renamed in place, so a chosen index stays
// chosen: index 0 is "мВ" for one kind and "мг/л" for the other, index 1 "pH" or "pNa".
void TSettingsPage::SetKind(bool lm320) {
    lm320_ = lm320;
    cbRangeUnits->setItemText(0, lm320 ? QStringLiteral("мг/л") : QStringLiteral("мВ"));
    cbRangeUnits->setItemText(1, lm320 ? QStringLiteral("pNa") : QStringLiteral("pH"));
    lbSetEl1->setText(lm320 ? QStringLiteral("Измерительный pNa")
                            : QStringLiteral("Измерительный"));
    lbSetEl2->setText(lm320 ? QStringLiteral("Измерительный pH") : QStringLiteral("Сравнения"));
    // The second electrode's resistance limits are offered for ЛМ-320 alone. Hidden fields keep
    // their text, and Input() still returns it.
    for (QWidget* w :
         std::initializer_list<QWidget*>{lbResist2, edResistLow2, imgResistLow2, lbDash2,
                                         edResistHigh2, imgResistHigh2, lbResistUnits2})
        w->setVisible(lm320);
    // The electrode captions have just changed and the fields' names are built from them.
    UpdateNames();
}

// Rebuilds the names of all fields from the captions now shown. It must run after the electrode
// captions or the limits' unit labels change, because it reads both.
void TSettingsPage::UpdateNames() {
    const QString electrode1 = a11y::ElectrodeName(lbSetEl1->text());
    const QString electrode2 = a11y::ElectrodeName(lbSetEl2->text());
    const QString control = QStringLiteral("Контроль ");
    const QString resistance = QStringLiteral("Сопротивление ");
    const QString low = QStringLiteral(", нижнее");
    const QString high = QStringLiteral(", верхнее");
    const QString megohm = QStringLiteral("МОм");
    // One line for each field: the field, its status icon if it has one, its caption and its unit.
    // A new field on the page needs a line here, and a place in ReadingOrder().
    const struct {
        QWidget* Field;
        TStatusIcon* Icon;
        QString Caption;
        QString Unit;
    } fields[] = {
        {cbTempMeas, imgTempMeasKind, QStringLiteral("Измерение температуры"), {}},
        {edTempMeas, imgTempMeas, QStringLiteral("Температура"), QStringLiteral("°C")},
        {cbRangeUnits, imgRangeUnits, QStringLiteral("Единицы измерения"), {}},
        // The limits' unit is the unit chosen, shown by their unit labels.
        {edLower, imgLower, QStringLiteral("Нижний предел"), lbLow->text()},
        {cbHigh, imgHigh, QStringLiteral("Верхний предел"), lbHigh->text()},
        {edAverage, imgAverage, QStringLiteral("Усреднение"), QStringLiteral("с")},
        {cbAnalog, imgAnalog, QStringLiteral("Выход"), {}},
        {edAnalogValue, nullptr, QStringLiteral("Ток выхода"), QStringLiteral("мА")},
        {cbMeasEl, imgMeasEl, control + electrode1, {}},
        {edResistLow1, imgResistLow1, resistance + electrode1 + low, megohm},
        {edResistHigh1, imgResistHigh1, resistance + electrode1 + high, megohm},
        {cbCompEl, imgCompEl, control + electrode2, {}},
        {edResistLow2, imgResistLow2, resistance + electrode2 + low, megohm},
        {edResistHigh2, imgResistHigh2, resistance + electrode2 + high, megohm},
        {cbGradAllow, imgGradAllow, QStringLiteral("Выполнение градуировки"), {}},
    };
    for (const auto& f : fields) {
        a11y::NameField(f.Field, f.Caption, f.Unit);
        // The output current field has no icon of its own, so its entry holds null.
        if (f.Icon)
            a11y::NameStatusIcon(f.Icon, f.Field);
    }
}

// Follows the groups from top to bottom and each row from left to right, then the buttons. The
// second electrode's limits are listed even while they are hidden.
QList<QWidget*> TSettingsPage::ReadingOrder() const {
    return {cbTempMeas,      edTempMeas,        cbRangeUnits,   edLower,       cbHigh,
            edAverage,       cbAnalog,          edAnalogValue,  cbMeasEl,      edResistLow1,
            edResistHigh1,   cbCompEl,          edResistLow2,   edResistHigh2, cbGradAllow,
            btSettingsClear, btSettingsRefresh, btSettingsApply};
}

// Lists all status icons of the page. Clear() goes through this list, so an icon left out would
// keep its old picture.
QList<TStatusIcon*> TSettingsPage::Icons() const {
    return {imgTempMeasKind, imgTempMeas,   imgRangeUnits,  imgLower,      imgHigh,
            imgAverage,      imgAnalog,     imgMeasEl,      imgResistLow1, imgResistHigh1,
            imgCompEl,       imgResistLow2, imgResistHigh2, imgGradAllow};
}

void TSettingsPage::ShowWriteReport(const QString& text) {
    lbWriteReport->setText(text);
    // An empty text hides the report, and with it the space it takes.
    lbWriteReport->setVisible(!text.isEmpty());
}

// Removes the candidates as well as the text in the edit field.
void TSettingsPage::ClearHigh() {
    cbHigh->clear();
    cbHigh->clearEditText();
}

// Empties values, unit labels and icons. The write report stays, and so does the enabled state of
// the temperature and current fields, because setting an index from code does not run the Select
// handlers.
void TSettingsPage::Clear() {
    for (QLineEdit* edit : {edTempMeas, edLower, edAverage, edAnalogValue, edResistLow1,
                            edResistHigh1, edResistLow2, edResistHigh2})
        edit->clear();
    lbLow->clear();
    lbHigh->clear();
    // The unit labels were just emptied, and the limits' names include them.
    UpdateNames();
    for (QComboBox* box : {cbTempMeas, cbRangeUnits, cbAnalog, cbMeasEl, cbCompEl, cbGradAllow})
        box->setCurrentIndex(-1);
    // Clearing edLower sends textChanged only if it held a text, so an upper limit beside an empty
    // lower one is cleared here.
    ClearHigh();
    for (TStatusIcon* icon : Icons())
        icon->ClearPicture();
}

void TSettingsPage::cbTempMeasSelect() {
    // Index 0 is "Ручное": the temperature is then entered by the operator. Any other choice
    // disables the field but keeps its text.
    edTempMeas->setEnabled(cbTempMeas->currentIndex() == 0);
}

void TSettingsPage::cbAnalogSelect() {
    // Index 1 is "Стоп", the choice that goes with a current value in мА.
    edAnalogValue->setEnabled(cbAnalog->currentIndex() == 1);
}

void TSettingsPage::cbRangeUnitsSelect() {
    // Limits entered in the old units mean nothing in the new ones, so both are reset here. The
    // upper one is cleared first, because clearing an already empty lower limit sends no signal
    // that would do it.
    ClearHigh();
    lbLow->setText(cbRangeUnits->currentText());
    lbHigh->setText(cbRangeUnits->currentText());
    // After the labels, whose text becomes the unit in the limits' names.
    UpdateNames();
    if (lm320_ && cbRangeUnits->currentIndex() == 0) {
        // For "мг/л" the lower limit is preset to 0. If the field already held "0", setText()
        // sends no textChanged and edLowerChange() does not run, so the candidates are filled by
        // the direct call that follows.
        edLower->setText(QStringLiteral("0"));
        FillUpperLimitChoices(0);
    } else {
        edLower->clear();
    }
}

void TSettingsPage::edLowerChange() {
    // Runs at each keystroke and reads the number by the default locale's rules. Typing "2" offers
    // the upper limits for 2; going on to "25" replaces them with those for 25. A text that is no
    // number leaves no candidates. Either way an upper limit already entered is lost.
    if (const auto x = input::ParseNumber(edLower->text(), QLocale()))
        FillUpperLimitChoices(*x);
    else
        ClearHigh();
}

void TSettingsPage::cbHighChange() {
    // Without units an upper limit has no meaning, so what was typed is removed at once. Clearing
    // from code sends no textEdited, so this does not call itself.
    if (cbRangeUnits->currentIndex() < 0)
        cbHigh->clearEditText();
}

void TSettingsPage::FillUpperLimitChoices(double x) {
    // A new list replaces the upper limit's text as well.
    ClearHigh();
    // The candidates depend on three things: the lower limit x, the index of the units and the
    // kind.
    cbHigh->addItems(pages::UpperLimitChoices(x, cbRangeUnits->currentIndex(), lm320_));
    // Filling the empty list selects its first item and would show it as if it had been chosen;
    // the selection and the text are removed so that the operator decides.
    cbHigh->setCurrentIndex(-1);
    cbHigh->clearEditText();
}

// Takes the controls as they are: a list index of -1 stands for no choice, and texts are neither
// parsed nor checked here.
pages::TSettingsInput TSettingsPage::Input() const {
    pages::TSettingsInput in;
    in.TempMode = cbTempMeas->currentIndex();
    in.TempText = edTempMeas->text();
    in.RangeUnits = cbRangeUnits->currentIndex();
    in.LowerText = edLower->text();
    // The box is editable, so this is the text in its edit field, whether picked or typed.
    in.HighText = cbHigh->currentText();
    in.AverageText = edAverage->text();
    in.Analog = cbAnalog->currentIndex();
    in.AnalogValueText = edAnalogValue->text();
    in.MeasEl = cbMeasEl->currentIndex();
    in.CompEl = cbCompEl->currentIndex();
    in.ResistLow1Text = edResistLow1->text();
    in.ResistHigh1Text = edResistHigh1->text();
    in.ResistLow2Text = edResistLow2->text();
    in.ResistHigh2Text = edResistHigh2->text();
    in.GradAllow = cbGradAllow->currentIndex();
    return in;
}

// Puts a set of values into the controls. Setting indexes from code does not run the Select
// handlers, but a changed lower limit does run edLowerChange(), which makes the order of the
// limits matter.
void TSettingsPage::Show(const pages::TSettingsInput& v) {
    edTempMeas->setText(v.TempText);
    cbTempMeas->setCurrentIndex(v.TempMode);
    // The units first: the lower limit's change handler builds the candidates for them.
    cbRangeUnits->setCurrentIndex(v.RangeUnits);
    edLower->setText(v.LowerText);
    // After the lower limit, whose change handler clears this text; set earlier, it would be lost.
    cbHigh->setEditText(v.HighText);
    edAverage->setText(v.AverageText);
    cbAnalog->setCurrentIndex(v.Analog);
    edAnalogValue->setText(v.AnalogValueText);
    edResistLow1->setText(v.ResistLow1Text);
    edResistHigh1->setText(v.ResistHigh1Text);
    edResistLow2->setText(v.ResistLow2Text);
    edResistHigh2->setText(v.ResistHigh2Text);
    cbMeasEl->setCurrentIndex(v.MeasEl);
    cbCompEl->setCurrentIndex(v.CompEl);
    cbGradAllow->setCurrentIndex(v.GradAllow);
}

// Carries out one requested correction, each emptying a single control or clearing a single
// choice. Inside this function Edit is the enumeration, which hides the helper function of the
// same name above.
void TSettingsPage::ApplyEdit(pages::Edit edit) {
    using pages::Edit;
    switch (edit) {
    case Edit::EmptyTempMeas:
        edTempMeas->clear();
        break;
    case Edit::EmptyLower:
        // If the field held a text, its change handler runs as well and clears the upper limit.
        edLower->clear();
        break;
    case Edit::ClearHigh:
        ClearHigh();
        break;
    case Edit::ClearRangeUnits:
        // Set from code, so cbRangeUnitsSelect() does not run and both limits keep their texts.
        cbRangeUnits->setCurrentIndex(-1);
        break;
    case Edit::ClearAnalog:
        cbAnalog->setCurrentIndex(-1);
        break;
    case Edit::EmptyAnalogValue:
        edAnalogValue->clear();
        break;
    case Edit::EmptyResistLow1:
        edResistLow1->clear();
        break;
    case Edit::EmptyResistHigh1:
        edResistHigh1->clear();
        break;
    case Edit::EmptyResistLow2:
        edResistLow2->clear();
        break;
    case Edit::EmptyResistHigh2:
        edResistHigh2->clear();
        break;
    }
}
