// The notice of files a stop left partly overwritten, in the real window: it never lies over the
// home page's wheel (the click and drop target) in either language, face or resolution, its log
// path is cut in the middle and shown whole on hover, and a click opens the log's folder.

#include "shell/shredder/ShredderWindow.h"

#include "controls/ScreenDpi.h"
#include "controls/statusbuttons/StatusButtons.h"
#include "controls/style/ShippedFonts.h"
#include "controls/style/StyleRecord.h"
#include "controls/wheel/Wheel.h"
#include "foundation/language/LanguageChoice.h"
#include "foundation/language/PoCatalogue.h"
#include "foundation/logging/LogFile.h"
#include "foundation/settings/UserSettings.h"
#include "platform/UrlOpener.h"
#include "shell/pages/UserNotices.h"
#include "tests/shell/shredder/ShredderScreensTestSupport.h"
#include "tests/shell/window/WindowPagesSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using shredder_screens_test::RunEventLoopUntil;

class TNoticeTestForm : public TFormKorvex3Shredder {
public:
    // No upgrade check leaves the machine.
    void StartUpgradeCheck() override {}
};

// Records every URL it is asked to open and reports success, so the notice's click can be checked
// without anything being opened; SetUp installs it and TearDown removes it.
class TRecordingOpener final : public platform::IUrlOpener {
public:
    // The error text is never written, since every call succeeds.
    bool open(const std::string& url, std::string&) override
    {
        opened.push_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

class NextStartNoticeTest : public shredder_screens_test::ShredderEngineFixture {
protected:
    // The base fixture comes first, the test stops if the shipped fonts cannot be registered, and
    // the language and its source are saved so TearDown can restore them.
    void SetUp() override
    {
        ShredderEngineFixture::SetUp();
        ASSERT_TRUE(RegisterShippedFonts());
        window_pages_test::StartWindowPages();
        platform::SetUrlOpenerForTesting(&opener);
        previousLanguage = CurrentLanguage();
        previousSource = CurrentLanguageSource();
    }
    // Undoes SetUp in roughly reverse order: translations cleared, language restored, styles
    // reset, opener removed, then the window pages and base fixture stopped.
    void TearDown() override
    {
        Korvex3Translator().Clear();
        SetCurrentLanguage(previousLanguage, previousSource);
        StartStyles({});
        platform::SetUrlOpenerForTesting(nullptr);
        window_pages_test::StopWindowPages();
        ShredderEngineFixture::TearDown();
    }

    // Clears all catalogues. For "de" it loads three German catalogues from the source locale
    // folder and fails with the catalogue's name and error if one won't load. Any other language,
    // such as "en", runs on the untranslated strings.
    void UseLanguage(const std::string& language)
    {
        Korvex3Translator().Clear();
        if (language == "de") {
            for (const char* name : {"Korvex3ControlsStrings", "Korvex3FramesStrings", "Korvex3Shredder"}) {
                std::string error;
                std::optional<PoCatalogue> catalogue =
                    PoCatalogue::LoadFromFile(std::string(KORVEX_SOURCE_LOCALE_DIR) + name + ".de.po", &error);
                ASSERT_TRUE(catalogue) << name << ": " << error;
                Korvex3Translator().Add(*catalogue);
            }
        }
        SetCurrentLanguage(language, kLanguageSourceCommandLine);
    }

    TRecordingOpener opener;
    std::string previousLanguage;
    // Overwritten in SetUp before any test runs.
    std::int32_t previousSource = kLanguageSourceDefault;
};

// Builds a fresh window for each of the 8 combinations: 2 languages, 2 faces and 2 resolutions.
// Each failure message names its combination.
TEST_F(NextStartNoticeTest, TheNoticeLeavesTheWheelClearAndItsClickOpensTheLogsFolder)
{
    // Created once, before the loops; the click in every combination must open this folder.
    const std::string logFolder = LogFolderOf(Korvex3Logger().LogFile());
    std::filesystem::create_directories(logFolder);
    for (const std::string language : {"en", "de"}) {
        for (const bool dyslexic : {false, true}) {
            for (const int dpi : {96, 144}) {
                const std::string what = language + ", " + std::to_string(dpi) + " dpi" + (dyslexic ? ", dyslexic" : "");
                UseLanguage(language);
                StartStyles({});
                if (dyslexic)
                    UseDyslexicFonts();
                // Pins the resolution only until the end of this iteration.
                const ScopedScreenDpi pin(dpi);
                // Set before the form is built, so the new window shows a notice counting one
                // file.
                ASSERT_TRUE(KorvexPravelSettings().Ferrox->PartlyOverwrittenAtStop.SetValue(1));
                TNoticeTestForm form;
                form.show();
                // Waits until the home page, a visible wheel and at least two status buttons
                // exist. On timeout the message shows which part is missing; -1 means there is no
                // panel.
                ASSERT_TRUE(RunEventLoopUntil([&] {
                    return form.HomeFrame() != nullptr && form.HomeFrame()->Wheel() != nullptr &&
                           !form.HomeFrame()->Wheel()->isHidden() && form.StatusButtons() != nullptr &&
                           form.StatusButtons()->StatusButtonCount() >= 2;
                })) << what << ": home " << (form.HomeFrame() != nullptr) << ", buttons "
                    << (form.StatusButtons() != nullptr ? form.StatusButtons()->StatusButtonCount() : -1);
                // One more pass, so pending layout settles before any geometry is read.
                QApplication::processEvents();
                const TKorvexPravelStatusButtonPanel& panel = *form.StatusButtons();
                const TKorvexPravelWheel& wheel = *form.HomeFrame()->Wheel();
                // A shared parent puts both geometries in one coordinate system, so the
                // intersection test below means something.
                ASSERT_EQ(panel.parentWidget(), wheel.parentWidget()) << what;
                EXPECT_FALSE(panel.geometry().intersects(wheel.geometry()))
                    << what << ": panel x " << panel.x() << " w " << panel.width() << ", wheel right "
                    << wheel.geometry().right();
                // right() is inclusive, so width - 1 is the last pixel column inside the home
                // page.
                EXPECT_LE(panel.geometry().right(), form.HomeFrame()->width() - 1) << what;

                // Found by a title beginning with the count set above. If several buttons match,
                // the last one wins.
                TKorvexPravelStatusButton* notice = nullptr;
                for (int i = 0; i < panel.StatusButtonCount(); ++i)
                    if (panel.GetStatusButton(i)->StatusTitle().startsWith(QStringLiteral("1 ")))
                        notice = panel.GetStatusButton(i);
                ASSERT_NE(notice, nullptr) << what;
                EXPECT_EQ(notice->StatusTitle().toStdString(), language == "de" ? "1 Datei halb zerstört"
                                                                                : "1 file partly overwritten");
                (void)notice->grab();
                const QString shown = notice->Painter().ShownSubTitle;
                const QString log = QString::fromStdString(Korvex3Logger().LogFile());
                // The path's start and end are never what is cut.
                EXPECT_TRUE(shown.startsWith(log.left(2)) && shown.endsWith(log.right(4))) << what << ": "
                                                                                          << shown.toStdString();
                // The ellipsis (U+2026) is required only when the painter reports that it cut the
                // text.
                if (notice->Painter().TextCut) {
                    EXPECT_TRUE(shown.contains(QChar(0x2026))) << what;
                }

                // Cleared so the comparison sees only this click: exactly one URL, the log
                // folder's URI.
                opener.opened.clear();
                ASSERT_TRUE(notice->OnClick) << what;
                notice->OnClick();
                EXPECT_EQ(opener.opened, std::vector<std::string>{platform::FolderUri(logFolder)}) << what;
            }
        }
    }
}

} // namespace
