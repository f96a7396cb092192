#include "shell/pages/AboutPage.h"

#include <gtest/gtest.h>

namespace {

QColor Corner(TFrameKorvex3About& about)
{
    const QImage picture = about.PaintBox().grab().toImage();
    return picture.pixelColor(2, 2);
}

TEST(AboutFrameTest, ThePictureFollowsTheStyleSwitchWithoutAResize)
{
    QWidget host;
    host.resize(880, 400);
    auto* about = CreateFrame<TFrameKorvex3About>(&host);
    about->AttachToHost(&host);
    about->show();
    host.show();
    about->resize(880, 400);
    EXPECT_EQ(about->PaintBox().size(), QSize(880, 400));
    EXPECT_EQ(Corner(*about), ToQColor(DefaultStyle().Window.BackgroundColor));

    about->ApplyStyle(DarkStyle());
    EXPECT_EQ(Corner(*about), ToQColor(DarkStyle().Window.BackgroundColor));
    about->ApplyStyle(DefaultStyle());
    EXPECT_EQ(Corner(*about), ToQColor(DefaultStyle().Window.BackgroundColor));
    EXPECT_EQ(about->GetFrameCaption(), "About...");
}

} // namespace
