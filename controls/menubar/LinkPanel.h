#pragma once

// The link panel: a narrow vertical list of text links, each an action executed on click and
// recoloured while the mouse is over it. The links live in a menu-bar item list.

#include <QList>

#include <memory>

#include "controls/ControlBase.h"
#include "controls/menubar/LinkPanelPainter.h"
#include "controls/menubar/MenuBarItems.h"
#include "controls/style/StyleRecord.h"

class QAction;

class TKorvexPravelLinkPanel : public TCustomKorvexBGRAControl {
    Q_OBJECT

public:
    // Takes the default style's link-panel look.
    explicit TKorvexPravelLinkPanel(QWidget* parent = nullptr);
    // A panel on OWNER with DESIGN and one link per action (an action already present is not
    // added again).
    static TKorvexPravelLinkPanel* CreateWithDesign(QWidget* owner, const TKorvex3LinkPanelDesignSettings& design,
                                                    const QList<QAction*>& actions);

    void SetDesignSettings(const TKorvex3LinkPanelDesignSettings& design);
    [[nodiscard]] const TKorvex3LinkPanelDesignSettings& DesignSettings() const { return Design_; }
    void AddLink(QAction* action);
    [[nodiscard]] TKorvexPravelMenuBarItemList& MenuItems() { return *MenuItems_; }
    void SetMenuItems(const TKorvexPravelMenuBarItemList& items);

    [[nodiscard]] int HoverIndex() const { return Runtime_.HoverIndex; }
    [[nodiscard]] int FocusIndex() const { return Runtime_.FocusIndex; }

    void UpdateCreatorSettings() override;
    [[nodiscard]] TKorvex3LinkPanelBitmapCreator& Painter() const;
    // Enter or Space: the focused link's action.
    void DoActivate() override;
    // The focus arrives: the link it was on, or the first shown one.
    void HighlightEnter() override;

protected:
    // Up and Down (Left and Right too) move the focus from link to link.
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Every link counted, shown or not, plus half a link and the link width below.
    void UpdateHeight();
    // At the design's margins, one link wide.
    void PlaceInParent();
    // The shown link STEP links on from FROM (wrapping); -1 when no link is shown.
    [[nodiscard]] int ShownLinkFrom(int from, int step) const;

    std::unique_ptr<TKorvexPravelMenuBarItemList> MenuItems_;
    TKorvex3LinkPanelRuntimeSettings Runtime_;
    TKorvex3LinkPanelDesignSettings Design_;
    int LastHoverIndex_ = -1;
};
