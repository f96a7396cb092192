// The settings and elevation pages drawn in the light and the dark style at 96 and 144 dpi. With
// KORVEX_PAGE_PICTURES naming a folder, the pictures are also written there to be looked at.

#include "controls/style/StyleApplier.h"
#include "controls/style/StyleRecord.h"
#include "controls/wheel/Wheel.h"
#include "controls/ScreenDpi.h"
#include "foundation/language/LanguageChoice.h"
#include "foundation/settings/UserSettings.h"
#include "foundation/language/PoCatalogue.h"
#include "platform/Registry.h"
#include "shell/pages/ElevationPage.h"
#include "shell/pages/SettingsPage.h"
#include "shell/shredder/ShredderSettingsRows.h"
#include "support/ScopedVariable.h"
#include "support/TempDir.h"

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// TColor keeps red in the low byte, then green, then blue: 0x00102030 gives red 0x30, green 0x20
// and blue 0x10.
QColor qcolor(TColor color)
{
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

class PagePicturesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        StartStyles({}); // the dark variant is derived here
        // The in-memory registry is injected before settings startup, and the row classes are
        // cleared before the shredder UI registers its own.
        platform::SetRegistryForTesting(registry_);
        KorvexPravelSettingsStartup();
        ClearSettingsRowClasses();
        ShredderUISettingsStartup();
    }
    // Undoes SetUp in reverse order.
    void TearDown() override
    {
        ClearSettingsRowClasses();
        KorvexPravelSettingsTeardown();
        platform::SetRegistryForTesting(nullptr);
    }

    // Shows FRAME in a host of the page's size in STYLE and answers the picture.
    QImage render(TKorvex3Frame& frame, const TKorvex3Style& style, int dpi, const std::string& name)
    {
        QWidget host;
        // Page size scaled from 880 by 423 at 96 dpi: at 144 dpi it is 1320 by 634, with integer
        // division dropping the half pixel.
        host.resize(880 * dpi / 96, 423 * dpi / 96);
        frame.setGeometry(host.rect());
        frame.AttachToHost(&host);
        frame.show();
        // As the window does: the host takes the window colours, the page its ApplyStyle.
        ApplyStyleToControlTree(&host, style);
        host.show();
        const QImage picture = host.grab().toImage();
        // Detaching matters: host is destroyed on return and a Qt parent deletes its children,
        // while the caller's unique_ptr owns the frame.
        frame.HideFrame();
        frame.setParent(nullptr);
        // Pictures are written only when the variable names a folder.
        if (const char* folder = std::getenv("KORVEX_PAGE_PICTURES"))
            picture.save(QString::fromStdString(std::string(folder) + "/" + name + ".png"), "PNG");
        return picture;
    }

    // A fresh in-memory registry for each test.
    std::shared_ptr<platform::IRegistry> registry_ = platform::MakeMemoryRegistry();
    testsupport::TempDir machine_;
    // Machine tasks go into the temporary folder for the test's lifetime.
    const testsupport::ScopedVariable tasks_{"KORVEX_MACHINE_TASKS_DIR", machine_.file("tasks")};
};

TEST_F(PagePicturesTest, PagesTakeTheWindowColourOfTheStyle)
{
    for (const int dpi : {96, 144}) {
        const ScopedScreenDpi pin(dpi);
        for (const auto& [styleName, style] :
             {std::pair<const char*, const TKorvex3Style*>{"light", &DefaultStyle()}, {"dark", &DarkStyle()}}) {
            const std::string suffix = std::string("-") + styleName + "-" + std::to_string(dpi) + "dpi";
            const std::unique_ptr<TFrameKorvex3Setting> settings(CreateFrame<TFrameKorvex3Setting>(nullptr));
            const QImage settingsPicture = render(*settings, *style, dpi, "settings" + suffix);
            const std::unique_ptr<TFrameKorvex3Elevation> elevation(CreateFrame<TFrameKorvex3Elevation>(nullptr));
            const QImage elevationPicture = render(*elevation, *style, dpi, "elevation" + suffix);

            const QColor background = qcolor(style->Window.BackgroundColor);
            // If the two styles shared a background, the corner checks could not tell them apart.
            ASSERT_NE(qcolor(DarkStyle().Window.BackgroundColor), qcolor(DefaultStyle().Window.BackgroundColor));
            // The bottom left corner lies below the last row and below the explainer text.
            EXPECT_EQ(settingsPicture.pixelColor(2, settingsPicture.height() - 3), background) << suffix;
            EXPECT_EQ(elevationPicture.pixelColor(2, elevationPicture.height() - 3), background) << suffix;
        }
    }
}

