// The main window fits the screen that shows it: its minimum size never exceeds the screen's
// available area, the design size is only the default, and a saved place (the session file,
// hostile sizes included) is moved and shrunk onto the screen; such a place is not saved back.
// The offscreen platform is given three screens: 1280×1024, 1024×768, and 640×512 (1280×1024
// at a scale factor of 2).
#include "ScreenFit.h"
#include "AppObjects.h"
#include "AppStart.h"
#include "MainForm.h"
#include "ScriptedDialogs.h"
#include "SessionFile.h"
#include "SessionKeeper.h"
#include "SimFixture.h"
#include "TestApp.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QScreen>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

const QRect kLarge(0, 0, 1280, 1024);
const QRect kSmall(1280, 0, 1024, 768);
const QRect kScaled(2304, 0, 640, 512);

// The screens exist before the one QApplication of this executable is made.
void ThreeScreens() {
    static const bool done = [] {
        static QTemporaryDir dir;
        const QString config = dir.filePath("screens.json");
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(R"({"screens": [
            {"name": "large", "x": 0, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96},
            {"name": "small", "x": 1280, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96},
            {"name": "scaled", "x": 2304, "y": 0, "width": 640, "height": 512, "logicalDpi": 96}
        ]})");
        f.close();
        setenv("QT_QPA_PLATFORM", qPrintable("offscreen:configfile=" + config), 1);
        return true;
    }();
    ASSERT_TRUE(done);
    TestApp();
}

