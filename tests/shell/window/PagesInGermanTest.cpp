// The real main window in German: every page the program registers, the sibling pages and the
// window's own bars and menus show no English caption. A text counts as German when what is left
// of it, after every German text of the catalogues (their placeholders standing for any data) and
// the product names are taken out, holds no word.

#include "shell/shredder/ShredderWindow.h"

#include "controls/buttonbar/ButtonBar.h"
#include "controls/menubar/LinkPanel.h"
#include "controls/menubar/MenuBar.h"
#include "controls/newslabel/NewsLabel.h"
#include "controls/statusbuttons/StatusButtons.h"
#include "controls/table/Table.h"
#include "controls/wheel/Wheel.h"
#include "foundation/language/LanguageChoice.h"
#include "foundation/language/PoCatalogue.h"
#include "foundation/online/WebServicesConfig.h"
#include "foundation/settings/Options.h"
#include "platform/AppPaths.h"
#include "shell/pages/AboutPage.h"
#include "shell/pages/BuiltInDocuments.h"
#include "shell/pages/DebugLogPage.h"
#include "shell/pages/ElevationPage.h"
#include "shell/pages/SettingsPage.h"
#include "shell/pages/UpgradePage.h"
#include "shell/pages/UserNotices.h"
#include "shell/shredder/HomePage.h"
#include "shell/shredder/ResultsPage.h"
#include "shell/shredder/ShredderSettingsRows.h"
#include "shell/shredder/TemplateFilesPage.h"
#include "shell/shredder/TemplatesPage.h"
#include "shell/siblings/NamewardenPage.h"
#include "shell/siblings/SiblingLinks.h"

#include "../shredder/ShredderScreensTestSupport.h"
#include "WindowPagesSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QFile>
#include <QRegularExpression>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using shredder_screens_test::RunEventLoopUntil;

// Names that are the same in every language, and data shown as it is.
const std::vector<std::string> kProductNames = {
    "Korvex Ferrox", "Korvex", "Ferrox", "Quiet-lamp", "Name warden", "Pellmarsh Ltd.", "Pellmarsh",
    std::string(kNamewardenMonitoredAccount),
};

std::string RegexEscaped(const std::string& text)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// A German text of the catalogues as a pattern: each placeholder stands for any text.
std::regex GermanPattern(const std::string& text)
{
    static const std::regex placeholder(R"(%[0-9]*:?[0-9]*-?[0-9]*(\.[0-9]+)?[dsxfgnmpeu])");
    std::string pattern;
    std::size_t at = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator(); ++it) {
        pattern += RegexEscaped(text.substr(at, static_cast<std::size_t>(it->position()) - at)) + "(.*?)";
        at = static_cast<std::size_t>(it->position() + it->length());
    }
    return std::regex(pattern + RegexEscaped(text.substr(at)));
}

class TGermanTexts {
public:
    explicit TGermanTexts(const std::vector<PoCatalogue>& catalogues)
    {
        std::vector<std::string> texts;
        for (const PoCatalogue& catalogue : catalogues)
            for (const PoEntry& entry : catalogue.Entries()) {
                // A plural entry's every form.
                std::vector<std::string> forms = entry.Plurals;
                forms.push_back(entry.Text);
                for (const std::string& form : forms)
                    if (!form.empty() && std::regex_search(form, word_))
                        texts.push_back(form);
            }
        // The longer texts first, so a short one never takes a piece out of a longer one.
        std::sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
        for (const std::string& text : texts)
            patterns_.push_back(GermanPattern(text));
    }

    // What of TEXT is neither German nor a product name; empty when nothing is left.
    [[nodiscard]] std::string EnglishRest(std::string text) const
    {
        for (const std::regex& pattern : patterns_)
            text = std::regex_replace(text, pattern, " ");
        for (const std::string& name : kProductNames)
            for (std::size_t at; (at = text.find(name)) != std::string::npos;)
                text.replace(at, name.size(), " ");
        return std::regex_search(text, word_) ? text : std::string();
    }

private:
    // Two letters in a row make a word.
    const std::regex word_{R"([A-Za-z]{2})"};
    std::vector<std::regex> patterns_;
};

