#pragma once

// The program's modules in the order their start-up steps run.

#include <span>

#include "app/ModuleRunner.h"

std::span<const ModuleDescriptor> Korvex3ShredderModules();
