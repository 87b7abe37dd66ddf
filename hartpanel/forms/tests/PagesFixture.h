// The pages of the main window without the window: the shared objects a page needs (engine,
// address book with one ЛМ-310 and one ЛМ-320, measurement model, view manager) and the two
// page widgets in plain hosts. The engine's line is whatever the test points it at.
#pragma once

#include "AddressManager.h"
#include "ControlPage.h"
#include "DataCore.h"
#include "DeviceKinds.h"
#include "MeasItem.h"
#include "ModePages.h"
#include "Project.h"
#include "SettingsPage.h"
#include "StatusIcon.h"
#include "TestApp.h"
#include "ViewManager.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

inline constexpr int kDevice310 = 1; // serial 0A1B2C
inline constexpr int kDevice320 = 0; // serial 0A1B2D

struct TPagesFixture {
    // Widgets need the application before the first member is built.
    struct TApp {
        TApp() { TestApp(); }
    } App;

    explicit TPagesFixture(TDataManagerOptions options = NoPort()) {
        RegisterAnalyserKinds(Registry);
        Book.SetItem(kDevice320, QStringLiteral("ЛМ-320"), QStringLiteral("0A1B2D"), QString());
        Book.SetItem(kDevice310, QStringLiteral("ЛМ-310"), QStringLiteral("0A1B2C"), QString());
        DataManager = std::make_unique<TDataManager>(std::move(options));
        DataManager->SetAddressManager(&Book);
        Project = std::make_unique<TProject>(*DataManager, Book);
        View = std::make_unique<TViewManager>(*DataManager, Book, *Project);
        DataManager->AddObserver(Project.get());
        DataManager->AddObserver(View.get());
        Project->FindOrCreateStream(kDevice310);
        Project->FindOrCreateStream(kDevice320);

        TModePagesLinks links;
        links.DataManager = DataManager.get();
        links.Addresses = &Book;
        links.Project = Project.get();
        links.ViewManager = View.get();
        links.CurrentDevice = [this] { return Current; };
        links.DeviceList = [this]() -> QWidget* { return &DeviceList; };
        links.PageControl = [this]() -> QWidget* { return &PageControl; };
        links.FilesFolder = Files.path();
        Pages = std::make_unique<TModePages>(std::move(links), &ControlHost, &SettingsHost);
        View->Attach(
            Pages.get(), [this] { return Current; },
            [this](const TMeasItem& record) { Shown.push_back(&record); });
        Select(kDevice310);
    }
    ~TPagesFixture() {
        DataManager->RemoveObserver(View.get());
        DataManager->RemoveObserver(Project.get());
    }

    static TDataManagerOptions NoPort() {
        TDataManagerOptions options;
        options.OpenAtCreation = false;
        return options;
    }

    // The main window's device change, as far as the pages see it.
    void Select(int device) {
        Current = device;
        Pages->ShowStoredSettings();
    }

    TControlPage& C() { return *Pages->Control; }
    TSettingsPage& S() { return *Pages->Settings; }

    // Where the change record goes.
    QTemporaryDir Files;
    TDeviceRegistry Registry;
    TAddressManager Book{Registry};
    std::unique_ptr<TDataManager> DataManager;
    std::unique_ptr<TProject> Project;
    std::unique_ptr<TViewManager> View;
    QWidget ControlHost;
    QWidget SettingsHost;
    QWidget DeviceList;
    QWidget PageControl;
    std::unique_ptr<TModePages> Pages;
    int Current = kDevice310;
    std::vector<const TMeasItem*> Shown;
};

// An answer as the engine delivers it: address of the device, command, status bytes and the
// data bytes written as hexadecimal text. The byte count is data + 2 unless given.
inline THartAnswer MakeAnswer(int device, uint16_t command, const char* dataHex,
                              uint8_t responseCode = 0, uint8_t deviceStatus = 0,
                              int byteCount = -1) {
    THartAnswer a;
    a.Address = {0x3E, 0x01, 0x0A, 0x1B, static_cast<uint8_t>(device == kDevice320 ? 0x2D : 0x2C)};
    a.Command = command;
    const QByteArray data = QByteArray::fromHex(dataHex);
    for (int i = 0; i < data.size() && i < hart::kMaxData; ++i)
        a.Data[static_cast<size_t>(i)] = static_cast<uint8_t>(data[i]);
    a.ByteCount = static_cast<uint8_t>(byteCount >= 0 ? byteCount : data.size() + 2);
    a.ResponseCode = responseCode;
    a.DeviceStatus = deviceStatus;
    return a;
}
