#pragma once

// The news label: a small clickable two-line text block, a header line above a body line. Its
// painter lives in NewsLabelPainter.

#include <QString>

#include <functional>

#include "controls/ControlBase.h"
#include "controls/newslabel/NewsLabelPainter.h"
#include "controls/style/StyleRecord.h"

class TKorvexPravelNewsLabel : public TCustomKorvexBGRAControl {
    Q_OBJECT

public:
    // Takes the default style's news-label look.
    explicit TKorvexPravelNewsLabel(QWidget* parent = nullptr);

    void SetDesignSettings(const TKorvexNewsLabelDesignSettings& design);
    [[nodiscard]] const TKorvexNewsLabelDesignSettings& DesignSettings() const { return Design_; }

    // Setting a text always repaints it, even when it is the same text.
    [[nodiscard]] const QString& HeaderText() const { return Runtime_.HeaderText; }
    void SetHeaderText(const QString& text);
    [[nodiscard]] const QString& BodyText() const { return Runtime_.BodyText; }
    void SetBodyText(const QString& text);

    // A press and release of any mouse button over the label.
    std::function<void()> OnClick;

    void UpdateCreatorSettings() override;
    [[nodiscard]] TKorvex3NewsLabelBitmapCreator& Painter() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TKorvexNewsLabelDesignSettings Design_;
    TKorvexNewsLabelRuntimeSettings Runtime_;
};