TEST(ScreenFit, SizesAndPlacesOnAnAvailableArea) {
    const QMargins frame(4, 30, 4, 4);
    struct TCase {
        const char* Name;
        QRect Saved;
        QRect Available;
        QRect Expected;
    } cases[] = {
        {"fits: unchanged", {100, 100, 800, 700}, kLarge, {100, 100, 800, 700}},
        {"hostile size", {0, 0, 100000, 100000}, kLarge, {4, 30, 1272, 990}},
        {"saved on 1280×1024, shown on 1024×768",
         {1380, 150, 1000, 800},
         kSmall,
         {1300, 30, 1000, 734}},
        {"close box beyond the right edge", {900, 100, 800, 700}, kLarge, {476, 100, 800, 700}},
        {"title bar above the top", {100, -50, 800, 700}, kLarge, {100, 30, 800, 700}},
        {"bottom panel below the bottom", {100, 600, 800, 700}, kLarge, {100, 320, 800, 700}},
        {"left of the screen", {-300, 100, 800, 700}, kLarge, {4, 100, 800, 700}},
        {"design size on a scaled screen", {2400, 20, 800, 700}, kScaled, {2308, 30, 632, 478}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QRect placed = screenfit::Placed(c.Saved, c.Available, frame);
        EXPECT_EQ(placed, c.Expected);
        EXPECT_TRUE(c.Available.contains(placed.marginsAdded(frame)));
    }
    // Centred: the frame, title bar included, is on the screen.
    EXPECT_EQ(screenfit::Centred({100000, 100000}, kLarge, frame), QRect(4, 30, 1272, 990));
    EXPECT_EQ(screenfit::Centred({800, 700}, kLarge, frame), QRect(240, 175, 800, 700));
    // A screen smaller than the frame still leaves a client area to draw.
    EXPECT_EQ(screenfit::Bounded({800, 700}, {0, 0, 6, 20}, frame), QSize(1, 1));
}

TEST(ScreenFit, TheAvailableAreaIsOfTheScreenShowingMost) {
    ThreeScreens();
    ASSERT_EQ(QGuiApplication::screens().size(), 3);
    struct TCase {
        QRect Rectangle;
        QRect Expected;
    } cases[] = {
        {{100, 100, 800, 700}, kLarge},
        {{1100, 100, 800, 700}, kSmall},  // most of it on the second screen
        {{2200, 100, 800, 700}, kScaled}, // most of it on the third
        {{9000, 9000, 800, 700}, kLarge}, // on no screen: the primary
    };
    for (const TCase& c : cases)
        EXPECT_EQ(screenfit::AvailableAreaFor(c.Rectangle), c.Expected);
}

// A main window in a program folder of its own, COM1 linked to the simulator.
class WindowOnScreens : public ::testing::Test {
protected:
    void SetUp() override {
        ThreeScreens();
        QLoggingCategory::setFilterRules("hart.*=false");
        ASSERT_TRUE(folder.isValid());
        lmsim::SimConfig config;
        config.analysers = {"ЛМ-310:0A1B2C:1"};
        config.linkPath = folder.filePath("COM1").toStdString();
        sim = std::make_unique<lmsim::SimProcess>(config);
        TStartOptions options;
        const QString dir = folder.path();
        options.Link.PortName = [dir](int n) { return QStringLiteral("%1/COM%2").arg(dir).arg(n); };
        ASSERT_TRUE(CreateSharedObjects(app, options.Link));
    }
    void TearDown() override {
        keeper.reset();
        window.reset();
        app.Shutdown();
    }
    void Open() {
        window = std::make_unique<TfmMain>(app, folder.path());
        keeper = std::make_unique<TSessionKeeper>(*window);
    }
    void ExpectOnScreen(const QRect& available) {
        const QMargins frame = screenfit::FrameOf(*window);
        EXPECT_TRUE(available.contains(window->geometry().marginsAdded(frame)))
            << window->geometry().x() << "," << window->geometry().y() << " " << window->width()
            << "×" << window->height();
        EXPECT_LE(window->minimumWidth() + frame.left() + frame.right(), available.width());
        EXPECT_LE(window->minimumHeight() + frame.top() + frame.bottom(), available.height());
    }
    bool WriteSession(const QByteArray& text) {
        QFile f(session::FileName(folder.path()));
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    }

    QTemporaryDir folder;
    std::unique_ptr<lmsim::SimProcess> sim;
    TAppObjects app;
    TScriptedDialogs dialogs;
    std::unique_ptr<TfmMain> window;
    std::unique_ptr<TSessionKeeper> keeper;
};

TEST_F(WindowOnScreens, FirstStartTakesTheDesignSizeCentredOnThePrimaryScreen) {
    Open();
    EXPECT_EQ(window->size(), QSize(800, 700));
    const QPoint centre =
        window->geometry().marginsAdded(screenfit::FrameOf(*window)).center() - kLarge.center();
    EXPECT_LE(centre.manhattanLength(), 2); // the frame centred, within rounding
    ExpectOnScreen(kLarge);
    // The design size is no minimum: the operator can make the window smaller.
    EXPECT_LT(window->minimumWidth(), 800);
    EXPECT_LT(window->minimumHeight(), 700);
}

TEST_F(WindowOnScreens, SavedPlacesComeBackOnTheScreenThatShowsThem) {
    struct TCase {
        const char* Name;
        QRect Saved;
        QRect Screen;
        bool Unchanged;
    } cases[] = {
        {"fits", {200, 150, 900, 740}, kLarge, true},
        {"saved on 1280×1024, shown on 1024×768", {1380, 150, 1000, 800}, kSmall, false},
        {"scaled screen", {2310, 40, 800, 700}, kScaled, false},
        {"hostile size", {0, 0, 100000, 100000}, kLarge, false},
        {"hostile place", {-100000, -100000, 100000, 100000}, kLarge, false},
        {"screen gone", {9000, 9000, 900, 740}, kLarge, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        session::TSession saved;
        saved.Geometry = c.Saved;
        QString error;
        ASSERT_TRUE(session::Save(session::FileName(folder.path()), saved, &error))
            << error.toStdString();
        Open();
        if (c.Unchanged) {
            EXPECT_EQ(window->geometry(), c.Saved);
        }
        ExpectOnScreen(c.Screen);
        // What is saved at close is what was shown.
        keeper.reset();
        const auto again = session::Load(session::FileName(folder.path()), &error);
        ASSERT_TRUE(again) << error.toStdString();
        EXPECT_EQ(again->Geometry, window->geometry());
        window.reset();
    }
}

TEST_F(WindowOnScreens, HostileSessionSizeIsShownWithinTheScreenAndNotSavedBack) {
    ASSERT_TRUE(WriteSession("[window]\nx=0\ny=0\nwidth=100000\nheight=100000\n"));
    Open();
    window->show();
    QCoreApplication::processEvents();
    ExpectOnScreen(kLarge);
    // The whole window paints at its bounded size.
    const QImage picture = window->grab().toImage();
    EXPECT_EQ(picture.size(), window->size() * picture.devicePixelRatio());
    // A window the window system made larger than its screen is saved within it.
    window->setGeometry(0, 0, 5000, 4000);
    const QRect saved = window->GeometryToSave();
    EXPECT_TRUE(kLarge.contains(saved));
    keeper.reset();
    QString error;
    const auto again = session::Load(session::FileName(folder.path()), &error);
    ASSERT_TRUE(again) << error.toStdString();
    EXPECT_TRUE(kLarge.contains(again->Geometry));
}

} // namespace
