/*
 * Reads the breach service's JSON list into records and runs the query that fetches it. Query
 * first takes the process-wide spacing slot, then builds the address, sends the request and maps
 * the status to a result code. A 200 body goes through ReadList, which parses the array and merges
 * each record into items_ by its lower-cased name. byName_ maps that name to an index into items_,
 * so the two grow together and an index, once given, never changes.
 */
#include "foundation/online/BreachedAccounts.h"

#include <sstream>

#include "foundation/online/WebServiceDates.h"
#include "platform/AsciiText.h"

namespace {

// The found flag is ignored, so a member that FindString does not fill gives the empty text.
std::string stringMember(const TLayeredJSONObject& object, std::string_view name)
{
    std::string value;
    object.FindString(name, value);
    return value;
}

bool booleanMember(const TLayeredJSONObject& object, std::string_view name)
{
    bool value = false;
    object.FindBoolean(name, value);
    return value;
}

// A missing date reads as the empty text does (1 January 1899); one the reader rejects keeps FIELD.
void readDate(const TLayeredJSONObject& object, std::string_view name, TDateTime& field)
{
    try {
        field = ParseIsoDateTime(stringMember(object, name));
    } catch (const EConvertError&) {
    }
}

} // namespace

void THaveIBeenPawnedBreachedAccount::ReadFrom(const TLayeredJSONObject& object)
{
    // Each field is written, with its default when the member is absent, so a reused record keeps
    // nothing from its last read except a date the reader rejects.
    Name = stringMember(object, "Name");
    readDate(object, "AddedDate", AddedDate);
    readDate(object, "BreachDate", BreachDate);
    DataClasses.clear();
    std::unique_ptr<TLayeredJSONArray> classes;
    if (object.FindArray("DataClasses", classes))
        classes->GetStrings(DataClasses);
    Description = stringMember(object, "Description");
    Domain = stringMember(object, "Domain");
    IsFabricated = booleanMember(object, "IsFabricated");
    IsSensitive = booleanMember(object, "IsSensitive");
    IsSpamList = booleanMember(object, "IsSpamList");
    IsVerified = booleanMember(object, "IsVerified");
    LogoType = stringMember(object, "LogoType");
    readDate(object, "ModifiedDate", ModifiedDate);
    // Reset first, so a missing count reads as 0 rather than as the value of an earlier read.
    PwnCount = 0;
    object.FindInt64("PwnCount", PwnCount);
    if (!object.FindString("Source", Source))
        Source = "Have I Been Pawned";
    Title = stringMember(object, "Title");
    // A record whose Title is empty or missing counts as NameOnly.
    NameOnly = Title.empty();
}

void THaveIBeenPawnedBreachedAccount::AssignTo(THaveIBeenPawnedBreachedAccount& target) const
{
    // Source is moved out before the copy assignment overwrites it and is moved back afterwards,
    // so the target keeps its own NameOnly and Source.
    const bool nameOnly = target.NameOnly;
    std::string source = std::move(target.Source);
    target = *this;
    target.NameOnly = nameOnly;
    target.Source = std::move(source);
}

std::int32_t THaveIBeenPawnedBreachedAccounts::Query(std::string_view account)
{
    try {
        if (!WaitForBreachQuerySlot(*Clock, Cancel)) {
            LastError = "cancelled";
            // A stop during the spacing wait returns 4, and no request is sent.
            return 4;
        }
        const std::string address = PrepareRequest(account);
        // Only failures of Send count as no response (4). One from PrepareRequest, such as mode 2
        // without a salt, reaches the outer catch and gives 5.
        try {
            if (!Send(address))
                return 4;
        } catch (const std::exception& e) {
            LastError = e.what();
            return 4;
        }
        if (StatusCode == 200)
            return ReadList(Response);
        // 404 means the account is in no breach; any other status, redirects included, gives 5.
        return StatusCode == 404 ? 1 : 5;
    } catch (const std::exception& e) {
        LastError = e.what();
        return 5;
    }
}

std::int32_t THaveIBeenPawnedBreachedAccounts::ReadList(std::string_view body)
{
    try {
        const std::unique_ptr<TLayeredJSONArray> list = CreateJSONArray(false);
        std::istringstream stream{std::string(body)};
        list->LoadFromStream(stream, Cancel);
        for (std::int32_t i = 0; i < list->Count(); ++i) {
            // The stop is checked before each record, so a long list ends within one record of the
            // stop request.
            if (Cancel.stop_requested())
                throw LayeredJSONCancelledException();
            const std::unique_ptr<TLayeredJSONObject> object = list->GetObject(i);
            auto record = std::make_unique<THaveIBeenPawnedBreachedAccount>();
            record->ReadFrom(*object);
            // The index offered is the one the record will get from the push_back below. For
            // example, with "Alpha" already at 0, a later "ALPHA" finds entry 0 and overwrites
            // that record instead of adding one.
            const auto [listed, added] = byName_.try_emplace(platform::AsciiLowerCase(record->Name), items_.size());
            if (added)
                items_.push_back(std::move(record));
            else
                record->AssignTo(*items_[listed->second]);
        }
        // An empty array also gives 2 and leaves the list as it was.
        return 2;
    } catch (const std::exception& e) {
        LastError = e.what();
        return 6;
    }
}

THaveIBeenPawnedBreachedAccount* THaveIBeenPawnedBreachedAccounts::FindByName(std::string_view name)
{
    // byName_ holds one entry per lower-cased name, so the record found is the only one with that
    // name.
    const auto found = byName_.find(platform::AsciiLowerCase(name));
    return found == byName_.end() ? nullptr : items_[found->second].get();
}
