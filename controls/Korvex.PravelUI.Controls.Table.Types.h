#pragma once

// Cell markup of the drawn table and the comma-text rules its rows are filled with. Pure text
// functions: no display, no Qt.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum TKorvexPravelTableDataCellType : std::int32_t {
    stdctText,
    stdctCheckbox,
    stdctProgress,
    stdctOptions,
    stdctButton
};

// The three-state check state of a cell: grayed means the cell has no check state.
enum TKorvexPravelCheckState : std::int32_t { cbUnchecked = 0, cbChecked = 1, cbGrayed = 2 };

inline constexpr std::string_view kCheckboxFalseMarkup = "{checkbox:false}";
inline constexpr std::string_view kCheckboxTrueMarkup = "{checkbox:true}";
inline constexpr std::string_view kProgressMarkupPrefix = "{progress:";
inline constexpr std::string_view kOptionsMarkupPrefix = "{options}";

struct TProgressMarkup {
    double Progress = 0;
    std::string ProgressText;
};

// The progress markup "{progress:" content "}" (prefix compared ignoring ASCII case, anything
// after the first "}" ignored); nothing when the text is not progress markup.
[[nodiscard]] std::optional<TProgressMarkup> ParseProgressMarkup(std::string_view AText);

// A decimal number as the owners write it ("." as separator, blanks around allowed); nothing
// when the whole text is not one finite number.
[[nodiscard]] std::optional<double> ReadMarkupNumber(std::string_view AText);

// What a cell's text makes of the cell. Type is empty when the text is plain (the cell keeps
// its type); CheckState and Progress are set only for the kinds that carry them.
struct TCellMarkup {
    std::optional<TKorvexPravelTableDataCellType> Type;
    std::optional<TKorvexPravelCheckState> CheckState;
    std::optional<TProgressMarkup> Progress;
};
[[nodiscard]] TCellMarkup ParseCellMarkup(std::string_view AText);

// Items of a comma text: items are separated by commas and, outside double quotes, by blanks
// (any character up to ' '); a double-quoted item may hold both, and "" inside it is one quote.
[[nodiscard]] std::vector<std::string> SplitCommaText(std::string_view AText);
// The inverse: items that hold a blank, a comma or a quote are quoted, inner quotes doubled.
[[nodiscard]] std::string JoinCommaText(const std::vector<std::string>& AItems);

// The number of characters (code points) of a UTF-8 text.
[[nodiscard]] std::size_t TextLength(std::string_view AText);
