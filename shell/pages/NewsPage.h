#pragma once

// The news page: the first entry of the news store as an HTML document.

#include <string>
#include <string_view>

// "<html><h1>TITLE</h1><h2>News from DATE</h2><p>TEXT</p></html>" with every "<img src=" made
// full-width and every literal backslash-r-backslash-n of the service's text made a paragraph
// break. The title and the text are the service's HTML; the page never loads remote pictures.
[[nodiscard]] std::string BuildNewsHtml(std::string_view title, std::string_view text, std::string_view dateText);

#include "shell/pages/DocumentPage.h"

// The news page: the first stored news entry, loaded at every show; empty while the store is empty.
class TFrameKorvex3News : public TCustomKorvex3DocumentFrame {
    KORVEX3_FRAME(TFrameKorvex3News, TCustomKorvex3DocumentFrame)
public:
    using TCustomKorvex3DocumentFrame::TCustomKorvex3DocumentFrame;
    static std::string Caption();
    static constexpr std::string (*ClassFrameCaption)() = &Caption;
    void Activate() override;
};
