/*
 * Holds a template's PowerShell commands, appended in the order they are loaded.
 */
#include "engine/templates/PowerShellTemplate.h"

#include <utility>

void TFerroxDatabasePowerShellTemplate::AddEntry(std::string ACommand)
{
    commands_.push_back(std::move(ACommand));
}
