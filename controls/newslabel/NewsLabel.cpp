/*
 * Ties the news label widget to its painter: the widget keeps the design and both texts, hands
 * them to the painter, and calls OnClick on a mouse release inside the label.
 */
#include "controls/newslabel/NewsLabel.h"

#include <QMouseEvent>

TKorvexPravelNewsLabel::TKorvexPravelNewsLabel(QWidget* parent)
    : TCustomKorvexBGRAControl(parent, std::make_unique<TKorvex3NewsLabelBitmapCreator>())
{
    SetDesignSettings(DefaultStyle().NewsLabel);
}

TKorvex3NewsLabelBitmapCreator& TKorvexPravelNewsLabel::Painter() const
{
    // The static_cast holds because the constructor always installs a
    // TKorvex3NewsLabelBitmapCreator.
    return static_cast<TKorvex3NewsLabelBitmapCreator&>(BitmapCreator());
}

void TKorvexPravelNewsLabel::SetDesignSettings(const TKorvexNewsLabelDesignSettings& design)
{
    Design_ = design;
    Painter().SetDesignSettings(Design_);
    update();
}

void TKorvexPravelNewsLabel::SetHeaderText(const QString& text)
{
    Runtime_.HeaderText = text;
    Changed();
}

void TKorvexPravelNewsLabel::SetBodyText(const QString& text)
{
    Runtime_.BodyText = text;
    Changed();
}

void TKorvexPravelNewsLabel::UpdateCreatorSettings()
{
    // The design call also reruns the painter's Layout at the current bitmap size.
    Painter().SetRuntimeSettings(Runtime_);
    Painter().SetDesignSettings(Design_);
}

void TKorvexPravelNewsLabel::mouseReleaseEvent(QMouseEvent* event)
{
    TCustomKorvexBGRAControl::mouseReleaseEvent(event);
    // The base handler runs first. The click fires only if the label is not being destroyed, the
    // release point lies inside its rectangle and a handler is set.
    if (!BeingDestroyed_ && rect().contains(event->position().toPoint()) && OnClick)
        OnClick();
}
