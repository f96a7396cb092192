#pragma once

// The "About..." page: the program icon and its version texts, drawn by the about drawer on a
// paint box that fills the page, in the colours and fonts of the style last applied.

#include <memory>
#include <string>

#include "controls/style/StyleRecord.h"
#include "shell/pages/AboutDrawer.h"
#include "shell/pages/FrameFramework.h"

class TFrameKorvex3About : public TKorvex3Frame {
    KORVEX3_FRAME(TFrameKorvex3About, TKorvex3Frame)
public:
    explicit TFrameKorvex3About(QWidget* owner = nullptr);
    ~TFrameKorvex3About() override;

    static std::string Caption();
    static constexpr std::string (*ClassFrameCaption)() = &Caption;

    // Keeps a copy of STYLE and repaints. The drawer's rendered picture is dropped, so a switch
    // between light and dark shows the new colours at once, not only after the next resize.
    void ApplyStyle(const TKorvex3Style& style) override;

    // The paint box's paint: hands the style to the drawer and draws.
    void pboxAboutPaint(QPainter& painter);

    [[nodiscard]] QWidget& PaintBox() const { return *pboxAbout_; }
    [[nodiscard]] TAboutDrawer& Drawer() const { return *drawer_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<TAboutDrawer> drawer_;
    TKorvex3Style style_;
    QWidget* pboxAbout_;
};

// Start-up: the page's class is registered with the frame framework.
void Korvex3UIFrameAboutStartup();
