/*
 * Tests the table cell painters and the drop-down menu action. Each painter test draws into a
 * white QImage through Paint and reads single pixels at points chosen to land on fills, away from
 * the small centred captions. The checks compare exact colours: checkbox halves, the progress
 * gradient limited to its filled width, and option capsules coloured by marker and decoration
 * mode. Pure helpers for progress labels and option markers are checked by value. The drop-down
 * test triggers the action twice to see the menu rebuilt from the entries its handlers set.
 */
#include "controls/table/TableCells.h"

#include <QCoreApplication>
#include <QCursor>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// Fill colours for the looks below. Probes compare against them exactly, so each differs from the
// others and from the page.
const QColor kPage(255, 255, 255);
const QColor kBox(0xF0, 0xF5, 0xF5);
const QColor kAccent(0x00, 0x96, 0xFF);
const QColor kDark(0x52, 0x52, 0x54);

// Draws on a white image with a small font so the captions stay in the middle of their areas
// and the probes near the edges see only fills.
template <class Draw>
QImage Paint(std::int32_t AWidth, std::int32_t AHeight, Draw ADraw)
{
    QImage image(AWidth, AHeight, QImage::Format_ARGB32_Premultiplied);
    // Filling with kPage first makes any pixel a painter leaves untouched read as kPage.
    image.fill(kPage);
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPixelSize(6);
    painter.setFont(font);
    ADraw(painter);
    // The painter is ended before the image is returned, so the drawing is complete when pixels
    // are read.
    painter.end();
    return image;
}

TCheckboxCellLook CheckboxLook()
{
    TCheckboxCellLook look;
    look.Width = 200;
    look.Height = 14;
    // The probes see the second colour of each pair as the fill. Background shows kBox around the
    // switch, Enabled fills the checked half with kAccent and Disabled fills the unchecked half
    // with kDark.
    look.Background = {kDark, kBox};
    look.Enabled = {kBox, kAccent};
    look.Disabled = {kBox, kDark};
    return look;
}

TEST(TableCellPaintersTest, CheckboxFillsTheHalfOfItsState)
{
    // 300 x 28 cell, switch 200 x 14 at the right: x 100..299, y 7..20; halves split at 200.
    for (const bool checked : {true, false}) {
        const QImage image = Paint(300, 28, [&](QPainter& p) {
            DrawCheckboxCell(p, QRect(0, 0, 300, 28), checked, 1, "", "", CheckboxLook());
        });
        EXPECT_EQ(image.pixelColor(99, 14), kPage);
        EXPECT_EQ(image.pixelColor(100, 14), kBox) << "the one-pixel inset shows the box";
        EXPECT_EQ(image.pixelColor(203, 7), kBox) << "the inset top row stays the box";
        // When checked, the right half at x 203 takes the enabled fill and the left half keeps the
        // box. When unchecked, the left half at x 103 takes the disabled fill. Row 9 lies below
        // the inset top row 7.
        EXPECT_EQ(image.pixelColor(203, 9), checked ? kAccent : kBox);
        EXPECT_EQ(image.pixelColor(103, 9), checked ? kBox : kDark);
        EXPECT_EQ(image.pixelColor(200, 9), kBox) << "the middle column belongs to neither half";
    }
}

TEST(TableCellPaintersTest, CheckboxNarrowerThanItsSwitchTakesTheCell)
{
    // A 100-pixel cell at x 10 is narrower than the 200-pixel switch, so the switch is cut to x
    // 10..109. x 108 is inside its checked half and x 110 is past the cell.
    const QImage image = Paint(120, 28, [&](QPainter& p) {
        DrawCheckboxCell(p, QRect(10, 0, 100, 28), true, 2, "Shred", "Ignore", CheckboxLook());
    });
    EXPECT_EQ(image.pixelColor(9, 14), kPage);
    EXPECT_EQ(image.pixelColor(108, 9), kAccent);
    EXPECT_EQ(image.pixelColor(110, 9), kPage);
}

TProgressCellLook ProgressLook()
{
    TProgressCellLook look;
    look.Height = 14;
    look.Background = {kDark, QColor(0xD7, 0xDC, 0xDC)};
    look.ProgressedFont = kBox;
    look.GradientStart = QColor(255, 0, 0);
    look.GradientEnd = QColor(0, 0, 255);
    return look;
}

