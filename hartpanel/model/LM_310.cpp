/*
 * Builds the analyser model and hands its ownership to the application objects.
 */
#include "LM_310.h"

#include "AppObjects.h"

TProject& AttachAnalyserModel(TAppObjects& app) {
    auto project = std::make_unique<TProject>(*app.DataManager, *app.AddressBook);
    // Taken before the move, which empties `project`.
    TProject& model = *project;
    app.AttachProject(std::move(project));
    return model;
}
