/*
 * Turns cell text into cell kinds and values, converts between item lists and comma text, and
 * paints switch, progress and option cells with a QPainter. ParseCellMarkup tries the checkbox
 * markups first, then progress markup (whose numbers go through ReadMarkupNumber), then the
 * options prefix; plain text yields no type. The three Draw functions place a box of the look's
 * height near the vertical middle of the cell. They fill a background only when its colour is
 * visible, and draw each label clipped to its own rect inside a painter save/restore. The
 * drop-down action rebuilds its menu from Entries on every trigger, queued after the action's
 * other triggered handlers.
 */
#include "controls/table/TableCells.h"

#include "controls/DesignUnits.h"
#include "foundation/language/PoCatalogue.h"

#include <QCursor>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

bool IsBlank(char c)
{
    // Every control character and the space count as blank. Because of the unsigned cast, bytes
    // 0x80 and above are not blank, so UTF-8 multibyte characters stay inside items.
    return static_cast<unsigned char>(c) <= ' ';
}

bool StartsWithIgnoringAsciiCase(std::string_view AText, std::string_view APrefix)
{
    // A text shorter than the prefix cannot start with it, and this check also keeps the index
    // loop below inside AText.
    if (AText.size() < APrefix.size())
        return false;
    for (std::size_t i = 0; i < APrefix.size(); ++i) {
        char a = AText[i];
        char b = APrefix[i];
        // Only ASCII letters are folded to lower case, so other bytes must match exactly;
        // "{PROGRESS:" matches "{progress:".
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

// Always returns at least one part: n separators give n+1 parts, with empty parts for separators
// at an edge or next to each other. For example, "a||b" split at '|' gives "a", "", "b".
std::vector<std::string_view> SplitAt(std::string_view AText, char ASeparator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = AText.find(ASeparator, start);
        if (at == std::string_view::npos) {
            parts.push_back(AText.substr(start));
            return parts;
        }
        parts.push_back(AText.substr(start, at - start));
        start = at + 1;
    }
}

// Reads the content between the progress prefix and '}' in four forms: a lone dash, "value|label",
// "done/total" and a bare number.
TProgressMarkup ProgressFromContent(std::string_view AContent)
{
    TProgressMarkup result;
    // A lone dash keeps Progress at 0 and labels the cell "-", which DrawProgressCell takes as the
    // sign to draw no filled part.
    if (AContent == "-") {
        result.ProgressText = "-";
        return result;
    }
    // With a bar, only exactly two parts count: "40|half" gives Progress 40 and label "half",
    // while "1|2|3" leaves both fields at their defaults. An unreadable number before the bar
    // gives 0.
    if (AContent.find('|') != std::string_view::npos) {
        const auto parts = SplitAt(AContent, '|');
        if (parts.size() == 2) {
            result.Progress = ReadMarkupNumber(parts[0]).value_or(0);
            result.ProgressText = std::string(parts[1]);
        }
        return result;
    }
    if (AContent.find('/') != std::string_view::npos) {
        const auto parts = SplitAt(AContent, '/');
        if (parts.size() != 2)
            return result;
        // A fraction is scaled to percent: "3/4" gives 3 / 4 * 100 = 75 with the label "3 / 4". A
        // total that reads as zero skips the division and labels the cell "0".
        const std::optional<double> divisor = ReadMarkupNumber(parts[1]);
        if (divisor && *divisor == 0) {
            result.ProgressText = "0";
            return result;
        }
        result.Progress = ReadMarkupNumber(parts[0]).value_or(0) / divisor.value_or(1) * 100;
        result.ProgressText = std::string(parts[0]) + " / " + std::string(parts[1]);
        return result;
    }
    // Any other content is read as a percentage. Text that is not a number leaves Progress at 0
    // and the label empty, so ProgressLabel falls back to the percentage.
    result.Progress = ReadMarkupNumber(AContent).value_or(0);
    return result;
}

} // namespace