TEST_F(PagePicturesTest, GermanCataloguesTranslateThePages)
{
    // The directory is used as a plain prefix below, so it must end with a separator.
    const std::string locale = KORVEX_SOURCE_LOCALE_DIR;
    // One result per package: index 1 is the controls package, index 2 the frames package.
    const std::vector<TTranslateUnitResult> results = LoadPackageTranslations(TranslationPackages(), locale, "de", "de");
    ASSERT_EQ(results.size(), TranslationPackages().size());
    EXPECT_EQ(results[1], TTranslateUnitResult::turOK) << "controls";
    EXPECT_EQ(results[2], TTranslateUnitResult::turOK) << "frames";
    std::string error;
    const auto program = PoCatalogue::LoadFromFile(locale + "Korvex3Shredder.de.po", &error);
    ASSERT_TRUE(program) << error;
    Korvex3Translator().Add(*program);

    // Created after the catalogues are loaded, so their captions come out in German.
    const std::unique_ptr<TFrameKorvex3Setting> settings(CreateFrame<TFrameKorvex3Setting>(nullptr));
    const std::unique_ptr<TFrameKorvex3Elevation> elevation(CreateFrame<TFrameKorvex3Elevation>(nullptr));
    TKorvex3SettingsTable& table = *settings->SettingsTable();
    EXPECT_EQ(settings->GetFrameCaption(), "Einstellungen");
    EXPECT_EQ(table.TableData()[0].Caption(), "Automatisierung");
    EXPECT_EQ(table.TableData()[0].Rows[0].Cells.GetCell(0)->Text(),
              "Ausgewählte Kategorien beim Systemstart erneut bereinigen (über geplante Aufgabe)");
    EXPECT_EQ(table.TableData()[1].Rows[1].Cells.GetCell(1)->Text(), "Abhängig von der Bedrohungsstufe \u2193");
    EXPECT_EQ(elevation->GetFrameCaption(), "Administratorrechte erforderlich");
    EXPECT_EQ(elevation->Wheel()->Title(), "Rechte anheben");
    // These renders only produce pictures; nothing is checked on them.
    for (const int dpi : {96, 144}) {
        const ScopedScreenDpi pin(dpi);
        render(*settings, DefaultStyle(), dpi, "settings-german-" + std::to_string(dpi) + "dpi");
        render(*elevation, DefaultStyle(), dpi, "elevation-german-" + std::to_string(dpi) + "dpi");
    }
    // Every value is shown whole, with either face: its column is as wide as its text. Captions
    // wrap (rows grow), so nothing is cut there either.
    for (const bool dyslexic : {false, true}) {
        // Once switched on, the dyslexic faces stay for the remaining dpi iterations.
        if (dyslexic)
            UseDyslexicFonts();
        for (const int dpi : {96, 144}) {
            const ScopedScreenDpi pin(dpi);
            const std::unique_ptr<TFrameKorvex3Setting> page(CreateFrame<TFrameKorvex3Setting>(nullptr));
            render(*page, DarkStyle(), dpi, "settings-german-dark-" + std::to_string(dpi) + "dpi" +
                                               (dyslexic ? "-dyslexic" : ""));
            TKorvex3SettingsTable& shown = *page->SettingsTable();
            const TKorvexPravelTableColumnHeader& value = shown.Headers().GetHeader(1);
            const TKorvexPravelTableColumnHeader& caption = shown.Headers().GetHeader(0);
            // Measurements use the table's data font, the one its cells are drawn with.
            const QFontMetrics data(shown.Painter().Look().Data.Font);
            int values = 0;
            for (std::int32_t c = 0; c < shown.TableData().Count(); ++c) {
                const TKorvexPravelTableDataCategory& category = shown.TableData()[c];
                for (std::int32_t r = 0; r < category.RowCount(); ++r) {
                    const TKorvexPravelTableDataRow& row = category.Rows[r];
                    const QString text = QString::fromStdString(row.Cells.GetCell(1)->Text());
                    const QString label = QString::fromStdString(row.Cells.GetCell(0)->Text());
                    const EdgeRect& rect = row.LayoutRect;
                    // Each caption, wrapped at the caption column's width, must fit within its
                    // row's height.
                    EXPECT_LE(data.boundingRect(QRect(0, 0, caption.ComputedWidth, 1000), Qt::TextWordWrap, label)
                                  .height(),
                              rect.Bottom - rect.Top)
                        << label.toStdString() << " " << dpi << (dyslexic ? " dyslexic" : "");
                    // Values starting with '{' are neither counted nor width-checked.
                    if (text.startsWith('{'))
                        continue;
                    ++values;
                    EXPECT_LE(data.horizontalAdvance(text), value.ComputedWidth)
                        << text.toStdString() << " " << dpi << (dyslexic ? " dyslexic" : "");
                }
            }
            EXPECT_GE(values, 3); // language, dark mode, proxy
        }
    }
    // Restores the styles and empties the translator for later tests.
    StartStyles({});
    Korvex3Translator().Clear();
}

} // namespace
