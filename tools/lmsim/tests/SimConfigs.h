// Simulator set-ups shared by the tests.
#pragma once

#include "SimFixture.h"

// An ЛМ-310 (0A1B2C, polling address 1) and an ЛМ-320 (0B2C3D, polling address 2), as in the
// demo, answering in fast mode.
inline lmsim::SimConfig TwoAnalysers(std::vector<std::string> faults = {}) {
    lmsim::SimConfig config;
    config.analysers = {"ЛМ-310:0A1B2C:1", "ЛМ-320:0B2C3D:2"};
    config.faults = std::move(faults);
    return config;
}
