#pragma once

// Actions that need administrator rights ask the elevation guard first. Without the rights the
// guard opens the page "Elevation required", whose wheel starts the program again as
// administrator and closes this window.

#include "shell/pages/FrameFramework.h"

#include <functional>

// What the guard asks and does; each empty member takes the program's own answer.
struct TElevationGuardHooks {
    std::function<bool()> AdminCheckAvailable;
    std::function<bool()> IsAdministrator;
    // Opens the elevation page; the frames form installs it (without one nothing opens).
    std::function<void()> OpenElevationPage;
};
void SetElevationGuardHooks(TElevationGuardHooks hooks);
TElevationGuardHooks ElevationGuardHooks();

// True when the rights can be checked and are missing; the elevation page is then opened.
// False otherwise, and nothing opens: the caller goes ahead.
bool ElevationRequired();

// Starts the program's own file again as administrator, without parameters, after stopping the
// single-instance channel; then closes the main form. False (and the window stays) when the
// elevation command could not be started at all.
bool ElevateApplication();

// The page "Elevation required": an explainer below the wheel; a click on the wheel ("Elevate")
// runs the elevate handler.
class TFrameKorvex3Elevation : public TKorvex3Frame {
    KORVEX3_FRAME(TFrameKorvex3Elevation, TKorvex3Frame)
public:
    using TKorvex3Frame::TKorvex3Frame;

    static std::string ElevationCaption();
    static constexpr std::string (*ClassFrameCaption)() = &ElevationCaption;
    static bool ClassShowsWheel() { return true; }
    static bool ClassShowsStatusButtons() { return false; }
    // Where the explainer starts, below the wheel, in pixels at 96 dpi.
    static constexpr int kLabelTopSpacing = 342;

    QAction* ElevateAction() const { return elevateAction_; }
    TKorvexPravelNewsLabel* InformationLabel() const { return label_; }

    // The explainer is (re)set at every show.
    void Activate() override;

protected:
    void CreateActions() override;
    void InitializeWheel(TKorvexPravelWheel& wheel) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceLabel();

    QAction* elevateAction_ = nullptr;
    TKorvexPravelNewsLabel* label_ = nullptr;
};

void Korvex3UIFrameElevationStartup();
void Korvex3UIFrameElevationTeardown();
