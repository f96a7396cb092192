#include "shell/shredder/TemplateFilesPage.h"

#include "foundation/language/PoCatalogue.h"
#include "shell/shredder/ResultsPage.h"
#include "shell/shredder/ShownItemName.h"

namespace {

std::string Translated(const char* AOriginal)
{
    return Korvex3Translator().Translate("shredder.ui.frame.templates.files", AOriginal);
}

} // namespace

std::vector<std::string>& TemplateFilesList()
{
    static std::vector<std::string> list;
    return list;
}

std::string& TemplateFilesTitle()
{
    static std::string title;
    return title;
}

std::string& TemplateFilesCount()
{
    static std::string count;
    return count;
}

std::string TemplateFilesHeaderText(const std::string& ATitle)
{
    std::string text = Translated("files found in %0:s");
    if (const auto at = text.find("%0:s"); at != std::string::npos)
        text.replace(at, 4, ATitle);
    return text;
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

void TFerroxTemplateFilesTable::FillTemplateFiles(const std::string& ATitle, const std::vector<std::string>& AItems,
                                                  const std::string& ACount)
{
    const TTableUpdateBracket bracket(*this);
    Header().SetText(TemplateFilesHeaderText(ATitle));
    // The number the templates page showed for the template (the rows of its tables, say).
    Header().SetNumber(ACount.empty() || AItems.empty() ? std::to_string(AItems.size()) : ACount);
    TableData().Clear();
    TKorvexPravelTableDataCategory& category = TableData().AddCategory("", "files");
    category.SetShowCategoryCaption(false);
    category.SetShowHeaders(false);
    category.SetCollapsible(false);
    category.ShowCount = false;
    category.SetOpened(true);
    category.Rows.Reserve(static_cast<std::int32_t>(AItems.size()));
    // Found names are bytes from the disk: shown escaped, one line each.
    for (const std::string& item : AItems)
        category.AddPlainRow({ShownItemName(item)});
}

std::string TFrameKorvex3ShredderTemplateFiles::Caption() { return Translated("Korvex Ferrox - Template Files"); }

void TFrameKorvex3ShredderTemplateFiles::Activate()
{
    inherited::Activate();
    if (TFerroxTemplateFilesTable* table = FilesTable())
        table->FillTemplateFiles(TemplateFilesTitle(), TemplateFilesList(), TemplateFilesCount());
}

void ShredderUIFrameTemplatesFilesStartup()
{
    TemplateFilesList().clear();
    TemplateFilesTitle().clear();
    TemplateFilesCount().clear();
}

void ShredderUIFrameTemplatesFilesTeardown()
{
    TemplateFilesList().clear();
    TemplateFilesTitle().clear();
    TemplateFilesCount().clear();
}