TEST(TableCellPaintersTest, ProgressShowsTheGradientOnlyOverTheFilledWidth)
{
    struct Case {
        double progress;
        std::string text;
        std::int32_t filled; // pixels of the 200 that show the gradient
    };
    // The filled width is the progress percentage of 200, clamped to 0..200: 40 gives 80, 12.5
    // gives 25, 150 gives all 200 and -5 gives none. The text "-" leaves the bar unfilled even at
    // 40.
    const Case cases[] = {{40, "", 80}, {40, "-", 0}, {150, "", 200}, {-5, "", 0}, {12.5, "", 25}};
    for (const Case& c : cases) {
        const QImage image = Paint(200, 28, [&](QPainter& p) {
            DrawProgressCell(p, QRect(0, 0, 200, 28), c.progress, c.text, ProgressLook());
        });
        // The bar is y 7..20; probes on its top row stay clear of the label.
        for (const std::int32_t x : {0, 70, 79, 80, 90, 199}) {
            const QColor pixel = image.pixelColor(x, 8);
            if (x < c.filled) {
                // Red fades into blue from left to right.
                const double t = (x + 0.5) / 200;
                EXPECT_NEAR(pixel.red(), 255 * (1 - t), 3) << c.progress << " x=" << x;
                EXPECT_NEAR(pixel.blue(), 255 * t, 3) << c.progress << " x=" << x;
            } else {
                EXPECT_EQ(pixel, ProgressLook().Background.Background) << c.progress << " x=" << x;
            }
        }
        // Rows 6 and 21 lie just outside the 14-pixel bar centred in 28 rows and must stay page.
        EXPECT_EQ(image.pixelColor(100, 6), kPage);
        EXPECT_EQ(image.pixelColor(100, 21), kPage);
    }
}

TEST(TableCellPaintersTest, ProgressLabelRoundsHalvesToEven)
{
    // 12.5 and 13.5 go to 12 and 14, and 240 is capped at 100%. A non-empty text replaces the
    // percentage. A filled width of 12.5 out of 100 also rounds to 12.
    EXPECT_EQ(ProgressLabel(12.5, ""), "12%");
    EXPECT_EQ(ProgressLabel(13.5, ""), "14%");
    EXPECT_EQ(ProgressLabel(240, ""), "100%");
    EXPECT_EQ(ProgressLabel(40, "2 / 5"), "2 / 5");
    EXPECT_EQ(ProgressFilledWidth(1.0 / 8 * 100, 100), 12);
}

TOptionsCellLook OptionsLook(std::int32_t AMode)
{
    TOptionsCellLook look;
    look.Height = 20;
    look.DecorationMode = AMode;
    look.DecorationColor = QColor(0xF0, 0xF5, 0xF5);
    look.DecorationAltColor = QColor(0xD7, 0xDC, 0xDC);
    look.Plus = {kDark, QColor(0x9F, 0xE2, 0xBF)};
    look.Minus = {kBox, QColor(0xFF, 0x7F, 0x50)};
    look.Exclamation = {kDark, QColor(0xDF, 0xFF, 0x00)};
    look.Plain = {kDark, QColor(0xD7, 0xDC, 0xDC)};
    return look;
}

TEST(TableCellPaintersTest, OptionCapsulesTakeTheColourOfTheirMarkerAndMode)
{
    struct Case {
        std::string text;
        std::int32_t mode;
        QColor body;  // inside the capsule, left of the text
        QColor rim;   // its top row
    };
    const QColor minus(0xFF, 0x7F, 0x50);
    // Mode 2 fills body and rim with the marker's colour. Mode 4 fills the body with
    // DecorationColor under a marker-coloured rim, and mode 6 uses DecorationAltColor for both.
    // Modes 0 and 7 draw no capsule.
    const Case cases[] = {
        {"{options}-Delete", 2, minus, minus},
        {"{options}+Keep", 2, QColor(0x9F, 0xE2, 0xBF), QColor(0x9F, 0xE2, 0xBF)},
        {"{options}!Check", 2, QColor(0xDF, 0xFF, 0x00), QColor(0xDF, 0xFF, 0x00)},
        {"{options}Plain", 2, QColor(0xD7, 0xDC, 0xDC), QColor(0xD7, 0xDC, 0xDC)},
        {"{options}-Delete", 4, QColor(0xF0, 0xF5, 0xF5), minus},
        {"{options}-Delete", 6, QColor(0xD7, 0xDC, 0xDC), QColor(0xD7, 0xDC, 0xDC)},
        {"{options}-Delete", 0, kPage, kPage},
        {"{options}-Delete", 7, kPage, kPage},
    };
    // Cell 200 x 28: d = 20, r = 10, box from x 10 to 190 and y 5 to 25.
    for (const Case& c : cases) {
        const QImage image = Paint(200, 28, [&](QPainter& p) {
            DrawOptionsCell(p, QRect(0, 0, 200, 28), c.text, OptionsLook(c.mode));
        });
        // x 20 lies inside the box, right of the left rounding. y 5 is its top row and y 4 lies
        // just above it.
        EXPECT_EQ(image.pixelColor(20, 15), c.body) << c.text << " mode " << c.mode;
        EXPECT_EQ(image.pixelColor(20, 5), c.rim) << c.text << " mode " << c.mode;
        EXPECT_EQ(image.pixelColor(20, 4), kPage);
    }
}

