#pragma once

// A cleanup template: a named recipe that lists the concrete work items it would destroy.

#include "engine/templates/ItemList.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A store another program held while a template was listed (a database that a running browser has
// open). Its items are listed as far as they could be read; cleaning them fails until that program
// is closed.
struct TFerroxTemplateInUse {
    std::string Path;
    // What to tell the user, in the program's language.
    std::string Text;
};

class TFerroxTemplate {
public:
    TFerroxTemplate(std::string ATitle, std::string AId, std::string ACategory, bool ANeedsElevation);
    virtual ~TFerroxTemplate() = default;
    TFerroxTemplate(const TFerroxTemplate&) = delete;
    TFerroxTemplate& operator=(const TFerroxTemplate&) = delete;

    // The number shown for the template; the base counts its work items.
    virtual std::int64_t GetCount() const;
    // Lists the work items into Items (which the list gives it empty).
    virtual void Populate() = 0;

    // Every usable path APath expands to: '\' becomes '/', placeholders are expanded through the
    // path templates, and expansions that keep a placeholder or are not absolute are dropped.
    static void ExpandPath(const std::string& APath, std::vector<std::string>& AList);
    // Adds to Unreadable, once each, the files the path templates could not read for the
    // placeholders APATH names (a browser's list of profiles too large to be one): the places
    // they would have named are missing from the listing, and the page says why.
    void NoteUnreadablePlaces(const std::string& APath);

    std::string Title;
    std::string Category;
    TFerroxItemList Items;
    std::string Id;
    bool NeedsElevation = false;
    // The stores found in use by the last listing; empty when none was.
    std::vector<TFerroxTemplateInUse> InUse;
    // The stores the last listing found but could not read (a damaged database, a FIFO where its
    // log should be, a profile list too large to be one), each with the reason; their items fail
    // with it. Empty when there was none.
    std::vector<TFerroxTemplateInUse> Unreadable;
    // Stores the last listing reached through a link of the user's own that it followed: Path is
    // where the store usually is (the link), Text where its data really is. Empty when none was.
    std::vector<TFerroxTemplateInUse> Relocated;
    // Asked between the entries of a long listing (a folder walk); when it answers true the
    // listing ends early and Items is incomplete. Empty: never stop.
    std::function<bool()> StopRequested;
};
