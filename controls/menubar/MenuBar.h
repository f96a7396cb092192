#pragma once

// The menu bar across the top of the main window. It stands in for the window's title bar: the
// logo at the left opens the system menu, the entries sit at the right (a caption or an icon,
// optionally with a drop-down menu), the minimise and close buttons at the far right, and dragging
// an empty part of the bar moves the window.

#include <QList>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

#include "controls/ControlBase.h"
#include "controls/menubar/MenuBarItems.h"
#include "controls/menubar/MenuBarPainter.h"
#include "controls/style/StyleRecord.h"

class QAction;

class TKorvexPravelMenuBar : public TCustomKorvexBGRAControl {
    Q_OBJECT

public:
    // Takes the default style's menu-bar look.
    explicit TKorvexPravelMenuBar(QWidget* parent = nullptr);
    // A bar on OWNER with DESIGN and one entry per action, in order.
    static TKorvexPravelMenuBar* CreateWithDesign(QWidget* owner, const TKorvexMenuBarDesignSettings& design,
                                                  const QList<QAction*>& actions);

    void SetDesignSettings(const TKorvexMenuBarDesignSettings& design);
    [[nodiscard]] const TKorvexMenuBarDesignSettings& DesignSettings() const { return Design_; }
    [[nodiscard]] TKorvexPravelMenuBarItemList& MenuItems() { return *MenuItems_; }
    void SetMenuItems(const TKorvexPravelMenuBarItemList& items) { MenuItems_->Assign(items); }

    [[nodiscard]] const QString& AppTitle() const { return Runtime_.AppTitle; }
    void SetAppTitle(const QString& title);
    // Shows the minimise and close buttons even on a window with a frame of its own.
    [[nodiscard]] bool ForceBorderIcons() const { return Design_.ShowSystemButtons; }
    void SetForceBorderIcons(bool force);
    [[nodiscard]] const QString& IconResourceName() const { return Painter().LogoName; }
    void SetIconResourceName(const QString& name);
    [[nodiscard]] const QString& IconResourceNameDark() const { return Painter().DarkLogoName; }
    void SetIconResourceNameDark(const QString& name);

    [[nodiscard]] int FocusedIndex() const { return Runtime_.FocusedIndex; }
    void SetFocusedIndex(int index);
    [[nodiscard]] int HoveredIndex() const { return Runtime_.HoveredIndex; }

    // A click on the logo.
    std::function<void()> OnAppTitleClick;
    // Opens the window's system menu at a global point; the shell fills it.
    std::function<void(const QPoint&)> OnSystemMenu;

    void UpdateCreatorSettings() override;
    [[nodiscard]] TKorvex3MenuBarBitmapCreator& Painter() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tab into the bar focuses its first entry (Shift+Tab its last), so the stop shows where it is.
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void SetHoveredIndex(int index);
    void SpeakItem(int index) const;
    void ShowSystemMenu();
    void StartWindowMove(const QPoint& globalPos);
    void PlaceInParent();

    std::unique_ptr<TKorvexPravelMenuBarItemList> MenuItems_;
    TKorvexMenuBarRuntimeSettings Runtime_;
    TKorvexMenuBarDesignSettings Design_;
    MenuBarHoverState Hover_;
    // A move by hand where the window system cannot move the window itself.
    bool MovingByHand_ = false;
    QPoint MoveOffset_;
};