struct TShownText {
    std::string Where;
    std::string Text;
};

std::string Plain(const QString& text) { return QString(text).remove('&').toStdString(); }

void CollectTable(TCustomKorvexPravelTable& table, const std::string& where, std::vector<TShownText>& out)
{
    if (table.Header().Show()) {
        out.push_back({where + " title", table.Header().Text()});
        for (std::int32_t i = 0; i < table.Header().ActionCount(); ++i)
            if (QAction* action = table.Header().GetAction(i); action && action->isVisible())
                out.push_back({where + " title action", Plain(action->text())});
    }
    for (std::int32_t i = 0; i < table.Headers().Count(); ++i)
        out.push_back({where + " column", table.Headers().GetHeader(i).Caption});
    for (std::int32_t c = 0; c < table.TableData().Count(); ++c) {
        const TKorvexPravelTableDataCategory& category = table.TableData()[c];
        if (category.ShowCategoryCaption())
            out.push_back({where + " category", category.Caption()});
        for (std::int32_t r = 0; r < category.RowCount(); ++r)
            for (const TKorvexPravelTableDataCell& cell : category.Rows[r].Cells) {
                // Markup ("{checkbox:true}", "{options}") is not shown as text.
                if (cell.CellType == stdctText && !cell.Text().starts_with('{'))
                    out.push_back({where + " cell", cell.Text()});
                if (!cell.ProgressText.empty())
                    out.push_back({where + " progress", cell.ProgressText});
                if (cell.Action() != nullptr && cell.Action()->isVisible())
                    out.push_back({where + " cell action", Plain(cell.Action()->text())});
            }
    }
}

void CollectMenuBarItems(TKorvexPravelMenuBarItemList& items, const std::string& where, std::vector<TShownText>& out)
{
    for (int i = 0; i < items.Count(); ++i)
        out.push_back({where, Plain(items.Items(i)->Caption())});
}

// The texts the visible drawn controls and widgets below ROOT show.
std::vector<TShownText> ShownTexts(QWidget& root)
{
    std::vector<TShownText> out;
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    widgets.prepend(&root);
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(&root))
            continue;
        const std::string kind = w->metaObject()->className();
        if (auto* table = dynamic_cast<TCustomKorvexPravelTable*>(w)) {
            CollectTable(*table, kind, out);
        } else if (auto* wheel = dynamic_cast<TCustomKorvexPravelWheel*>(w)) {
            // One line shows the title alone; the two-line modes add the subtitle.
            if (wheel->TextMode() != txmNone)
                out.push_back({"wheel title", wheel->Title()});
            if (wheel->TextMode() == txmTwoLines || wheel->TextMode() == txmProgress || wheel->TextMode() == txmLevel)
                out.push_back({"wheel subtitle", wheel->SubTitle()});
        } else if (auto* bar = dynamic_cast<TKorvexPravelButtonBar*>(w)) {
            if (bar->Mode() == kButtonBarPageView) {
                out.push_back({"page caption", bar->PageViewCaption()});
                const auto& shown = bar->Runtime();
                if (shown.ShowClose)
                    out.push_back({"bar close", bar->TextClose()});
                if (shown.ShowApply)
                    out.push_back({"bar apply", bar->TextApply()});
                if (shown.ShowHome)
                    out.push_back({"bar home", bar->TextHome()});
            }
            for (int i = 0; i < bar->MenuItems().Count(); ++i) {
                const TKorvexButtonBarMainItem& item = *bar->MenuItems().Items(i);
                out.push_back({"bar item", item.Caption});
                for (int j = 0; j < item.Items.Count(); ++j)
                    out.push_back({"bar sub-item", item.Items.Items(j)->Caption});
            }
        } else if (auto* menuBar = dynamic_cast<TKorvexPravelMenuBar*>(w)) {
            CollectMenuBarItems(menuBar->MenuItems(), "menu bar", out);
        } else if (auto* links = dynamic_cast<TKorvexPravelLinkPanel*>(w)) {
            CollectMenuBarItems(links->MenuItems(), "link panel", out);
        } else if (auto* status = dynamic_cast<TKorvexPravelStatusButton*>(w)) {
            out.push_back({"status title", Plain(status->StatusTitle())});
            out.push_back({"status subtitle", Plain(status->SubTitle())});
        } else if (auto* news = dynamic_cast<TKorvexPravelNewsLabel*>(w)) {
            out.push_back({"news header", Plain(news->HeaderText())});
            out.push_back({"news body", Plain(news->BodyText())});
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            out.push_back({kind, Plain(label->text())});
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            out.push_back({kind, Plain(button->text())});
        }
    }
    return out;
}

