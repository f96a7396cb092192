#pragma once

// Cell markup of the drawn table, the comma-text rules its rows are filled with, and the
// painters of its switch, progress and option cells.

#include "controls/table/TableDesign.h"

#include <QAction>
#include <QColor>
#include <QRect>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The marker after "{options}" chooses the look of an option cell.
enum class TOptionsMarker { Plain, Plus, Minus, Exclamation };
struct TOptionsText {
    TOptionsMarker Marker = TOptionsMarker::Plain;
    std::string Text; // without "{options}" and without the marker
};
[[nodiscard]] TOptionsText SplitOptionsText(std::string_view AText);

class QPainter;

// Colours of one text style: the text and what is filled behind it (invalid: nothing).
struct TCellColors {
    QColor Font;
    QColor Background;
};

struct TCheckboxCellLook {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    TCellColors Background;
    TCellColors Enabled;  // the filled half of a checked switch
    TCellColors Disabled; // the filled half of an unchecked switch
    bool DottedCheckedCaption = true;
    bool InsetBox = true;
};

struct TProgressCellLook {
    std::int32_t Height = 0;
    TCellColors Background;
    QColor ProgressedFont;
    QColor GradientStart; // at the bar's left edge
    QColor GradientEnd;   // at its right edge
};

struct TOptionsCellLook {
    std::int32_t Height = 0;
    std::int32_t DecorationMode = 6;
    QColor DecorationColor;
    QColor DecorationAltColor;
    TCellColors Plus;
    TCellColors Minus;
    TCellColors Exclamation;
    TCellColors Plain;
};

// AAlign places a switch in its cell: left 0, right 1, centre 2. Texts are drawn in the
// painter's current font.
void DrawCheckboxCell(QPainter& APainter, const QRect& ACell, bool AChecked, std::int32_t AAlign,
                      const std::string& AActiveText, const std::string& APassiveText,
                      const TCheckboxCellLook& ALook);
void DrawProgressCell(QPainter& APainter, const QRect& ACell, double AProgress, const std::string& AText,
                      const TProgressCellLook& ALook);
void DrawOptionsCell(QPainter& APainter, const QRect& ACell, std::string_view AText, const TOptionsCellLook& ALook);

// The label of a progress cell: its text, or the rounded percentage.
[[nodiscard]] std::string ProgressLabel(double AProgress, const std::string& AText);
// The width of the filled part of a progress bar AWidth pixels wide.
[[nodiscard]] std::int32_t ProgressFilledWidth(double AProgress, std::int32_t AWidth);

class QMenu;

// An action that offers a choice: executing it (trigger()) pops up a menu of Entries at the mouse
// cursor, after the action's own handlers have run (they may fill Entries); choosing an entry
// calls SelectEntry with it.
class TKorvex3DropDownMenuAction : public QAction {
    Q_OBJECT
public:
    explicit TKorvex3DropDownMenuAction(QObject* AParent = nullptr);
    ~TKorvex3DropDownMenuAction() override;

    // Keeps AText as the selected entry when it differs.
    virtual void SelectEntry(const QString& AText);

    QStringList Entries;
    QString SelectedEntry;
    // The menu of the last execution; null before the first.
    QMenu* Menu() const { return Menu_.get(); }

private:
    // A fresh menu with one item per entry, shown at the cursor.
    void PopupMenu();

    std::unique_ptr<QMenu> Menu_;
};
