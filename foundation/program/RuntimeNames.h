#pragma once

// The vendor and application names the program reports about itself. Folder names are built from
// them (the per-user data folder), so they are queries answered at the moment they are asked.

#include <functional>
#include <string>

using NameQuery = std::function<std::string()>;

// Both answer "" until a hook is installed.
std::string RuntimeVendorName();
std::string RuntimeApplicationName();

// An empty function removes the hook.
void SetRuntimeVendorNameQuery(NameQuery query);
void SetRuntimeApplicationNameQuery(NameQuery query);
