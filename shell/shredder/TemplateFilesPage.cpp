/*
 * Shows the work items of one template. A process-wide list and title are written by the templates
 * page before it opens this frame. Each time the frame activates it fills its table from them,
 * building one row per item plus a header with text and a count. Start-up and tear-down empty both
 * values.
 */
#include "shell/shredder/TemplateFilesPage.h"

#include <algorithm>

#include "engine/shredder/ShredderController.h"
#include "foundation/language/Placeholder.h"
#include "foundation/language/PoCatalogue.h"
#include "shell/shredder/ResultsPage.h"
#include "shell/shredder/ShownItemName.h"

namespace {

constexpr const char* kContext = "shredder.ui.frame.templates.files";

std::string Translated(const char* AOriginal) { return Korvex3Translator().Translate(kContext, AOriginal); }

} // namespace

std::vector<std::string>& TemplateFilesList()
{
    // A function-local static: one list for the whole program, built on first use.
    static std::vector<std::string> list;
    return list;
}

std::string& TemplateFilesTitle()
{
    static std::string title;
    return title;
}

std::string TemplateFilesHeaderText(const std::string& ATitle, std::size_t ACount, bool AAllFiles)
{
    // TranslatePlural picks the form for ACount, and the title then fills the %0:s place. For
    // example, 3 items that are all files with the title Cache read "files found in Cache".
    const char* singular = AAllFiles ? "file found in %0:s" : "entry found in %0:s";
    const char* plural = AAllFiles ? "files found in %0:s" : "entries found in %0:s";
    return FillPlaceholder(plural, Korvex3Translator().TranslatePlural(kContext, singular, plural, ACount), ATitle,
                           "%0:s");
}

TFerroxTemplateFilesTable::TFerroxTemplateFilesTable(QWidget* owner) : TKorvex3FrameTable(owner)
{
    Header().SetShow(true);
    Headers().AddHeader(Translated("Filename"), -1, taLeftJustify);
}

void TFerroxTemplateFilesTable::InitializeContent()
{
    TKorvex3FrameTable::InitializeContent();
    Header().ClearActions();
    (void)Header().AddAction(CloseAction()); // the built-in styles refuse it
}

void TFerroxTemplateFilesTable::FillTemplateFiles(const std::string& ATitle, const std::vector<std::string>& AItems)
{
    const TTableUpdateBracket bracket(*this);
    // The rows below are what is counted: a template that counts rows of tables shows its
    // databases here, so its own count would stand above a different list.
    const bool allFiles = std::all_of(AItems.begin(), AItems.end(),
                                      [](const std::string& item) { return ParseShredderWorkItem(item).Scheme == "file"; });
    Header().SetText(TemplateFilesHeaderText(ATitle, AItems.size(), allFiles));
    Header().SetNumber(std::to_string(AItems.size()));
    TableData().Clear();
    // A single hidden, always-open category, so the page reads as a plain list.
    TKorvexPravelTableDataCategory& category = TableData().AddCategory("", "files");
    category.SetShowCategoryCaption(false);
    category.SetShowHeaders(false);
    category.SetCollapsible(false);
    category.ShowCount = false;
    category.SetOpened(true);
    // The row count is narrowed to int32 to fit Reserve.
    category.Rows.Reserve(static_cast<std::int32_t>(AItems.size()));
    // Found names are bytes from the disk: shown escaped, one line each.
    for (const std::string& item : AItems)
        category.AddPlainRow({ShownItemName(item)});
}

std::string TFrameKorvex3ShredderTemplateFiles::Caption() { return Translated("Korvex Ferrox - Template Files"); }

void TFrameKorvex3ShredderTemplateFiles::Activate()
{
    inherited::Activate();
    // Filled again on every activation, so the template clicked last is shown.
    if (TFerroxTemplateFilesTable* table = FilesTable())
        table->FillTemplateFiles(TemplateFilesTitle(), TemplateFilesList());
}

void ShredderUIFrameTemplatesFilesStartup()
{
    // Both values start empty, so an early open shows no rows.
    TemplateFilesList().clear();
    TemplateFilesTitle().clear();
}

void ShredderUIFrameTemplatesFilesTeardown()
{
    TemplateFilesList().clear();
    TemplateFilesTitle().clear();
}
