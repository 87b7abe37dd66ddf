// "Найти…" of the address dialog against lmsim (the demo's two analysers on polling addresses
// 0 and 1, another maker's device on 5): the scan dialog's list, picking an analyser into the
// dialog's fields, and stopping or closing while an exchange is on the line.
#include "Comm32.h"
#include "PagesFixture.h"
#include "ScanDialog.h"
#include "ScanLine.h"
#include "ScanRunner.h"
#include "ScriptedDialogs.h"
#include "SetAddrForm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

constexpr int kLimit = 300; // answer time limit of these tests, ms

class SetAddrScanTest : public ::testing::Test {
protected:
    SetAddrScanTest()
        : sim(ScanLineConfig()), f(Options(sim)),
          form(f.Book, *f.DataManager, dir.filePath("devaddr.adr")) {
        f.DataManager->Comm().SetReadInterval(30);
    }

    static TDataManagerOptions Options(lmsim::SimProcess& sim) {
        TDataManagerOptions options;
        options.AnswerTimeLimit = kLimit;
        options.SendPause = 5;
        options.OpenPause = 5;
        options.PortName = [&sim](int) { return QString::fromStdString(sim.PortPath()); };
        return options;
    }

    TfmScan& Scan() { return *form.ScanDialog(); }

    bool WaitFinished() {
        TScanRunner& runner = Scan().Runner();
        if (!runner.Running())
            return true;
        QEventLoop loop;
        QObject::connect(&runner, &TScanRunner::Finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        return !runner.Running();
    }

    // Stops the scan through `stop` a quarter of the time limit after the request to polling
    // address 3 went out (nobody answers there, so the exchange is still on the line).
    void StopAtAddress3(std::function<void()> stop) {
        QObject::connect(&Scan().Runner(), &TScanRunner::Progress, &Scan(), [this, stop] {
            if (!stopScheduled_ && Scan().lbProgress->text() == "Адрес 3 (4 из 16)") {
                stopScheduled_ = true;
                QTimer::singleShot(kLimit / 4, &Scan(), stop);
            }
        });
    }

    QStringList Row(int index) {
        QStringList texts;
        QTreeWidgetItem* item = Scan().lvDevices->topLevelItem(index);
        for (int c = 0; item && c < Scan().lvDevices->columnCount(); ++c)
            texts << item->text(c);
        return texts;
    }

    QTemporaryDir dir;
    lmsim::SimProcess sim;
    TPagesFixture f;
    TScriptedDialogs dialogs;
    TfmSetAddr form;
    bool stopScheduled_ = false;
};

TEST_F(SetAddrScanTest, ListShowsTheLineAndOnlyAnalysersCanBePicked) {
    EXPECT_EQ(form.btFind->text(), "Найти…");
    EXPECT_EQ(form.ScanDialog(), nullptr);
    QStringList progress;
    form.btFind->click();
    ASSERT_NE(form.ScanDialog(), nullptr);
    QObject::connect(&Scan().Runner(), &TScanRunner::Progress, &Scan(),
                     [&] { progress << Scan().lbProgress->text(); });
    EXPECT_TRUE(Scan().isVisible());
    EXPECT_EQ(Scan().windowTitle(), "Поиск приборов");
    EXPECT_TRUE(Scan().lbNote->text().contains("около 32 с (16 × 2 с)"));
    EXPECT_TRUE(Scan().btStop->isEnabled());
    ASSERT_TRUE(WaitFinished());

    EXPECT_TRUE(progress.contains("Адрес 5 (6 из 16)"));
    EXPECT_TRUE(progress.contains("Тип прибора 0A1B2D (2 из 2)"));
    EXPECT_EQ(Scan().lbProgress->text(), "Найдено приборов: 3");
    EXPECT_FALSE(Scan().btStop->isEnabled());
    QTreeWidget& list = *Scan().lvDevices;
    ASSERT_EQ(list.topLevelItemCount(), 3);
    EXPECT_EQ(list.headerItem()->text(3), "Номер прибора");
    // The fixture's book: device 1 is the ЛМ-310 0A1B2C, device 0 the ЛМ-320 0A1B2D.
    EXPECT_EQ(Row(0), (QStringList{"0", "0A1B2C", "ЛМ-310", "1"}));
    EXPECT_EQ(Row(1), (QStringList{"1", "0A1B2D", "ЛМ-320", "0"}));
    EXPECT_EQ(Row(2),
              (QStringList{"5", "123456", "другой прибор HART (изготовитель 0x26, тип 0x06)", ""}));
    // Nothing to pick until an analyser is selected; the foreign device cannot be selected.
    EXPECT_FALSE(Scan().btPick->isEnabled());
    list.setCurrentItem(list.topLevelItem(2));
    EXPECT_FALSE(list.topLevelItem(2)->isSelected());
    EXPECT_FALSE(Scan().btPick->isEnabled());
    emit list.itemDoubleClicked(list.topLevelItem(2), 0);
    EXPECT_TRUE(Scan().isVisible());
    // The scan reached no observer: no identity box, no measurement.
    EXPECT_TRUE(dialogs.Shown.isEmpty());
    EXPECT_TRUE(f.Shown.empty());
}

TEST_F(SetAddrScanTest, PickingFillsSerialNumberAndKindOnly) {
    form.cbNum->setCurrentIndex(5); // no entry: empty fields, "ЛМ-310"
    form.edComment->setText("у насоса");
    form.btFind->click();
    ASSERT_TRUE(WaitFinished());
    QTreeWidget& list = *Scan().lvDevices;
    list.setCurrentItem(list.topLevelItem(1));
    ASSERT_TRUE(Scan().btPick->isEnabled());
    Scan().btPick->click();
    EXPECT_FALSE(Scan().isVisible());
    EXPECT_EQ(form.edSN->text(), "0A1B2D");
    EXPECT_EQ(form.cbType->currentText(), "ЛМ-320");
    EXPECT_EQ(form.cbNum->currentIndex(), 5);
    EXPECT_EQ(form.edComment->text(), "у насоса");
    // Nothing is stored until "Применить".
    EXPECT_EQ(f.Book.FindItem(5), nullptr);
    EXPECT_TRUE(form.btOK->isEnabled());

    // Again, by a double click on the ЛМ-310.
    form.btFind->click();
    ASSERT_TRUE(WaitFinished());
    emit Scan().lvDevices->itemDoubleClicked(Scan().lvDevices->topLevelItem(0), 0);
    EXPECT_FALSE(Scan().isVisible());
    EXPECT_EQ(form.edSN->text(), "0A1B2C");
    EXPECT_EQ(form.cbType->currentText(), "ЛМ-310");
}

TEST_F(SetAddrScanTest, StopEndsTheScanAfterTheExchangeOnTheLine) {
    form.btFind->click();
    StopAtAddress3([this] { Scan().btStop->click(); });
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(sim.Requests().size(), 4u); // polling addresses 0 to 3, nothing after
    EXPECT_EQ(Scan().lbProgress->text(), "Поиск остановлен. Найдено приборов: 2");
    EXPECT_FALSE(Scan().btStop->isEnabled());
    EXPECT_TRUE(Scan().isVisible()); // the list found so far can still be picked from
    EXPECT_EQ(Scan().lvDevices->topLevelItemCount(), 2);
    EXPECT_EQ(Row(0), (QStringList{"0", "0A1B2C", "анализатор ЛМ, тип не определён", "1"}));
    // Picked without a kind: the serial number only, the kind stays as chosen.
    form.cbType->setCurrentIndex(1);
    emit Scan().lvDevices->itemDoubleClicked(Scan().lvDevices->topLevelItem(0), 0);
    EXPECT_EQ(form.edSN->text(), "0A1B2C");
    EXPECT_EQ(form.cbType->currentText(), "ЛМ-320");
}

TEST_F(SetAddrScanTest, ClosingTheDialogStopsTheScanToo) {
    form.btFind->click();
    StopAtAddress3([this] { Scan().btClose->click(); });
    ASSERT_TRUE(WaitFinished());
    EXPECT_FALSE(Scan().isVisible());
    EXPECT_EQ(sim.Requests().size(), 4u);
    EXPECT_EQ(form.edSN->text(), "0A1B2D"); // device 0's entry, untouched

    // Opened again, it scans anew from polling address 0.
    sim.Clear();
    form.btFind->click();
    EXPECT_TRUE(Scan().isVisible());
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(Scan().lvDevices->topLevelItemCount(), 3);
    EXPECT_EQ(sim.Requests().size(), 18u);
}

} // namespace
