// The shared objects of hartpanel and the order in which they are created and freed.
//
//   1. link layer: data manager (opens COM1), task list, device registry, address book;
//   2. analyser model: the measurement model as the first observer, then the analyser kinds;
//   3. windows: the view observer as the second observer;
//   4. the main window loads the address book and the event loop runs.
// Shut-down frees the view observer, the measurement model, the address book, the registry,
// the task list and the data manager (which closes the port), in this order.
#pragma once

#include "AddressManager.h"
#include "DataCore.h"
#include "DeviceRegistry.h"
#include "TaskList.h"

#include <concepts>
#include <memory>
#include <type_traits>

// The measurement model (hartpanel/model) and the view observer (hartpanel/forms): named here
// only, so that their users get them as they are while this layer knows no more of them.
class TProject;
class TViewManager;

struct TAppObjects {
    std::unique_ptr<TDataManager> DataManager;
    std::unique_ptr<TTaskList> TaskList;
    std::unique_ptr<TDeviceRegistry> Registry;
    std::unique_ptr<TAddressManager> AddressBook;
    std::unique_ptr<IDataObserver> Project;     // first observer
    std::unique_ptr<IDataObserver> ViewManager; // second observer
    // The same two objects as their users need them: set when the measurement model and the
    // view observer are attached (not for other observers), null before and after Shutdown.
    TProject* Model = nullptr;
    TViewManager* View = nullptr;

    TAppObjects() = default;
    TAppObjects(const TAppObjects&) = delete;
    TAppObjects& operator=(const TAppObjects&) = delete;
    ~TAppObjects() { Shutdown(); }

    // Step 1. An ECommsError of opening the port passes to the caller with nothing left
    // created.
    void CreateLinkLayer(TDataManagerOptions options = {});
    // Step 2: registers the measurement model as the first observer and the analyser kinds.
    template <std::derived_from<IDataObserver> T> T& AttachProject(std::unique_ptr<T> project) {
        T& typed = *project;
        AttachFirstObserver(std::move(project));
        if constexpr (std::is_same_v<T, TProject>)
            Model = &typed;
        return typed;
    }
    // Step 3: registers the view observer second.
    template <std::derived_from<IDataObserver> T>
    T& AttachViewManager(std::unique_ptr<T> viewManager) {
        T& typed = *viewManager;
        AttachSecondObserver(std::move(viewManager));
        if constexpr (std::is_same_v<T, TViewManager>)
            View = &typed;
        return typed;
    }
    // Frees everything in the shut-down order; safe to call twice.
    void Shutdown();

private:
    void AttachFirstObserver(std::unique_ptr<IDataObserver> project);
    void AttachSecondObserver(std::unique_ptr<IDataObserver> viewManager);
};
