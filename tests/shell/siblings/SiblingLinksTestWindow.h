#pragma once

// A main window that lists both siblings, as the program's does, on an empty home page. Shared by
// the link tests and the picture program.

#include <string>

#include "controls/style/StyleRecord.h"
#include "shell/siblings/SiblingLinks.h"
#include "shell/siblings/NamewardenPage.h"
#include "shell/siblings/QuietlampPage.h"
#include "shell/window/FramesForm.h"

class TLinkTestHome : public TKorvex3Frame {
    KORVEX3_FRAME(TLinkTestHome, TKorvex3Frame)
public:
    using TKorvex3Frame::TKorvex3Frame;
};

class TLinkTestForm : public TKorvex3FramesForm {
public:
    using TKorvex3FramesForm::TKorvex3FramesForm;
    std::string GetAppId() const override { return "Test.Korvex3.Links"; }
    const TKorvex3FrameClass& GetHomeFrameClass() const override { return TLinkTestHome::StaticFrameClass(); }
    void RegisterCrossAppLinks() override
    {
        RegisterCrossAppLink<TFrameCrossAppLinkQuietlamp>();
        RegisterCrossAppLink<TFrameCrossAppLinkNamewarden>();
    }
    void CreateCrossAppLinkFrames() override
    {
        TKorvex3FramesForm::CreateCrossAppLinkFrames();
        if (!RunChecks)
            StopCrossAppLinkChecks();
    }
    const TKorvex3Style& ChooseStyle() const override { return Style != nullptr ? *Style : TKorvex3FramesForm::ChooseStyle(); }

    // False: the pages' checks are stopped as soon as they are made (pictures show results by hand).
    bool RunChecks = true;
    const TKorvex3Style* Style = nullptr;
};