class TGermanTestForm : public TFormKorvex3Shredder {
public:
    // No upgrade check leaves the machine.
    void StartUpgradeCheck() override {}
};

// Not a "ThreadedTest" suite: its only threads besides the engine's are those Qt's raster engine
// paints a full window with, which the thread sanitizer cannot see synchronise (Qt is not built
// with it) and reports as races inside Qt.
class PagesInGermanTest : public shredder_screens_test::ShredderEngineFixture {
protected:
    void SetUp() override
    {
        ShredderEngineFixture::SetUp();
        window_pages_test::StartWindowPages();
        const std::string locale = KORVEX_SOURCE_LOCALE_DIR;
        for (const char* name : {"Korvex3ControlsStrings", "Korvex3FramesStrings", "Korvex3Shredder"}) {
            std::string error;
            std::optional<PoCatalogue> catalogue = PoCatalogue::LoadFromFile(locale + name + ".de.po", &error);
            ASSERT_TRUE(catalogue) << name << ": " << error;
            Korvex3Translator().Add(*catalogue);
            catalogues.push_back(std::move(*catalogue));
        }
        previousLanguage = CurrentLanguage();
        previousSource = CurrentLanguageSource();
        SetCurrentLanguage("de", kLanguageSourceCommandLine);
    }
    void TearDown() override
    {
        form.reset();
        Korvex3Translator().Clear();
        SetCurrentLanguage(previousLanguage, previousSource);
        window_pages_test::StopWindowPages();
        ShredderEngineFixture::TearDown();
    }

    // The English texts the window shows now, each with where it is.
    std::vector<std::string> EnglishShown(const TGermanTexts& german, const std::string& page)
    {
        std::vector<TShownText> shown = ShownTexts(*form);
        for (QMenu* menu : form->findChildren<QMenu*>())
            for (QAction* action : menu->actions())
                if (action->isVisible() && !action->isSeparator())
                    shown.push_back({"menu entry", Plain(action->text())});
        std::vector<std::string> english;
        for (const TShownText& text : shown)
            if (const std::string rest = german.EnglishRest(text.Text); !rest.empty())
                english.push_back(page + ", " + text.Where + ": \"" + text.Text + "\" (left: \"" + rest + "\")");
        return english;
    }

    std::vector<PoCatalogue> catalogues;
    std::unique_ptr<TGermanTestForm> form;
    std::string previousLanguage;
    std::int32_t previousSource = kLanguageSourceDefault;
};

} // namespace

