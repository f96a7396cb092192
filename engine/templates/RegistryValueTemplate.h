#pragma once

// The registry kind of cleanup template: values of a key whose names match a pattern, and the
// worker's handler that deletes one of them.

#include "engine/templates/CleanupTemplate.h"
#include "engine/registry/RegistryTypes.h"

#include <string>
#include <string_view>
#include <vector>

struct TRegistryDeleteValueTemplateSetting {
    TRootKey RootKey = 0; // 0 for a name that is no root key
    std::string Path;     // written "\Software\paint.net\"
    std::string Value;    // a pattern for the pattern filter
};

using TRegistryDeleteValueTemplateSettings = std::vector<TRegistryDeleteValueTemplateSetting>;

class TFerroxRegistryDeleteValueTemplate : public TFerroxTemplate {
public:
    using TFerroxTemplate::TFerroxTemplate;

    void AddEntry(TRootKey ARootKey, std::string APath, std::string AValue);
    const TRegistryDeleteValueTemplateSettings& Entries() const { return entries_; }
    void Populate() override;

private:
    TRegistryDeleteValueTemplateSettings entries_;
};

// "regdeletevalue://" + root name + the key path enclosed in '\' + the value name ("@" for the
// unnamed value).
std::string FormatRegistryValueItem(TRootKey ARoot, std::string_view AKey, std::string_view AValue);

// The worker's handler for "regdeletevalue" items: true once the value is deleted or already gone;
// false when the key does not exist or the deletion failed.
bool DeleteRegistryValueItem(const std::string& AText);

// Installs and removes the handler for "regdeletevalue" items in the worker.
void ShredderTemplatesRegistryStartup();
void ShredderTemplatesRegistryTeardown();
