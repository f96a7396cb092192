#pragma once

// Credits for the code of other authors that the program carries, in registration order.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TCreditRecord {
    std::string Title; // unique within the list, compared case-sensitively
    std::int32_t Extra = 0;
    std::int32_t Level = 0;
    std::string Notice;
    std::string Url; // may be empty
};

// Adds a record unless one with the same title is already listed; the first registration wins.
void RegisterCredits(std::string_view title, std::string_view notice, std::string_view url, std::int32_t level,
                     std::int32_t extra);
// A copy of the list, in registration order.
std::vector<TCreditRecord> CreditsList();

// Start-up step: credits the third-party libraries the program is linked with.
void CreditsStartup();
// Tear-down step: empties the list.
void CreditsTeardown();
