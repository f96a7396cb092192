#pragma once

// The text filter the drawn controls pass their captions through: name/value pairs replaced in
// every caption. Made by the stored-language start-up and dropped by its tear-down; without them a
// caption passes unchanged.

#include <string>
#include <utility>
#include <vector>

// Replaces, for each pair in order, every occurrence of the name by the value (case-sensitive).
std::string ApplyReplacers(const std::string& text);

class TReplacers {
public:
    std::vector<std::pair<std::string, std::string>> Pairs;
};

void InitCaptionReplacers();
void ClearCaptionReplacers();
