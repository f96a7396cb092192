#pragma once

// The "Connections" page: the transport's log of web requests and certificate details, copied when
// the page is shown.

#include "shell/pages/DocumentPage.h"

class TFrameKorvex3ConnectionLog : public TCustomKorvex3DocumentFrame {
    KORVEX3_FRAME(TFrameKorvex3ConnectionLog, TCustomKorvex3DocumentFrame)
public:
    using TCustomKorvex3DocumentFrame::TCustomKorvex3DocumentFrame;
    static std::string Caption();
    static constexpr std::string (*ClassFrameCaption)() = &Caption;
    void Activate() override;
};
