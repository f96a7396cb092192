#pragma once

// The template files page: the work items one template found, opened from the templates page by a
// click on a template's name or count.

#include "shell/pages/FrameFramework.h"

#include <string>
#include <vector>

// The work items of the template whose files are shown, its title and the count the templates
// page shows for it (UI thread only).
std::vector<std::string>& TemplateFilesList();
std::string& TemplateFilesTitle();
std::string& TemplateFilesCount();

// "files found in TITLE".
[[nodiscard]] std::string TemplateFilesHeaderText(const std::string& ATitle);

class TFerroxTemplateFilesTable : public TKorvex3FrameTable {
public:
    explicit TFerroxTemplateFilesTable(QWidget* owner = nullptr);

    // Title "files found in ATITLE", ACOUNT as its number (the item count when ACOUNT or AITEMS
    // is empty), one row per item in order, each showing the file or database it names.
    void FillTemplateFiles(const std::string& ATitle, const std::vector<std::string>& AItems,
                           const std::string& ACount = {});

protected:
    void InitializeContent() override;
};

class TFrameKorvex3ShredderTemplateFiles : public TCustomKorvex3FullTableFrame<TFerroxTemplateFilesTable> {
    KORVEX3_FRAME(TFrameKorvex3ShredderTemplateFiles, TCustomKorvex3FullTableFrame<TFerroxTemplateFilesTable>)

public:
    using inherited::inherited;

    static std::string Caption();
    static constexpr std::string (*ClassFrameCaption)() = &TFrameKorvex3ShredderTemplateFiles::Caption;

    // Shows the last template whose files were asked for.
    void Activate() override;

    TFerroxTemplateFilesTable* FilesTable() const { return static_cast<TFerroxTemplateFilesTable*>(FullTable()); }
};

// Start-up: the list is empty. Tear-down: the list and title are emptied.
void ShredderUIFrameTemplatesFilesStartup();
void ShredderUIFrameTemplatesFilesTeardown();
