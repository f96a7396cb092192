#pragma once

// Fillers add folder placeholders to the path templates. They are registered at start-up, before the
// path templates are first used; later registrations are never asked.

#include "foundation/paths/PathTemplates.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

using TAddPathCallback = std::function<void(std::string_view name, std::string_view path, TPathSource source)>;

class TCustomPathTemplatesFiller {
public:
    virtual ~TCustomPathTemplatesFiller() = default;
    // Adds this filler's candidates through ADDPATH.
    virtual void Fill(const TAddPathCallback& addPath) = 0;
    // What the last Fill found but could not read; none by default.
    virtual std::vector<TPathProblem> Problems() const { return {}; }
};

class TCustomPathTemplateFillers {
public:
    void Add(std::unique_ptr<TCustomPathTemplatesFiller> filler);
    // The fillers in registration order; they stay owned by the list.
    std::vector<TCustomPathTemplatesFiller*> Items() const;

private:
    mutable std::mutex lock_;
    std::vector<std::unique_ptr<TCustomPathTemplatesFiller>> fillers_;
};

// The process-wide filler list, created on first use.
TCustomPathTemplateFillers& PathTemplateFillers();

// Start-up: a fresh, empty list. Tear-down: frees every filler and the list.
void GlimmetFilePathsFillersBaseStartup();
void GlimmetFilePathsFillersBaseTeardown();
