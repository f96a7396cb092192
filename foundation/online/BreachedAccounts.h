#pragma once

// The breaches that list one account, as records read from the breach service's JSON reply.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/DateTime.h"
#include "foundation/online/BreachQuery.h"
#include "foundation/online/JsonLayer.h"

class THaveIBeenPawnedBreachedAccount {
public:
    // The record has no title: the service sent the name only.
    bool NameOnly = false;
    std::string Name;
    TDateTime AddedDate = 0;
    TDateTime BreachDate = 0;
    std::vector<std::string> DataClasses;
    std::string Description;
    std::string Domain;
    bool IsFabricated = false;
    bool IsSensitive = false;
    bool IsSpamList = false;
    bool IsVerified = false;
    std::string LogoType;
    TDateTime ModifiedDate = 0;
    std::int64_t PwnCount = 0;
    std::string Source = "Have I Been Pawned";
    std::string Title;

    // Fills the record from one breach object; members are matched exactly and a missing one
    // gives the default. A date the reader rejects leaves its field as it was.
    void ReadFrom(const TLayeredJSONObject& object);
    // Copies every field except NameOnly and Source.
    void AssignTo(THaveIBeenPawnedBreachedAccount& target) const;
};

class THaveIBeenPawnedBreachedAccounts : public TCustomHaveIBeenPawnedQuery {
public:
    // 1: the account is in no breach (404); 2: the list was read (200); 4: no response, or the
    // request failed; 5: another status, or an unexpected error (LastError); 6: the 200 reply
    // could not be read (LastError). Records are kept across queries; a breach already listed
    // (by name, ignoring ASCII case) takes the new values.
    [[nodiscard]] std::int32_t Query(std::string_view account);

    // Reads a 200 reply's body into the list; 2 or 6 as Query. The work grows linearly with the
    // body; a stop request on Cancel ends it soon after with 6 and LastError "cancelled".
    [[nodiscard]] std::int32_t ReadList(std::string_view body);

    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    // std::out_of_range outside 0 .. Count() - 1.
    THaveIBeenPawnedBreachedAccount& GetItem(std::int32_t index) { return *items_.at(static_cast<std::size_t>(index)); }
    // The first record named NAME, ignoring ASCII case; null without one.
    THaveIBeenPawnedBreachedAccount* FindByName(std::string_view name);

private:
    std::vector<std::unique_ptr<THaveIBeenPawnedBreachedAccount>> items_;
    // Index into items_ by the name in ASCII lower case: a reply of many records merges in
    // linear time.
    std::unordered_map<std::string, std::size_t> byName_;
};
