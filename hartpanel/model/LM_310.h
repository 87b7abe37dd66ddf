// The analyser model of hartpanel: the command set of the ЛМ-310 and ЛМ-320 analysers, value
// and status texts, and the measurement model TProject with its streams and records.
#pragma once

#include "AdditionalStatusCache.h"
#include "CommandSet.h"
#include "Formatting.h"
#include "MeasItem.h"
#include "Project.h"
#include "ResponseText.h"

struct TAppObjects;

// Start-up step of the analyser model: creates TProject over the link layer's data manager
// and address book, registers it as the first observer and registers the analyser kinds
// (through TAppObjects::AttachProject, which owns it from then on).
TProject& AttachAnalyserModel(TAppObjects& app);
