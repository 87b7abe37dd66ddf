// Readings come back after a restart with the value and unit they had when taken: for every
// unit of both analyser kinds the table rows and the chart's values are the same text for text;
// a day file without its unit file (written before the program kept one) still reads, its
// guessed units kept out of the chart's value views. And a day file keeps its format when a
// run under another locale appends to it.
#include "ArchiveLine.h"
#include "Cp1251.h"
#include "DayFileReader.h"
#include "DayFormat.h"
#include "Formatting.h"
#include "GraphicControl.h"
#include "MainWindowUi.h"
#include "RestartFixture.h"
#include "UnitFile.h"

#include <QAction>

namespace {

// Device 0 = "ЛМ-320", serial "0A1B2C", empty comment.
const QByteArray kLm320Book = QByteArray::fromHex("01000000"
                                                  "00000000"
                                                  "06000000CBCC2D333230"
                                                  "06000000304131423243"
                                                  "00000000");

// The chart's points as the operator reads them: value and unit, loop current.
QStringList ChartTexts(const TfmMain& w) {
    QStringList texts;
    for (int i = 0; i < Ui(w).Chart()->PointCount(); ++i) {
        const TChartPoint& p = Ui(w).Chart()->PointAt(i);
        texts.append(QStringLiteral("%1 %2 | %3 мА")
                         .arg(FormatValue(p.UnitKind, p.Value), UnitText(p.UnitKind, p.Value),
                              FormatValue(5, p.Current)));
    }
    return texts;
}

struct TUnitCase {
    const char* Unit; // as the chart names it
    int UnitCode;     // range unit set in the analyser
    double Pv;        // pH or pNa the simulator holds
};

class UnitReload : public RestartFixture {
protected:
    void SetUp() override {}
    void Start(bool lm320) {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(WriteFile(folder.filePath("devaddr.adr"), lm320 ? kLm320Book : kBook));
        lmsim::SimConfig config;
        config.analysers = {lm320 ? "ЛМ-320:0A1B2C:1" : "ЛМ-310:0A1B2C:1"};
        config.linkPath = folder.filePath("COM1").toStdString();
        sim = std::make_unique<lmsim::SimProcess>(config);
        ASSERT_EQ(sim->Control("set 0A1B2C temp 24.96"), "ok");
        TestApp();
        QLoggingCategory::setFilterRules("hart.*=false");
    }
    // One reading in each unit of the table, then a restart: rows and chart as before.
    void TakeAndRestart(const std::vector<TUnitCase>& cases) {
        QStringList rows, chart;
        ASSERT_EQ(Run([&](TfmMain& w) {
                      for (const TUnitCase& c : cases) {
                          ASSERT_EQ(sim->Control("set 0A1B2C unit " + std::to_string(c.UnitCode)),
                                    "ok");
                          ASSERT_EQ(sim->Control("set 0A1B2C pv " + std::to_string(c.Pv)), "ok");
                          Ui(w).actRefresh()->trigger();
                      }
                      rows = TableTexts(w);
                      chart = ChartTexts(w);
                      w.close();
                  }),
                  0);
        ASSERT_EQ(rows.size(), static_cast<qsizetype>(cases.size()));
        ASSERT_EQ(chart.size(), static_cast<qsizetype>(cases.size()));
        for (size_t i = 0; i < cases.size(); ++i)
            EXPECT_TRUE(
                chart[i].contains(QStringLiteral(" %1 |").arg(QString::fromUtf8(cases[i].Unit))))
                << chart[i].toStdString();

        TScriptedDialogs dialogs;
        QStringList rowsAfter, chartAfter;
        ASSERT_EQ(Run([&](TfmMain& w) {
                      rowsAfter = TableTexts(w);
                      chartAfter = ChartTexts(w);
                      w.close();
                  }),
                  0);
        EXPECT_EQ(rowsAfter, rows);
        EXPECT_EQ(chartAfter, chart);
        EXPECT_EQ(dialogs.Count("warning"), 0);
        rows_ = rows;
    }
    QStringList rows_;
};

TEST_F(UnitReload, Lm310ReadingsComeBackInTheirUnits) {
    Start(false);
    TakeAndRestart({{"pH", 59, 7.25}, {"мВ", 36, 9.1}, {"pH", 59, 3.33}});
    // Without the unit file (a file from before) pH and mV are told apart by their columns.
    ASSERT_TRUE(QFile::remove(unitfile::FileName(DayFile())));
    TScriptedDialogs dialogs;
    QStringList rows;
    std::vector<uint8_t> kinds;
    ASSERT_EQ(Run([&](TfmMain& w) {
                  rows = TableTexts(w);
                  for (int i = 0; i < Ui(w).Chart()->PointCount(); ++i)
                      kinds.push_back(Ui(w).Chart()->PointAt(i).UnitKind);
                  w.close();
              }),
              0);
    EXPECT_EQ(rows, rows_);
    EXPECT_EQ(kinds, (std::vector<uint8_t>{0, 1, 0}));
    EXPECT_EQ(dialogs.Count("warning"), 0);
}

TEST_F(UnitReload, Lm320ReadingsComeBackInTheirUnits) {
    Start(true);
    // g/l = 23 · 10^−pNa in the simulator: 2,30 г/л, 0,230 г/л, 6,95 мг/л, 6,95 мкг/л.
    TakeAndRestart({{"pNa", 253, 5.2},
                    {"г/л", 97, 1.0},
                    {"г/л", 97, 2.0},
                    {"мг/л", 97, 3.52},
                    {"мкг/л", 97, 6.52},
                    {"pNa", 253, 2.5}});

    // Without the unit file the rows follow the texts of the lines, and the chart keeps the
    // guessed values out of its value views: their unit is not known.
    ASSERT_TRUE(QFile::remove(unitfile::FileName(DayFile())));
    TScriptedDialogs dialogs;
    QStringList rows;
    std::vector<uint8_t> kinds;
    ASSERT_EQ(Run([&](TfmMain& w) {
                  rows = TableTexts(w);
                  for (int i = 0; i < Ui(w).Chart()->PointCount(); ++i)
                      kinds.push_back(Ui(w).Chart()->PointAt(i).UnitKind);
                  WaitUntil([&] { return dialogs.Count("warning") > 0; }, 5000);
                  w.close();
              }),
              0);
    EXPECT_EQ(rows.size(), rows_.size());
    EXPECT_EQ(rows.first(), rows_.first()); // pNa reads as before
    EXPECT_EQ(kinds, std::vector<uint8_t>(6, 0xFF));
    ASSERT_EQ(dialogs.Count("warning"), 1);
    EXPECT_TRUE(dialogs.Shown.last().Text.contains("не записана единица измерения"))
        << dialogs.Shown.last().Text.toStdString();
}

// A run under ru_RU and a run under C.UTF-8 on one day: the second run's readings are written in
// the format of the file's first line, and every reading reads back under either locale.
TEST_F(UnitReload, RunsUnderTwoLocalesKeepOneFormat) {
    Start(false);
    ASSERT_EQ(sim->Control("set 0A1B2C pv 7.25"), "ok");
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const auto take = [&](const QLocale& locale, int readings) {
        QLocale::setDefault(locale);
        QStringList rows;
        EXPECT_EQ(Run([&](TfmMain& w) {
                      for (int i = 0; i < readings; ++i)
                          Ui(w).actRefresh()->trigger();
                      rows = TableTexts(w);
                      w.close();
                  }),
                  0);
        return rows;
    };
    ASSERT_EQ(take(russian, 2).size(), 2);
    const QByteArray first = ReadAll(DayFile());
    const QStringList underC = take(QLocale::c(), 2);
    ASSERT_EQ(underC.size(), 4);
    // Read back under C: the Russian lines too, shown in C's format.
    EXPECT_TRUE(underC[0].contains("7.25")) << underC[0].toStdString();

    // Nothing already written changed, and every line is in the first line's format.
    const QByteArray file = ReadAll(DayFile());
    EXPECT_TRUE(file.startsWith(first));
    archive::TDayLines lines;
    QString error;
    ASSERT_TRUE(archive::ReadDayFile(DayFile(), &lines, &error));
    ASSERT_EQ(lines.Lines.size(), 4u);
    EXPECT_EQ(lines.Unreadable, 0);
    for (const QStringList& line : lines.Lines)
        EXPECT_TRUE(archive::LineIsIn(line, russian)) << line.join(';').toStdString();

    TScriptedDialogs dialogs;
    const QStringList underRussian = take(russian, 0);
    EXPECT_EQ(underRussian.size(), 4);
    EXPECT_TRUE(underRussian[3].contains("7,25")) << underRussian[3].toStdString();
    EXPECT_EQ(dialogs.Count("warning"), 0);
}

} // namespace
