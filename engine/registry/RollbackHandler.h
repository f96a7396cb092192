#pragma once

// Handlers that describe a change to the system so that its state can be saved beforehand.
// Handler classes are registered by name.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

class TKorvexRollbackHandler {
public:
    virtual ~TKorvexRollbackHandler() = default;
    // Writes the handler's state below PARENT and answers the element written (none here).
    virtual pugi::xml_node SaveToXML(pugi::xml_node parent);
};

// What the class registry keeps of a handler class.
struct TRollbackHandlerClass {
    std::string Name;
};

// Stores CLASSINFO under its name (a later class of the same name replaces the earlier one) and
// answers how many classes are registered.
std::size_t RegisterRollbackHandler(const TRollbackHandlerClass& classInfo);
template <typename THandler>
std::size_t RegisterRollbackHandler()
{
    return RegisterRollbackHandler(TRollbackHandlerClass{std::string(THandler::GetHandlerName())});
}
// The registered class of that name, or none.
const TRollbackHandlerClass* FindRollbackHandler(std::string_view name);
std::vector<std::string> RegisteredRollbackHandlerNames();

void Korvex3RollbackHandlerBaseStartup();
void Korvex3RollbackHandlerBaseTeardown();
