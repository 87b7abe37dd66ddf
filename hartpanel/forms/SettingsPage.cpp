#include "SettingsPage.h"

#include "NumberInput.h"
#include "StatusIcon.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kInitialHint = QStringLiteral("Команда не отправлена");

QComboBox* List(QWidget* parent, const QStringList& items) {
    auto* box = new QComboBox(parent);
    box->addItems(items);
    box->setCurrentIndex(-1);
    box->setMinimumWidth(130);
    return box;
}

QLineEdit* Edit(QWidget* parent, int width = 80) {
    auto* edit = new QLineEdit(parent);
    edit->setMinimumWidth(width);
    return edit;
}

TStatusIcon* Icon(QWidget* parent) {
    return new TStatusIcon(kInitialHint, parent);
}

} // namespace

TSettingsPage::TSettingsPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    const QStringList onOff = {QStringLiteral("Включен"), QStringLiteral("Выключен")};

    // "Измерение"
    auto* gbMeas = new QGroupBox(QStringLiteral("Измерение"), this);
    auto* g = new QGridLayout(gbMeas);
    g->addWidget(new QLabel(QStringLiteral("Измерение температуры"), gbMeas), 0, 0);
    cbTempMeas = List(gbMeas, {QStringLiteral("Ручное"), QStringLiteral("Автоматическое")});
    g->addWidget(cbTempMeas, 0, 1);
    imgTempMeasKind = Icon(gbMeas);
    g->addWidget(imgTempMeasKind, 0, 2);
    edTempMeas = Edit(gbMeas);
    edTempMeas->setEnabled(false);
    g->addWidget(edTempMeas, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("°C"), gbMeas), 0, 4);
    imgTempMeas = Icon(gbMeas);
    g->addWidget(imgTempMeas, 0, 5);
    g->addWidget(new QLabel(QStringLiteral("Единицы измерения"), gbMeas), 1, 0);
    cbRangeUnits = List(gbMeas, {QStringLiteral("мВ"), QStringLiteral("pH")});
    g->addWidget(cbRangeUnits, 1, 1);
    imgRangeUnits = Icon(gbMeas);
    g->addWidget(imgRangeUnits, 1, 2);
    g->setColumnStretch(6, 1);
    layout->addWidget(gbMeas);

    // "Аналоговый выход"
    auto* gbAnalog = new QGroupBox(QStringLiteral("Аналоговый выход"), this);
    g = new QGridLayout(gbAnalog);
    g->addWidget(new QLabel(QStringLiteral("Пределы измерений:"), gbAnalog), 0, 0, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("нижний"), gbAnalog), 1, 0);
    edLower = Edit(gbAnalog);
    g->addWidget(edLower, 1, 1);
    lbLow = new QLabel(gbAnalog);
    g->addWidget(lbLow, 1, 2);
    imgLower = Icon(gbAnalog);
    g->addWidget(imgLower, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("верхний"), gbAnalog), 2, 0);
    cbHigh = new QComboBox(gbAnalog);
    cbHigh->setEditable(true);
    cbHigh->setInsertPolicy(QComboBox::NoInsert);
    cbHigh->setMinimumWidth(80);
    g->addWidget(cbHigh, 2, 1);
    lbHigh = new QLabel(gbAnalog);
    g->addWidget(lbHigh, 2, 2);
    imgHigh = Icon(gbAnalog);
    g->addWidget(imgHigh, 2, 3);
    g->addWidget(new QLabel(QStringLiteral("Усреднение"), gbAnalog), 3, 0);
    edAverage = Edit(gbAnalog);
    g->addWidget(edAverage, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("с"), gbAnalog), 3, 2);
    imgAverage = Icon(gbAnalog);
    g->addWidget(imgAverage, 3, 3);
    g->addWidget(new QLabel(QStringLiteral("Выход"), gbAnalog), 4, 0);
    cbAnalog = List(gbAnalog, {QStringLiteral("Включен"), QStringLiteral("Стоп")});
    g->addWidget(cbAnalog, 4, 1);
    imgAnalog = Icon(gbAnalog);
    g->addWidget(imgAnalog, 4, 3);
    edAnalogValue = Edit(gbAnalog);
    edAnalogValue->setEnabled(false);
    g->addWidget(edAnalogValue, 4, 4);
    g->addWidget(new QLabel(QStringLiteral("мА"), gbAnalog), 4, 5);
    g->setColumnStretch(6, 1);
    layout->addWidget(gbAnalog);

    // "Контроль электродной системы"
    auto* gbEl = new QGroupBox(QStringLiteral("Контроль электродной системы"), this);
    g = new QGridLayout(gbEl);
    lbSetEl1 = new QLabel(QStringLiteral("Измерительный"), gbEl);
    g->addWidget(lbSetEl1, 0, 0);
    cbMeasEl = List(gbEl, onOff);
    g->addWidget(cbMeasEl, 0, 1);
    imgMeasEl = Icon(gbEl);
    g->addWidget(imgMeasEl, 0, 2);
    g->addWidget(new QLabel(QStringLiteral("Сопротивление"), gbEl), 0, 3);
    edResistLow1 = Edit(gbEl, 60);
    g->addWidget(edResistLow1, 0, 4);
    imgResistLow1 = Icon(gbEl);
    g->addWidget(imgResistLow1, 0, 5);
    g->addWidget(new QLabel(QStringLiteral("-"), gbEl), 0, 6);
    edResistHigh1 = Edit(gbEl, 60);
    g->addWidget(edResistHigh1, 0, 7);
    imgResistHigh1 = Icon(gbEl);
    g->addWidget(imgResistHigh1, 0, 8);
    g->addWidget(new QLabel(QStringLiteral("МОм"), gbEl), 0, 9);
    lbSetEl2 = new QLabel(QStringLiteral("Сравнения"), gbEl);
    g->addWidget(lbSetEl2, 1, 0);
    cbCompEl = List(gbEl, onOff);
    g->addWidget(cbCompEl, 1, 1);
    imgCompEl = Icon(gbEl);
    g->addWidget(imgCompEl, 1, 2);
    lbResist2 = new QLabel(QStringLiteral("Сопротивление"), gbEl);
    g->addWidget(lbResist2, 1, 3);
    edResistLow2 = Edit(gbEl, 60);
    g->addWidget(edResistLow2, 1, 4);
    imgResistLow2 = Icon(gbEl);
    g->addWidget(imgResistLow2, 1, 5);
    lbDash2 = new QLabel(QStringLiteral("-"), gbEl);
    g->addWidget(lbDash2, 1, 6);
    edResistHigh2 = Edit(gbEl, 60);
    g->addWidget(edResistHigh2, 1, 7);
    imgResistHigh2 = Icon(gbEl);
    g->addWidget(imgResistHigh2, 1, 8);
    lbResistUnits2 = new QLabel(QStringLiteral("МОм"), gbEl);
    g->addWidget(lbResistUnits2, 1, 9);
    g->setColumnStretch(10, 1);
    layout->addWidget(gbEl);

    // "Выполнение градуировки"
    auto* gbGrad = new QGroupBox(QStringLiteral("Выполнение градуировки"), this);
    g = new QGridLayout(gbGrad);
    g->addWidget(new QLabel(QStringLiteral("Выполнение градуировки"), gbGrad), 0, 0);
    cbGradAllow = List(gbGrad, {QStringLiteral("Запрещено"), QStringLiteral("Разрешено")});
    g->addWidget(cbGradAllow, 0, 1);
    imgGradAllow = Icon(gbGrad);
    g->addWidget(imgGradAllow, 0, 2);
    g->setColumnStretch(3, 1);
    layout->addWidget(gbGrad);

    btSettingsClear = new QPushButton(QStringLiteral("Очистить"), this);
    btSettingsRefresh = new QPushButton(QStringLiteral("Опросить"), this);
    btSettingsApply = new QPushButton(QStringLiteral("Применить"), this);
    btSettingsApply->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btSettingsClear);
    buttons->addWidget(btSettingsRefresh);
    buttons->addWidget(btSettingsApply);
    layout->addLayout(buttons);
    layout->addStretch();

    // Select handlers run on the operator's choice only, never when the program sets an item.
    connect(cbTempMeas, &QComboBox::activated, this, [this] { cbTempMeasSelect(); });
    connect(cbAnalog, &QComboBox::activated, this, [this] { cbAnalogSelect(); });
    connect(cbRangeUnits, &QComboBox::activated, this, [this] { cbRangeUnitsSelect(); });
    connect(edLower, &QLineEdit::textChanged, this, [this] { edLowerChange(); });
    connect(cbHigh->lineEdit(), &QLineEdit::textEdited, this, [this] { cbHighChange(); });
    connect(btSettingsClear, &QPushButton::clicked, this, [this] { Clear(); });

    SetKind(false);
}

