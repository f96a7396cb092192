#pragma once

// The program's main window and the start-up step of its module.

#include "shell/window/FramesForm.h"

#include <string>
#include <vector>

// The shredder's main window: a frames window answering the product questions for this product,
// passing files dropped on the window to the home frame.
class TFormKorvex3Shredder : public TKorvex3FramesForm {
public:
    // The single-instance channel's id; the same as GetAppId, known before the window exists.
    static constexpr const char* kAppId = "Pellmarsh.Korvex3.Shredder";

    explicit TFormKorvex3Shredder(QWidget* parent = nullptr);

    [[nodiscard]] std::string GetAppId() const override;
    [[nodiscard]] const TKorvex3FrameClass& GetHomeFrameClass() const override;
    // The product's board on the maker's support forum ("/forums/korvex-ferrox/" on the web host).
    [[nodiscard]] bool GetSupportForumURL(std::string& url) const override;
    // The Ferrox\Updates AutoCheck setting, read fresh at each call.
    [[nodiscard]] bool GetAutoCheckForUpdates() const override;
    [[nodiscard]] std::string GetProductDisplayName() const override;
    // The sibling products' link pages: Quiet-lamp, then Name warden.
    void RegisterCrossAppLinks() override;

    // Files named on the command line (this start's or a later one's): to the home frame like a
    // drop, at once when the window has been shown, else when it first shows.
    void QueueFiles(std::vector<std::string> fileNames);

protected:
    void FirstShow() override;
    // To the home frame's file operation once the window has been shown; before that, nowhere.
    void FormDropFiles(std::vector<std::string> fileNames) override;
    // The base's buttons, then what the last run left to tell: files a stop left partly
    // overwritten (told once), from the stored figures and from the notes an end left in the
    // runtime folder. Settings that cannot be read are told once the window is on screen.
    void CreateStatusButtons() override;

private:
    std::vector<std::string> filesBeforeFirstShow_;
};

// Start-up step: the run-time vendor and application names answer from the branding record (read
// when asked, so they follow the names set later); with the save-style switch the three styles are
// written to the style file beside the program; then the style file is read. A missing or broken
// style file leaves the built-in styles.
void BrandingNamesAndStyleFileStartup();
// Removes the name answers and returns the branding record to its first values.
void BrandingNamesAndStyleFileTeardown();
