/*
 * Shows the about page through a child widget that covers the frame and forwards its paint events
 * to the frame. Before each draw the frame copies the colours, font names and scaled font sizes of
 * the style it last received into the drawer it owns. Applying a style stores a copy, drops the
 * drawer's cached picture and asks for a repaint. Resizing fits the child to the frame again. The
 * start-up function registers the page's class with the frame framework.
 */
#include "shell/pages/AboutPage.h"

#include <QPaintEvent>
#include <QPainter>

#include "foundation/language/PoCatalogue.h"

namespace {

// A plain widget whose paint is the page's.
class TAboutPaintBox : public QWidget {
public:
    // The widget is created with the frame as its Qt parent, so the frame deletes it; frame_ is a
    // plain back pointer and not an owner.
    TAboutPaintBox(TFrameKorvex3About* frame) : QWidget(frame), frame_(frame) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        frame_->pboxAboutPaint(painter);
    }

private:
    TFrameKorvex3About* frame_;
};

} // namespace

TFrameKorvex3About::TFrameKorvex3About(QWidget* owner)
    : TKorvex3Frame(owner), drawer_(std::make_unique<TAboutDrawer>()), style_(DefaultStyle()),
      pboxAbout_(new TAboutPaintBox(this))
{
    pboxAbout_->setObjectName(QStringLiteral("pboxAbout"));
    // Only the frame's size at construction is known here, so resizeEvent must fit the paint box
    // again each time the frame changes size.
    pboxAbout_->setGeometry(rect());
}

TFrameKorvex3About::~TFrameKorvex3About() = default;

std::string TFrameKorvex3About::Caption() { return Korvex3Translator().Translate("korvex3.ui.frame.about", "About..."); }

void TFrameKorvex3About::ApplyStyle(const TKorvex3Style& style)
{
    TKorvex3Frame::ApplyStyle(style);
    style_ = style;
    drawer_->DropCache();
    pboxAbout_->update();
}

void TFrameKorvex3About::pboxAboutPaint(QPainter& painter)
{
    drawer_->BackgroundColor = style_.Window.BackgroundColor;
    drawer_->FontColor = style_.About.FontColor;
    drawer_->FontName = style_.About.FontName;
    drawer_->FontNameSmall = style_.About.FontNameSmall;
    drawer_->FontSizeProduct = style_.About.ScaledFontSizeProduct();
    drawer_->FontSizeComments = style_.About.ScaledFontSizeComments();
    drawer_->FontSizeCopyright = style_.About.ScaledFontSizeCopyright();
    // Draw renders the picture again when this size differs from the size of the cached one.
    drawer_->Draw(painter, pboxAbout_->size());
}

void TFrameKorvex3About::resizeEvent(QResizeEvent* event)
{
    TKorvex3Frame::resizeEvent(event);
    pboxAbout_->setGeometry(rect());
}

void Korvex3UIFrameAboutStartup() { RegisterFrameClass(TFrameKorvex3About::StaticFrameClass()); }
