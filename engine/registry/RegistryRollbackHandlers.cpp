/*
 * Implements the registry rollback handlers. Each handler records a root key, a key path forced to
 * start with '\' and a view number, and the value handler adds a value name. SaveToXML opens the
 * key through TMyRegistry without creating it and writes the value's current state as attributes
 * of a new child element. WriteRegFile hands the same coordinates to ExportRegValues to produce a
 * .reg section. The startup function registers both handler types.
 */
#include "engine/registry/RegistryRollbackHandlers.h"

#include "engine/registry/RegistryAccess.h"
#include "engine/registry/RegistryText.h"

#include <exception>

namespace {

// The handlers' view number for the 64-bit view; any other number is treated as 32-bit.
constexpr int kBitness64 = 2;
// Text as UTF-16, a deletion line for a missing value, and the 64-bit view where asked; the two
// high bits are carried along as the stored handlers have always written them.
constexpr std::uint32_t kRegFileFlags = 114;
constexpr std::uint32_t kRegFileFlags64 = 122;

std::string withLeadingSeparator(std::string_view keyPath)
{
    // Example: "Software\X" becomes "\Software\X", which ResolvePath then reads from the root
    // rather than from an open key.
    std::string path = keyPath.starts_with('\\') ? "" : "\\";
    path += keyPath;
    return path;
}

std::string upperHex(std::string_view bytes)
{
    // Unlike StringToHex, this keeps a trailing zero byte and uses no separator: a DWORD 1 stored
    // as 01 00 00 00 gives "01000000".
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

void saveValueState(const TMyRegistry& registry, std::string_view valueName, pugi::xml_node element)
{
    if (!registry.ValueExists(valueName)) {
        element.append_attribute("valueExists") = "0";
        return;
    }
    element.append_attribute("valueExists") = "1";
    const auto info = registry.GetDataInfo(valueName);
    if (info) {
        element.append_attribute("type") = std::string(MyRegDataTypeName(info->RegData)).c_str();
        element.append_attribute("size") = std::to_string(info->DataSize).c_str();
    }
    element.append_attribute("dataHuman") = registry.ReadValueAsText(valueName).c_str();
    // Plain strings are stored as readable text; expandable strings and every other kind are
    // stored as their raw bytes in hex.
    if (info && info->RegData == TMyRegDataType::rdString)
        element.append_attribute("data") = registry.ReadString(valueName).c_str();
    else
        element.append_attribute("data") = upperHex(registry.ReadRawData(valueName)).c_str();
}

} // namespace

TKorvexRollbackHandlerRegistryBase::TKorvexRollbackHandlerRegistryBase(int bitness, TRootKey rootKey,
                                                                       std::string keyPath)
    : bitness_(bitness), rootKey_(rootKey), keyPath_(withLeadingSeparator(keyPath))
{
}

TKorvexRollbackHandlerRegistryValue::TKorvexRollbackHandlerRegistryValue(int bitness, TRootKey rootKey,
                                                                         std::string keyPath, std::string valueName)
    : TKorvexRollbackHandlerRegistryBase(bitness, rootKey, std::move(keyPath)), valueName_(std::move(valueName))
{
}

pugi::xml_node TKorvexRollbackHandlerRegistryValue::SaveToXML(pugi::xml_node parent)
{
    auto element = parent.append_child(std::string(GetHandlerName()).c_str());
    element.append_attribute("rootkey") = RootKeyToName(rootKey_).c_str();
    element.append_attribute("keypath") = keyPath_.c_str();
    element.append_attribute("valuename") = valueName_.c_str();
    element.append_attribute("bitness") = bitness_ == kBitness64 ? "64" : "32";

    // Any exception from SetBitness or a read is recorded in an error attribute. The attributes
    // written before it stay, and the element is still returned.
    try {
        TMyRegistry registry(rootKey_);
        registry.SetBitness(bitness_ == kBitness64 ? 64 : 32);
        if (registry.OpenKey(keyPath_, false)) {
            element.append_attribute("keyExists") = "1";
            saveValueState(registry, valueName_, element);
        } else {
            element.append_attribute("keyExists") = "0";
            element.append_attribute("valueExists") = "0";
        }
        registry.CloseKey();
    } catch (const std::exception& e) {
        element.append_attribute("error") = e.what();
    }
    return element;
}

void TKorvexRollbackHandlerRegistryValue::WriteRegFile(std::ostream& stream)
{
    ExportRegValues(rootKey_, keyPath_, {valueName_}, stream,
                    bitness_ == kBitness64 ? kRegFileFlags64 : kRegFileFlags);
}

void Korvex3RollbackHandlerRegistryStartup()
{
    RegisterRollbackHandler<TKorvexRollbackHandlerRegistryValue>();
    RegisterRollbackHandler<TKorvexRollbackHandlerRegistryKey>();
}
