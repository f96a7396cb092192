#pragma once

// The templates database: reading template elements into template objects of their kinds.

#include "engine/templates/XmlDatabase.h"
#include "engine/templates/TemplateList.h"
#include "engine/templates/OperatingSystems.h"

#include <string>

class TFerroxDataBaseLoader : public TCustomDataBaseLoader {
public:
    // Appends to ATarget every template offered for one of ASystems.
    TFerroxDataBaseLoader(TFerroxTemplates& ATarget, TOperatingSystems ASystems);

protected:
    void LoadItemFromNode(const pugi::xml_node& ANode) override;
    std::string GetRootNodeName() const override { return "ferrox"; }
    std::string GetItemsNodeName() const override { return "templates"; }
    std::string GetItemNodeName() const override { return "template"; }

private:
    TFerroxTemplates& target_;
    TOperatingSystems systems_;
};

// The operating systems a template element names; without an "operatingSystems" child, Windows 10.
TOperatingSystems TemplateOperatingSystems(const pugi::xml_node& ATemplate);

// The title a template element shows on the systems ASystems, translated: on Linux its
// "titleLinux" when it has one (its subject there differs from the Windows one), else "title".
[[nodiscard]] std::string ShownTemplateTitle(const pugi::xml_node& ATemplate, std::string ATitle,
                                             TOperatingSystems ASystems);

// The file that replaces the built-in database when present: the program folder + "data/carnwold.bin".
std::string TemplatesDatabaseOverrideFileName();

// Fills AList from the override file when there is one, else from the built-in database, with the
// templates offered for ASystems. Failures are logged; the list then holds what was read before.
void LoadFerroxTemplatesFromDatabase(TFerroxTemplates& AList, TOperatingSystems ASystems);
void LoadFerroxTemplatesFromDatabase(TFerroxTemplates& AList);
