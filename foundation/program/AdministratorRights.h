#pragma once

// Whether the user runs with administrator rights.

#include <functional>

// True when the rights check can be made at all.
bool IsAdminCheckAvailable();
// True only when the check can be made and says the process runs as the administrator (root);
// a check that cannot be made answers false.
bool IsUserAdministrator();

// Replaces the effective-user-id query (tests); an empty function restores geteuid().
void SetEffectiveUserIdQueryForTesting(std::function<long()> query);

void TavrinWindowsVistaStartup();
void TavrinWindowsVistaTeardown();
