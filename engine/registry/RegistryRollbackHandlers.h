#pragma once

// Rollback handlers for registry values and keys.

#include "engine/registry/RollbackHandler.h"
#include "engine/registry/RegistryTypes.h"

#include <ostream>
#include <string>
#include <string_view>

class TKorvexRollbackHandlerRegistryBase : public TKorvexRollbackHandler {
public:
    // BITNESS: 1 for the 32-bit view, 2 for the 64-bit view. A key path without a leading '\'
    // gets one.
    TKorvexRollbackHandlerRegistryBase(int bitness, TRootKey rootKey, std::string keyPath);

    virtual void WriteRegFile(std::ostream& stream) = 0;

    int Bitness() const { return bitness_; }
    TRootKey RootKey() const { return rootKey_; }
    const std::string& KeyPath() const { return keyPath_; }

protected:
    int bitness_;
    TRootKey rootKey_;
    std::string keyPath_;
};

class TKorvexRollbackHandlerRegistryValue : public TKorvexRollbackHandlerRegistryBase {
public:
    TKorvexRollbackHandlerRegistryValue(int bitness, TRootKey rootKey, std::string keyPath, std::string valueName);

    static std::string_view GetHandlerName() { return "registryValue"; }
    pugi::xml_node SaveToXML(pugi::xml_node parent) override;
    void WriteRegFile(std::ostream& stream) override;

    const std::string& ValueName() const { return valueName_; }

private:
    std::string valueName_;
};

class TKorvexRollbackHandlerRegistryKey : public TKorvexRollbackHandlerRegistryBase {
public:
    using TKorvexRollbackHandlerRegistryBase::TKorvexRollbackHandlerRegistryBase;

    static std::string_view GetHandlerName() { return "registryKey"; }
    // A key handler has no state of its own to write.
    void WriteRegFile(std::ostream&) override {}
};

void Korvex3RollbackHandlerRegistryStartup();