void TSettingsPage::keyPressEvent(QKeyEvent* event) {
    // The page's default (Enter) and cancel (Esc) buttons.
    QPushButton* button = nullptr;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        button = btSettingsApply;
    else if (event->key() == Qt::Key_Escape)
        button = btSettingsClear;
    if (button && button->isEnabled()) {
        button->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TSettingsPage::SetKind(bool lm320) {
    lm320_ = lm320;
    cbRangeUnits->setItemText(0, lm320 ? QStringLiteral("мг/л") : QStringLiteral("мВ"));
    cbRangeUnits->setItemText(1, lm320 ? QStringLiteral("pNa") : QStringLiteral("pH"));
    lbSetEl1->setText(lm320 ? QStringLiteral("Измерительный pNa")
                            : QStringLiteral("Измерительный"));
    lbSetEl2->setText(lm320 ? QStringLiteral("Измерительный pH") : QStringLiteral("Сравнения"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{lbResist2, edResistLow2, imgResistLow2, lbDash2,
                                         edResistHigh2, imgResistHigh2, lbResistUnits2})
        w->setVisible(lm320);
}

QList<TStatusIcon*> TSettingsPage::Icons() const {
    return {imgTempMeasKind, imgTempMeas,   imgRangeUnits,  imgLower,      imgHigh,
            imgAverage,      imgAnalog,     imgMeasEl,      imgResistLow1, imgResistHigh1,
            imgCompEl,       imgResistLow2, imgResistHigh2, imgGradAllow};
}

void TSettingsPage::ClearHigh() {
    cbHigh->clear();
    cbHigh->clearEditText();
}

void TSettingsPage::Clear() {
    for (QLineEdit* edit : {edTempMeas, edLower, edAverage, edAnalogValue, edResistLow1,
                            edResistHigh1, edResistLow2, edResistHigh2})
        edit->clear();
    lbLow->clear();
    lbHigh->clear();
    for (QComboBox* box : {cbTempMeas, cbRangeUnits, cbAnalog, cbMeasEl, cbCompEl, cbGradAllow})
        box->setCurrentIndex(-1);
    ClearHigh();
    for (TStatusIcon* icon : Icons())
        icon->ClearPicture();
}

void TSettingsPage::cbTempMeasSelect() {
    edTempMeas->setEnabled(cbTempMeas->currentIndex() == 0);
}

void TSettingsPage::cbAnalogSelect() {
    edAnalogValue->setEnabled(cbAnalog->currentIndex() == 1);
}

void TSettingsPage::cbRangeUnitsSelect() {
    ClearHigh();
    lbLow->setText(cbRangeUnits->currentText());
    lbHigh->setText(cbRangeUnits->currentText());
    if (lm320_ && cbRangeUnits->currentIndex() == 0) {
        edLower->setText(QStringLiteral("0"));
        FillUpperLimitChoices(0);
    } else {
        edLower->clear();
    }
}

void TSettingsPage::edLowerChange() {
    if (const auto x = input::ParseNumber(edLower->text(), QLocale()))
        FillUpperLimitChoices(*x);
    else
        ClearHigh();
}

void TSettingsPage::cbHighChange() {
    if (cbRangeUnits->currentIndex() < 0)
        cbHigh->clearEditText();
}

void TSettingsPage::FillUpperLimitChoices(double x) {
    // A new list replaces the upper limit's text as well.
    ClearHigh();
    cbHigh->addItems(pages::UpperLimitChoices(x, cbRangeUnits->currentIndex(), lm320_));
    cbHigh->setCurrentIndex(-1);
    cbHigh->clearEditText();
}

pages::TSettingsInput TSettingsPage::Input() const {
    pages::TSettingsInput in;
    in.TempMode = cbTempMeas->currentIndex();
    in.TempText = edTempMeas->text();
    in.RangeUnits = cbRangeUnits->currentIndex();
    in.LowerText = edLower->text();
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

void TSettingsPage::Show(const pages::TSettingsInput& v) {
    edTempMeas->setText(v.TempText);
    cbTempMeas->setCurrentIndex(v.TempMode);
    // The units first: the lower limit's change handler builds the candidates for them.
    cbRangeUnits->setCurrentIndex(v.RangeUnits);
    edLower->setText(v.LowerText);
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

void TSettingsPage::ApplyEdit(pages::Edit edit) {
    using pages::Edit;
    switch (edit) {
    case Edit::EmptyTempMeas:
        edTempMeas->clear();
        break;
    case Edit::EmptyLower:
        edLower->clear();
        break;
    case Edit::ClearHigh:
        ClearHigh();
        break;
    case Edit::ClearRangeUnits:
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
