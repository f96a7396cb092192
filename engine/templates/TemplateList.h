#pragma once

// The loaded cleanup templates, in database order.

#include "engine/templates/CleanupTemplate.h"
#include "engine/templates/OperatingSystems.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class TFerroxTemplates {
public:
    using TItems = std::vector<std::unique_ptr<TFerroxTemplate>>;

    void Add(std::unique_ptr<TFerroxTemplate> ATemplate);
    void Clear();
    std::size_t Count() const { return templates_.size(); }
    TFerroxTemplate& operator[](std::size_t AIndex) const { return *templates_.at(AIndex); }
    TItems::const_iterator begin() const { return templates_.begin(); }
    TItems::const_iterator end() const { return templates_.end(); }

    // The first template whose id equals AId ignoring ASCII case; nullptr when there is none.
    TFerroxTemplate* FindById(std::string_view AId) const;

    // Reloads the templates database for the running system and lets every template list its
    // items. A template that fails to list is logged and left empty; the others still list.
    void PopulateAll();
    // The same for the given operating systems.
    void PopulateAll(TOperatingSystems ASystems);
    // The same, asking ASTOPREQUESTED between templates and between the entries of a folder walk:
    // once it answers true the listing ends early and the templates' items are incomplete, so the
    // caller must throw them away.
    void PopulateAll(TOperatingSystems ASystems, const std::function<bool()>& AStopRequested);

private:
    TItems templates_;
};