TEST(TableCellPaintersTest, NarrowedCapsulesHugTheirText)
{
    const QImage wide = Paint(200, 28, [&](QPainter& p) {
        DrawOptionsCell(p, QRect(0, 0, 200, 28), "{options}-x", OptionsLook(2));
    });
    const QImage narrow = Paint(200, 28, [&](QPainter& p) {
        DrawOptionsCell(p, QRect(0, 0, 200, 28), "{options}-x", OptionsLook(1));
    });
    // Mode 1 narrows the capsule around the short caption. At x 30 the wide capsule is filled
    // while the narrow one is not, and the narrow one is still drawn near the centre at x 100.
    EXPECT_NE(wide.pixelColor(30, 15), kPage);
    EXPECT_EQ(narrow.pixelColor(30, 15), kPage);
    EXPECT_NE(narrow.pixelColor(100, 7), kPage);
}

TEST(TableCellPaintersTest, OptionMarkersAreStrippedOnce)
{
    struct Case {
        std::string text;
        TOptionsMarker marker;
        std::string shown;
    };
    // Only the {options} prefix and one following -, + or ! are removed, so "!!" shows one "!".
    // Without a marker the text is Plain, even when empty.
    const Case cases[] = {
        {"{options}-Delete", TOptionsMarker::Minus, "Delete"},
        {"{options}+", TOptionsMarker::Plus, ""},
        {"{options}!!", TOptionsMarker::Exclamation, "!"},
        {"{options}Word", TOptionsMarker::Plain, "Word"},
        {"{options}", TOptionsMarker::Plain, ""},
    };
    for (const Case& c : cases) {
        const TOptionsText split = SplitOptionsText(c.text);
        EXPECT_EQ(split.Marker, c.marker) << c.text;
        EXPECT_EQ(split.Text, c.shown) << c.text;
    }
}

// Records what the selection hook is given.
class RecordingDropDown : public TKorvex3DropDownMenuAction {
public:
    // Records the text and then calls the base class, so SelectedEntry is still set.
    void SelectEntry(const QString& AText) override
    {
        chosen << AText;
        TKorvex3DropDownMenuAction::SelectEntry(AText);
    }
    QStringList chosen;
};

QStringList ShownItems(const QMenu& AMenu)
{
    QStringList items;
    for (const QAction* item : AMenu.actions())
        items << item->text();
    return items;
}

TEST(DropDownMenuActionTest, ExecutingPopsUpTheEntriesTheHandlersLeftAtTheCursor)
{
    RecordingDropDown action;
    QStringList offered = {"Keep", "Tom & Jerry", "Wipe"};
    int handled = 0;
    // The triggered handler sets Entries, and the menu is built from the entries as they stand
    // after the handlers have run.
    QObject::connect(&action, &QAction::triggered, [&] {
        ++handled;
        action.Entries = offered;
    });
    // The popup is expected exactly at the cursor position set here.
    QCursor::setPos(300, 200);
    action.trigger();
    EXPECT_EQ(handled, 1);
    // Events are processed before the menu is inspected, so the check does not rely on the popup
    // being shown inside trigger.
    QCoreApplication::processEvents();
    ASSERT_NE(action.Menu(), nullptr);
    EXPECT_TRUE(action.Menu()->isVisible());
    EXPECT_EQ(action.Menu()->pos(), QPoint(300, 200));
    // Ampersands are doubled in the shown text so Qt draws them instead of taking them as
    // mnemonics, yet selecting an item reports the entry as given.
    EXPECT_EQ(ShownItems(*action.Menu()), (QStringList{"Keep", "Tom && Jerry", "Wipe"}));

    action.Menu()->actions()[1]->trigger();
    EXPECT_EQ(action.SelectedEntry, "Tom & Jerry");
    EXPECT_EQ(action.chosen, QStringList{"Tom & Jerry"});

    // The next execution builds a fresh menu from the entries as they are then.
    const QPointer<QMenu> old = action.Menu();
    action.Menu()->hide();
    offered = {"Only"};
    action.trigger();
    QCoreApplication::processEvents();
    // The replaced menu is released through deferred deletion, so posted DeferredDelete events are
    // sent before the QPointer is checked for null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    ASSERT_NE(action.Menu(), nullptr);
    EXPECT_EQ(ShownItems(*action.Menu()), QStringList{"Only"});
    action.Menu()->actions()[0]->trigger();
    EXPECT_EQ(action.SelectedEntry, "Only");
    action.Menu()->hide();
}

} // namespace
