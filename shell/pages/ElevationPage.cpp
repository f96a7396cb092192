/*
 * Keeps the elevation guard's hooks in a mutex-guarded global, and ElevationRequired answers
 * through those hooks or, for each empty member, through the program's own administrator checks.
 * When the rights are missing, the guard also asks the hook to open the elevation page. That page
 * binds its "Elevate" action to the wheel; Construct calls CreateActions before InitializeWheel,
 * so the action already exists when the wheel takes it. At each show the page also sets an
 * explainer label below the wheel, and every resize places the label again.
 */
#include "shell/pages/ElevationPage.h"

#include "controls/newslabel/NewsLabel.h"
#include "controls/wheel/Wheel.h"
#include "controls/wheel/WheelDesign.h"
#include "controls/style/StyleRecord.h"
#include "controls/ScreenDpi.h"
#include "foundation/program/AppRestart.h"
#include "foundation/language/PoCatalogue.h"
#include "foundation/program/AdministratorRights.h"

#include <QAction>
#include <QResizeEvent>

#include <algorithm>

#include <mutex>

namespace {

std::string translated(const char* AOriginal)
{
    return Korvex3Translator().Translate("korvex3.ui.frame.elevation", AOriginal);
}

// Guards installedHooks. ElevationGuardHooks returns a copy, so the hooks are called after the
// lock is released, and a hook may itself call SetElevationGuardHooks.
std::mutex hooksLock;
TElevationGuardHooks installedHooks;

} // namespace

void SetElevationGuardHooks(TElevationGuardHooks hooks)
{
    std::lock_guard lock(hooksLock);
    installedHooks = std::move(hooks);
}

TElevationGuardHooks ElevationGuardHooks()
{
    std::lock_guard lock(hooksLock);
    return installedHooks;
}

bool ElevationRequired()
{
    const TElevationGuardHooks hooks = ElevationGuardHooks();
    const bool available = hooks.AdminCheckAvailable ? hooks.AdminCheckAvailable() : IsAdminCheckAvailable();
    // When administrator rights cannot be checked, the guard never blocks the caller.
    if (!available)
        return false;
    const bool administrator = hooks.IsAdministrator ? hooks.IsAdministrator() : IsUserAdministrator();
    if (administrator)
        return false;
    // True is returned even when no page-opening hook is installed; the caller stops either way.
    if (hooks.OpenElevationPage)
        hooks.OpenElevationPage();
    return true;
}

bool ElevateApplication()
{
    // The restart stops the single-instance server first, so the new instance does not hand its
    // command line back to this one, and starts it again when nothing could be launched; the
    // window closes only once the elevated program has been started.
    return KorvexCloseApp({}, "elevation requested", true, true);
}

// ---- the page ---------------------------------------------------------------------------------

std::string TFrameKorvex3Elevation::ElevationCaption() { return translated("Elevation required"); }

void TFrameKorvex3Elevation::CreateActions()
{
    TKorvex3Frame::CreateActions();
    elevateAction_ = new QAction(QString::fromStdString(translated("Elevate")), this);
    // The result is dropped; when nothing could be launched, the window simply stays open.
    QObject::connect(elevateAction_, &QAction::triggered, this, [] { (void)ElevateApplication(); });
}

void TFrameKorvex3Elevation::InitializeWheel(TKorvexPravelWheel& wheel)
{
    TKorvex3Frame::InitializeWheel(wheel);
    wheel.SetTickMode(tmStatus);
    wheel.SetTextMode(txmOneLine);
    wheel.SetTitle(translated("Elevate"));
    wheel.SetAction(elevateAction_);
}

void TFrameKorvex3Elevation::Activate()
{
    TKorvex3Frame::Activate();
    // The label is created on the first show only; later shows reuse it and only set its body text
    // again.
    if (!label_) {
        label_ = new TKorvexPravelNewsLabel(this);
        label_->SetDesignSettings(DefaultStyle().NewsLabel);
        label_->SetHeaderText(QString::fromStdString(translated("Why do I see this?")));
        PlaceLabel();
        label_->show();
    }
    label_->SetBodyText(QString::fromStdString(
        translated("The action you tried requires administrator privileges. Click the wheel to elevate to get them.")));
}

void TFrameKorvex3Elevation::resizeEvent(QResizeEvent* event)
{
    TKorvex3Frame::resizeEvent(event);
    PlaceLabel();
}

void TFrameKorvex3Elevation::PlaceLabel()
{
    if (!label_)
        return;
    // Below the wheel; the spacing grows with the screen's resolution as the wheel does.
    const int top = Wheel() ? kLabelTopSpacing * ScreenDpiY() / 96 : 0;
    // The clamp keeps the height at zero when the frame is shorter than the label's top.
    label_->SetBounds(0, top, width(), std::max(0, height() - top));
}

// The index that registration returns is not kept.
void Korvex3UIFrameElevationStartup() { RegisterFrameClass(TFrameKorvex3Elevation::StaticFrameClass()); }

void Korvex3UIFrameElevationTeardown() {}
