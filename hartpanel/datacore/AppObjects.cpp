/*
 * Builds the shared objects and frees them so that users go before what they refer to.
 * CreateLinkLayer must come first, since both attach steps use DataManager and the first also
 * Registry. The data manager gets plain pointers to the observers and the address book, which are
 * owned here.
 */
#include "AppObjects.h"

#include "DeviceKinds.h"

void TAppObjects::CreateLinkLayer(TDataManagerOptions options) {
    // Opening the port may fail: nothing is left half created.
    auto dataManager = std::make_unique<TDataManager>(std::move(options));
    auto taskList = std::make_unique<TTaskList>(*dataManager);
    auto registry = std::make_unique<TDeviceRegistry>();
    auto addressBook = std::make_unique<TAddressManager>(*registry);
    dataManager->SetAddressManager(addressBook.get());
    DataManager = std::move(dataManager);
    TaskList = std::move(taskList);
    Registry = std::move(registry);
    AddressBook = std::move(addressBook);
}

void TAppObjects::AttachFirstObserver(std::unique_ptr<IDataObserver> project) {
    Project = std::move(project);
    DataManager->AddObserver(Project.get());
    RegisterAnalyserKinds(*Registry);
}

void TAppObjects::AttachSecondObserver(std::unique_ptr<IDataObserver> viewManager) {
    ViewManager = std::move(viewManager);
    DataManager->AddObserver(ViewManager.get());
}

void TAppObjects::Shutdown() {
    // Null on a second call or when the link layer was never created. The plain pointers are
    // withdrawn before their objects are freed.
    if (DataManager) {
        DataManager->RemoveObserver(ViewManager.get());
        DataManager->RemoveObserver(Project.get());
        DataManager->SetAddressManager(nullptr);
    }
    View = nullptr;
    Model = nullptr;
    ViewManager.reset();
    Project.reset();
    AddressBook.reset();
    Registry.reset();
    TaskList.reset();
    DataManager.reset();
}