// Trims blanks at both ends and one leading '+', which from_chars would not accept; "  +12.5 "
// gives 12.5.
std::optional<double> ReadMarkupNumber(std::string_view AText)
{
    while (!AText.empty() && IsBlank(AText.front()))
        AText.remove_prefix(1);
    while (!AText.empty() && IsBlank(AText.back()))
        AText.remove_suffix(1);
    if (!AText.empty() && AText.front() == '+')
        AText.remove_prefix(1);
    // Empty or all-blank text, or a lone "+", is not a number.
    if (AText.empty())
        return std::nullopt;
    double value = 0;
    // from_chars ignores the locale, so the separator is always '.', and the general format takes
    // both fixed and exponent forms such as "1e2".
    const auto [end, error] = std::from_chars(AText.data(), AText.data() + AText.size(), value,
                                              std::chars_format::general);
    // The whole trimmed text must be consumed, so "12abc" fails. Infinities and NaN, which
    // from_chars can read, are refused too.
    if (error != std::errc() || end != AText.data() + AText.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<TProgressMarkup> ParseProgressMarkup(std::string_view AText)
{
    if (!StartsWithIgnoringAsciiCase(AText, kProgressMarkupPrefix))
        return std::nullopt;
    // The content ends at the first '}' after the prefix, and text without one is not progress
    // markup; "{progress:50}x" reads only "50".
    const std::size_t close = AText.find('}', kProgressMarkupPrefix.size());
    if (close == std::string_view::npos)
        return std::nullopt;
    return ProgressFromContent(
        AText.substr(kProgressMarkupPrefix.size(), close - kProgressMarkupPrefix.size()));
}

// The tests run in order and the first match wins. The checkbox markups must equal the whole text,
// progress markup must match its start ignoring case, and the options prefix must match its start
// with exact case.
TCellMarkup ParseCellMarkup(std::string_view AText)
{
    TCellMarkup markup;
    if (AText == kCheckboxFalseMarkup) {
        markup.Type = stdctCheckbox;
        markup.CheckState = cbUnchecked;
    } else if (AText == kCheckboxTrueMarkup) {
        markup.Type = stdctCheckbox;
        markup.CheckState = cbChecked;
    } else if (auto progress = ParseProgressMarkup(AText)) {
        markup.Type = stdctProgress;
        markup.Progress = std::move(progress);
    } else if (AText.substr(0, kOptionsMarkupPrefix.size()) == kOptionsMarkupPrefix) {
        markup.Type = stdctOptions;
    }
    // For any other text every field stays empty, which the cell's SetText takes as plain text.
    return markup;
}

std::vector<std::string> SplitCommaText(std::string_view AText)
{
    std::vector<std::string> items;
    std::size_t p = 0;
    const std::size_t n = AText.size();
    // Leading blanks are skipped before the first item, so an empty or all-blank text gives no
    // items at all.
    while (p < n && IsBlank(AText[p]))
        ++p;
    while (p < n) {
        std::string item;
        // A quoted item runs to the closing quote, and a doubled quote inside it adds one quote
        // without closing it. Without a closing quote, the item takes the rest of the text.
        if (AText[p] == '"') {
            ++p;
            while (p < n) {
                if (AText[p] == '"') {
                    if (p + 1 < n && AText[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += AText[p++];
            }
        } else {
            // An unquoted item ends at the first blank or comma, so "a b" gives two items, just as
            // "a,b" does.
            const std::size_t start = p;
            while (p < n && !IsBlank(AText[p]) && AText[p] != ',')
                ++p;
            item.assign(AText.substr(start, p - start));
        }
        items.push_back(std::move(item));
        while (p < n && IsBlank(AText[p]))
            ++p;
        // One comma and the blanks after it are consumed. A comma that is the last character adds
        // an empty last item, so "a," gives "a" and "". Two commas in a row produce an empty item
        // through the unquoted branch: "a,,b" gives "a", "", "b".
        if (p < n && AText[p] == ',') {
            if (p + 1 == n)
                items.emplace_back();
            do
                ++p;
            while (p < n && IsBlank(AText[p]));
        }
    }
    return items;
}

std::string JoinCommaText(const std::vector<std::string>& AItems)
{
    std::string result;
    for (std::size_t i = 0; i < AItems.size(); ++i) {
        const std::string& item = AItems[i];
        bool quote = false;
        for (const char c : item)
            quote = quote || IsBlank(c) || c == ',' || c == '"';
        if (quote) {
            result += '"';
            for (const char c : item) {
                if (c == '"')
                    result += '"';
                result += c;
            }
            result += '"';
        } else {
            result += item;
        }
        if (i + 1 < AItems.size())
            result += ',';
    }
    // A single empty item would join to an empty text, which SplitCommaText reads as no items, so
    // it is written as a pair of quotes. Empty items among several stay empty between the commas.
    if (result.empty() && AItems.size() == 1)
        result = "\"\"";
    return result;
}

// Counts every byte except UTF-8 continuation bytes (bit pattern 10xxxxxx), so each encoded code
// point counts once; "é" stored as two bytes counts as 1.
std::size_t TextLength(std::string_view AText)
{
    std::size_t length = 0;
    for (const char c : AText)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++length;
    return length;
}

TOptionsText SplitOptionsText(std::string_view AText)
{
    // The prefix is removed only with its exact case. One leading '+', '-' or '!' then becomes the
    // marker and is cut off, so "{options}+yes" gives Plus and "yes". Any other first character is
    // kept as text.
    if (AText.substr(0, kOptionsMarkupPrefix.size()) == kOptionsMarkupPrefix)
        AText.remove_prefix(kOptionsMarkupPrefix.size());
    TOptionsText result;
    if (!AText.empty()) {
        switch (AText.front()) {
        case '+':
            result.Marker = TOptionsMarker::Plus;
            break;
        case '-':
            result.Marker = TOptionsMarker::Minus;
            break;
        case '!':
            result.Marker = TOptionsMarker::Exclamation;
            break;
        default:
            break;
        }
        if (result.Marker != TOptionsMarker::Plain)
            AText.remove_prefix(1);
    }
    result.Text = std::string(AText);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Cell painters

namespace {

std::string Translated(const char* AContext, const char* AOriginal)
{
    // Looks up AOriginal in the given context through the translator object and returns the result
    // as a std::string.
    return Korvex3Translator().Translate(AContext, AOriginal);
}

// A rectangle from its four edges, the right and bottom ones outside it.
QRect Edges(std::int32_t ALeft, std::int32_t ATop, std::int32_t ARight, std::int32_t ABottom)
{
    // Negative spans are clamped to zero, so a half narrower than its inset still gives a valid,
    // empty QRect.
    return QRect(ALeft, ATop, std::max(ARight - ALeft, 0), std::max(ABottom - ATop, 0));
}

void FillIfColoured(QPainter& APainter, const QRect& ARect, const QColor& AColor)
{
    // An invalid colour and a fully transparent one both mean that nothing is filled.
    if (AColor.isValid() && AColor.alpha() > 0)
        APainter.fillRect(ARect, AColor);
}

void DrawCentred(QPainter& APainter, const QRect& ARect, const QString& AText, const QColor& AColor)
{
    APainter.save();
    // The clip is intersected with any clip already set, so the text stays inside both ARect and
    // an outer clip. The restore undoes both the clip and the pen.
    APainter.setClipRect(ARect, Qt::IntersectClip);
    APainter.setPen(AColor);
    APainter.drawText(ARect, Qt::AlignCenter | Qt::TextSingleLine, AText);
    APainter.restore();
}

// Two discs of radius AR at the box's left and right edge and the box between them.
void FillCapsule(QPainter& APainter, std::int32_t ALeft, std::int32_t ATop, std::int32_t ARight, std::int32_t AR,
                 const QColor& AColor)
{
    // A negative radius draws nothing; the inner capsule of DrawOptionsCell passes r - 2, which is
    // negative for heights under 4.
    if (!AColor.isValid() || AColor.alpha() == 0 || AR < 0)
        return;
    QPainterPath path;
    // The winding rule makes the overlapping discs and the rect fill as one solid shape.
    path.setFillRule(Qt::WindingFill);
    // The disc centres sit on the left and right edges, so the capsule reaches AR past both. For
    // example, ALeft 10, ARight 50 and AR 8 cover x from 2 to 58 and y from ATop to ATop + 16.
    path.addEllipse(QPointF(ALeft, ATop + AR), AR, AR);
    path.addEllipse(QPointF(ARight, ATop + AR), AR, AR);
    path.addRect(QRectF(ALeft, ATop, std::max(ARight - ALeft, 0), 2.0 * AR));
    APainter.save();
    APainter.setRenderHint(QPainter::Antialiasing, true);
    APainter.fillPath(path, AColor);
    APainter.restore();
}

} // namespace

std::string ProgressLabel(double AProgress, const std::string& AText)
{
    // A non-empty text always wins. Otherwise the progress is clamped to 0..100, passed through N
    // and followed by a percent sign, so 150 is labelled from 100.
    if (!AText.empty())
        return AText;
    const double p = std::clamp(AProgress, 0.0, 100.0);
    return std::to_string(N(p)) + "%";
}

std::int32_t ProgressFilledWidth(double AProgress, std::int32_t AWidth)
{
    // Non-finite progress counts as 0, and the rest is clamped to 0..100 before being scaled to
    // the width; 40 on a 250-pixel bar passes 100.0 to N.
    const double p = std::clamp(std::isfinite(AProgress) ? AProgress : 0.0, 0.0, 100.0);
    return N(AWidth * p / 100);
}

void DrawCheckboxCell(QPainter& APainter, const QRect& ACell, bool AChecked, std::int32_t AAlign,
                      const std::string& AActiveText, const std::string& APassiveText,
                      const TCheckboxCellLook& ALook)
{
    // The switch is never wider than the cell; in a cell narrower than Width, the switch fills the
    // whole cell.
    const std::int32_t width = ACell.width() > ALook.Width ? ALook.Width : ACell.width();
    std::int32_t left = ACell.left();
    // 1 puts the switch at the right edge, 2 centres it, and any other value leaves it at the
    // left. For a 100-pixel cell and a 60-pixel switch, right gives left + 40 and centre gives
    // left + 20.
    if (AAlign == 1)
        left = ACell.left() + ACell.width() - width;
    else if (AAlign == 2)
        left = ACell.left() + (ACell.width() - width) / 2;
    // A cell shorter than Height gives a negative offset, so the switch then overhangs the cell at
    // top and bottom.
    const std::int32_t top = ACell.top() + (ACell.height() - ALook.Height) / 2;
    const QRect box(left, top, width, ALook.Height);
    FillIfColoured(APainter, box, ALook.Background.Background);

    // With InsetBox, the halves stay one pixel inside the box at top, bottom and both outer sides.
    // The column at mid belongs to neither half, because Edges excludes the right edge and the
    // right half starts at mid + 1.
    const std::int32_t inset = ALook.InsetBox ? 1 : 0;
    const std::int32_t innerTop = top + inset;
    const std::int32_t innerBottom = top + ALook.Height - inset;
    const std::int32_t mid = left + width / 2;
    const QRect leftHalf = Edges(left + inset, innerTop, mid, innerBottom);
    const QRect rightHalf = Edges(mid + 1, innerTop, left + width - inset, innerBottom);

    const char* context = "korvex.pravelui.controls.table.types";
    std::string active = AActiveText;
    // Without given texts, the filled half reads the translated "on" for a checked switch and
    // "off" for an unchecked one, and the other half shows the opposite word.
    if (active.empty())
        active = AChecked ? Translated(context, "on") : Translated(context, "off");
    std::string passive = APassiveText;
    // DottedCheckedCaption replaces the passive caption with dots in both states, even when
    // APassiveText is given.
    if (ALook.DottedCheckedCaption)
        passive = "* * *";
    else if (passive.empty())
        passive = AChecked ? Translated(context, "off") : Translated(context, "on");

    // A checked switch fills its right half with the Enabled colours, and an unchecked one fills
    // its left half with the Disabled colours. The empty half only gets text, in the box's
    // background font colour.
    const QRect& filled = AChecked ? rightHalf : leftHalf;
    const QRect& empty = AChecked ? leftHalf : rightHalf;
    const TCellColors& state = AChecked ? ALook.Enabled : ALook.Disabled;
    FillIfColoured(APainter, filled, state.Background);
    DrawCentred(APainter, filled, QString::fromStdString(active), state.Font);
    DrawCentred(APainter, empty, QString::fromStdString(passive), ALook.Background.Font);
}

void DrawProgressCell(QPainter& APainter, const QRect& ACell, double AProgress, const std::string& AText,
                      const TProgressCellLook& ALook)
{
    // The bar spans the full cell width at the look's Height and is vertically centred.
    const QRect bar(ACell.left(), ACell.top() + (ACell.height() - ALook.Height) / 2, ACell.width(), ALook.Height);
    const std::int32_t filled = ProgressFilledWidth(AProgress, bar.width());
    const QString label = QString::fromStdString(ProgressLabel(AProgress, AText));
    FillIfColoured(APainter, bar, ALook.Background.Background);
    // The label is first drawn in the background font colour over the whole bar, so it shows in
    // that colour wherever the bar is not filled.
    DrawCentred(APainter, bar, label, ALook.Background.Font);
    // A dash text, which "{progress:-}" yields, or a zero filled width ends after the unfilled
    // look.
    if (AText == "-" || filled <= 0)
        return;
    // The filled part: the gradient over the whole bar with the label in the progressed colour,
    // cut to the first filled pixels.
    APainter.save();
    // Clipping lets the gradient and the second label be painted at full-bar geometry: the
    // gradient always runs from GradientStart at the bar's left edge to GradientEnd at its right,
    // and the label changes colour exactly at the fill edge.
    APainter.setClipRect(QRect(bar.left(), bar.top(), filled, bar.height()), Qt::IntersectClip);
    // The background is filled again inside the clip, so a translucent gradient blends over it
    // instead of over the first label.
    FillIfColoured(APainter, bar, ALook.Background.Background);
    QLinearGradient gradient(bar.left(), 0, bar.left() + bar.width(), 0);
    gradient.setColorAt(0, ALook.GradientStart);
    gradient.setColorAt(1, ALook.GradientEnd);
    APainter.fillRect(bar, gradient);
    DrawCentred(APainter, bar, label, ALook.ProgressedFont);
    APainter.restore();
}

void DrawOptionsCell(QPainter& APainter, const QRect& ACell, std::string_view AText, const TOptionsCellLook& ALook)
{
    const TOptionsText options = SplitOptionsText(AText);
    // The marker picks the colour set, and text without a marker uses Plain.
    const TCellColors& colors = options.Marker == TOptionsMarker::Plus    ? ALook.Plus
                                : options.Marker == TOptionsMarker::Minus ? ALook.Minus
                                : options.Marker == TOptionsMarker::Exclamation ? ALook.Exclamation
                                                                                : ALook.Plain;
    const QString text = QString::fromStdString(options.Text);
    // d is the capsule's height and r its end radius. With the disc centres r inside each cell
    // edge, the full capsule spans exactly the cell width.
    const std::int32_t d = ALook.Height;
    const std::int32_t r = d / 2;
    // The extra pixel puts the capsule one pixel below the true vertical middle.
    const std::int32_t top = ACell.top() + (ACell.height() - d) / 2 + 1;
    std::int32_t left = ACell.left() + r;
    std::int32_t right = ACell.left() + ACell.width() - r;
    const std::int32_t mode = ALook.DecorationMode;
    // Modes outside 1 to 6 draw nothing at all, not even the text.
    if (mode < 1 || mode > 6)
        return;
    // Odd modes narrow the capsule around the text. Its width is measured word-wrapped with the
    // painter's font, in a box d narrower than the span between the disc centres, and both ends
    // are then moved inwards toward it.
    if (mode == 1 || mode == 3 || mode == 5) {
        const QRect wrapped = APainter.fontMetrics().boundingRect(QRect(0, 0, std::max(right - left - d, 1), 10000),
                                                                 Qt::TextWordWrap, text);
        const std::int32_t tw = wrapped.width();
        left += ((right - left) - tw) / 2;
        right -= ((right - left) - tw) / 2;
    }
    // Modes 1 to 4 fill the capsule in the marker's background. Modes 3 and 4 add an inner capsule
    // in DecorationColor, two pixels in on every side. Modes 5 and 6 fill only with
    // DecorationAltColor and ignore the marker's background.
    if (mode <= 4)
        FillCapsule(APainter, left, top, right, r, colors.Background);
    if (mode == 3 || mode == 4)
        FillCapsule(APainter, left, top + 2, right, r - 2, ALook.DecorationColor);
    if (mode >= 5)
        FillCapsule(APainter, left, top, right, r, ALook.DecorationAltColor);
    // The text is centred between the disc centres in the marker's font colour. In modes 2, 4 and
    // 6 that centres it over the whole cell width.
    DrawCentred(APainter, Edges(left, top, right, top + d), text, colors.Font);
}

// ---------------------------------------------------------------------------------------------
// Drop-down menu action

TKorvex3DropDownMenuAction::TKorvex3DropDownMenuAction(QObject* AParent) : QAction(AParent)
{
    // Queued: the menu is built after every handler of the execution, from the entries they left.
    connect(this, &QAction::triggered, this, &TKorvex3DropDownMenuAction::PopupMenu, Qt::QueuedConnection);
}

// Defined here because destroying the unique_ptr to QMenu needs QMenu's full definition, and the
// header only declares the class.
TKorvex3DropDownMenuAction::~TKorvex3DropDownMenuAction() = default;

// Chosen menu items reach here through the lambdas that PopupMenu connects, so an override sees
// every choice.
void TKorvex3DropDownMenuAction::SelectEntry(const QString& AText)
{
    if (AText != SelectedEntry)
        SelectedEntry = AText;
}

void TKorvex3DropDownMenuAction::PopupMenu()
{
    // Because each trigger builds a new menu, changes to Entries made by earlier handlers of the
    // same trigger show up.
    auto menu = std::make_unique<QMenu>();
    for (const QString& entry : Entries) {
        // "&" in an entry is shown as itself, not as a shortcut mark; the entry goes back unchanged.
        QAction* item = menu->addAction(QString(entry).replace(QLatin1Char('&'), QStringLiteral("&&")));
        // The lambda captures the entry's unescaped text, so SelectEntry receives exactly the
        // string stored in Entries.
        connect(item, &QAction::triggered, this, [this, entry] { SelectEntry(entry); });
    }
    // The old menu may be the one whose item is running this execution: it goes when control
    // returns to the event loop.
    if (Menu_)
        Menu_.release()->deleteLater();
    Menu_ = std::move(menu);
    // popup returns at once, and the menu stays in Menu_ until the next trigger or until the
    // action is destroyed.
    Menu_->popup(QCursor::pos());
}