// The rule itself: German texts, their placeholders filled, and product names pass; an English
// caption, alone or beside German ones, does not.
TEST(GermanTextsTest, TellsEnglishFromGerman)
{
    std::string error;
    const std::optional<PoCatalogue> catalogue = PoCatalogue::LoadFromFile(
        std::string(KORVEX_SOURCE_LOCALE_DIR) + "Korvex3FramesStrings.de.po", &error);
    ASSERT_TRUE(catalogue) << error;
    const TGermanTexts german({*catalogue});
    const struct {
        std::string text;
        bool english;
    } cases[] = {
        {"Einstellungen", false},
        {"2 Datenlecks gefunden", false},
        {"Korvex Name warden – Vorschau", false},
        {"Quiet-lamp", false},
        {"12 345", false},
        {"State", true},
        {"Settings", true},
        {"Einstellungen Files", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!german.EnglishRest(c.text).empty(), c.english) << c.text;
}

TEST_F(PagesInGermanTest, EveryPageOfTheWindowShowsNoEnglishCaption)
{
    const TGermanTexts german(catalogues);
    form = std::make_unique<TGermanTestForm>();
    auto* templates = window_pages_test::MakeTemplatesPageWithOneTemplate(*form);
    ASSERT_NE(templates, nullptr);
    form->show();
    ASSERT_TRUE(RunEventLoopUntil([&] { return form->CurrentFrame() != nullptr; }));

    // The registered pages, the shredder's screens that its home page opens and the sibling pages.
    std::vector<const TKorvex3FrameClass*> pages = RegisteredFrameClasses();
    pages.push_back(&TFrameKorvex3ShredderTemplates::StaticFrameClass());
    pages.push_back(&TFrameKorvex3ShredderTemplateFiles::StaticFrameClass());
    pages.push_back(&TFrameKorvex3ShredderResults::StaticFrameClass());
    for (const auto& link : CrossAppLinks())
        pages.push_back(&link->FrameClass());
    bool listed = false;
    templates->TemplatesTable()->OnListingShown = [&] { listed = true; };
    std::vector<std::string> english = EnglishShown(german, "home");
    std::set<std::string> opened;
    for (const TKorvex3FrameClass* page : pages) {
        if (opened.contains(page->Name))
            continue;
        SCOPED_TRACE(page->Name);
        // Base classes cannot be opened.
        if (form->OpenFrameByClass(page, nullptr, true, nullptr) == nullptr)
            continue;
        opened.insert(page->Name);
        if (page == &TFrameKorvex3ShredderTemplates::StaticFrameClass()) {
            EXPECT_TRUE(RunEventLoopUntil([&] { return listed; })) << "the templates were never listed";
        }
        QApplication::processEvents();
        const std::vector<std::string> found = EnglishShown(german, page->Name);
        english.insert(english.end(), found.begin(), found.end());
        form->Home();
        QApplication::processEvents();
    }
    // The documents, about, news, logs, change log, settings, elevation, the shredder's four
    // screens and both sibling pages.
    EXPECT_GE(opened.size(), 19u) << opened.size() << " pages opened";
    std::sort(english.begin(), english.end());
    english.erase(std::unique(english.begin(), english.end()), english.end());
    std::string list;
    for (const std::string& line : english)
        list += "\n  " + line;
    EXPECT_TRUE(english.empty()) << english.size() << " English captions:" << list;
}

namespace {

// The words of TEXT (letters only, lower case) that are among the commonest of English prose and
// never German ones.
std::vector<std::string> EnglishWords(const QString& text)
{
    static const std::set<std::string> english{"the", "and", "you", "your", "is", "of", "to", "with", "that", "it"};
    std::vector<std::string> found;
    for (const QString& word : text.toLower().split(QRegularExpression(QStringLiteral("[^\\p{L}]+")), Qt::SkipEmptyParts))
        if (english.contains(word.toStdString()))
            found.push_back(word.toStdString());
    return found;
}

} // namespace

// Under a German window the manual, the privacy policy and the volunteer page are German, read from
// the help files the program ships; the volunteer page names the folders the catalogues really are
// in and the debug page by the name the menu gives it.
TEST_F(PagesInGermanTest, TheDocumentsAreGermanAndNameTheRealPlaces)
{
    // The resources folder as the program's folder: its help/ is the one the build copies beside
    // the program and the installation puts into the share folder.
    platform::SetProgramFileNameForTesting(std::string(KORVEX_SOURCE_RESOURCES_DIR) + "Korvex3Shredder");
    struct Page {
        const TKorvex3FrameClass* frameClass;
        std::string germanHeading;
    };
    const Page pages[] = {
        {&TFrameKorvex3Manual::StaticFrameClass(), "Korvex Ferrox – Hilfe"},
        {&TFrameKorvex3PrivacyPolicy::StaticFrameClass(), "Datenschutzerklärung"},
        {&TFrameKorvex3Contributions::StaticFrameClass(), "Freiwilligenprogramm"},
    };
    form = std::make_unique<TGermanTestForm>();
    form->show();
    ASSERT_TRUE(RunEventLoopUntil([&] { return form->CurrentFrame() != nullptr; }));
    QString volunteerText;
    for (const Page& page : pages) {
        SCOPED_TRACE(page.frameClass->Name);
        auto* frame = dynamic_cast<TCustomKorvex3DocumentFrame*>(form->OpenFrameByClass(page.frameClass, nullptr, true, nullptr));
        ASSERT_NE(frame, nullptr);
        QApplication::processEvents();
        const QString text = frame->Panel().toPlainText();
        EXPECT_TRUE(text.startsWith(QString::fromStdString(page.germanHeading))) << text.left(80).toStdString();
        EXPECT_EQ(EnglishWords(text), std::vector<std::string>{}) << "English words in the German page";
        if (page.frameClass == &TFrameKorvex3Contributions::StaticFrameClass())
            volunteerText = text;
        form->Home();
        QApplication::processEvents();
    }
    platform::SetProgramFileNameForTesting("");

    const std::string installedLocale = "/usr/share/" + std::string(KORVEX_TEST_INSTALL_NAME) + "/locale/";
    const std::string debugLog = Korvex3Translator().Translate("", "Debug Log");
    ASSERT_NE(debugLog, "Debug Log") << "the catalogues translate the menu entry";
    const QString volunteerEnglish = [] {
        QFile file(QStringLiteral(KORVEX_SOURCE_RESOURCES_DIR "documents/contributing.html"));
        return file.open(QIODevice::ReadOnly) ? QTextDocumentFragment::fromHtml(QString::fromUtf8(file.readAll())).toPlainText()
                                              : QString();
    }();
    struct Volunteer {
        const char* language;
        QString text;
        std::string besideProgram;
        std::string debugPage;
    };
    const Volunteer volunteers[] = {
        {"German", volunteerText, "im Ordner locale neben der Programmdatei", debugLog},
        {"English", volunteerEnglish, "in the folder locale beside the program file", "Debug Log"},
    };
    for (const Volunteer& v : volunteers) {
        SCOPED_TRACE(v.language);
        const QString text = QString(v.text).simplified();
        EXPECT_TRUE(text.contains(QString::fromStdString(installedLocale))) << "the installed catalogues' folder";
        EXPECT_TRUE(text.contains(QString::fromStdString(v.besideProgram))) << "the folder beside the program";
        EXPECT_TRUE(text.contains(QString::fromStdString(v.debugPage))) << "the debug page by its menu name";
        EXPECT_FALSE(text.contains(QStringLiteral("Logging page"))) << "a page the menu does not have";
    }
}


// What the window says by itself, in messages and titles made of data: German around the data.
TEST_F(PagesInGermanTest, MessagesAndCountsAroundDataAreGerman)
{
    const TGermanTexts german(catalogues);
    const std::string said[] = {
        SettingsNotSavedMessage(PortableModeRefusedText("/usr/lib/korvex3/")),
        // A title at the end is not taken for data by the rule: a product name stands in for it.
        TemplateFilesHeaderText("Korvex Ferrox", 1, true),
        TemplateFilesHeaderText("Korvex Ferrox", 8, true),
        TemplateFilesHeaderText("Korvex Ferrox", 2, false),
        ScheduledTaskUnchangedMessage(true),
        ScheduledTaskUnchangedMessage(false),
    };
    for (const std::string& text : said)
        EXPECT_EQ(german.EnglishRest(text), "") << text;
}

// A count takes the form its number asks for, in German as in English.
TEST_F(PagesInGermanTest, TheResultsCountTakesTheFormOfItsNumber)
{
    const struct {
        std::size_t count;
        const char* german;
    } cases[] = {{0, "Dateien verarbeitet"}, {1, "Datei verarbeitet"}, {2, "Dateien verarbeitet"}};
    for (const auto& c : cases)
        EXPECT_EQ(ResultsHeaderText(c.count), c.german) << c.count;
}
