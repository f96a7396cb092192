#pragma once

// The template files page: the work items one template found, opened from the templates page by a
// click on a template's name or count.

#include "shell/pages/FrameFramework.h"

#include <cstddef>
#include <string>
#include <vector>

// The work items of the template whose files are shown and its title (UI thread only).
std::vector<std::string>& TemplateFilesList();
std::string& TemplateFilesTitle();

// The header's text beside the number of rows: "file found in TITLE" or "files found in TITLE" for
// COUNT rows that are all files; "entry"/"entries" where some name a database's table or another
// kind of item, since such a row is no file of its own.
[[nodiscard]] std::string TemplateFilesHeaderText(const std::string& ATitle, std::size_t ACount, bool AAllFiles);

class TFerroxTemplateFilesTable : public TKorvex3FrameTable {
public:
    explicit TFerroxTemplateFilesTable(QWidget* owner = nullptr);

    // One row per item in order, each showing the file or database it names, and the header
    // counting those rows: "<n> files found in ATITLE".
    void FillTemplateFiles(const std::string& ATitle, const std::vector<std::string>& AItems);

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
