#pragma once

// Filling the one placeholder of a translated text. A catalogue is outside text: a translation may
// lack the placeholder or hold it twice. That never throws and never loses the value: the English
// text is used instead (its placeholder filled), or, should the English text itself not hold
// exactly one, the translation with the value appended. Each such text is logged once, so a broken
// catalogue entry is found without filling the log.

#include <string>
#include <string_view>

// TRANSLATED is the catalogue's text for ENGLISH; MARK ("%s", "%d") is replaced by VALUE.
[[nodiscard]] std::string FillPlaceholder(std::string_view english, std::string_view translated,
                                          std::string_view value, std::string_view mark = "%s");
