#pragma once

// Frames: the pages of the main window. A frame is a child widget that fills the window between
// the menu bar and the button bar and is built from a fixed set of parts (a progress wheel, the
// window's status buttons, one table filling the frame or one or two tables below the wheel, a
// scroll box, a news label). Which parts a frame has is answered by its class, without an instance,
// through a TKorvex3FrameClass descriptor; the window opens frames by class and keeps them in a
// cache and a history.
//
// Writing a frame:
//
//   class TFrameExample : public TKorvex3Frame {
//       KORVEX3_FRAME(TFrameExample, TKorvex3Frame)
//   public:
//       using TKorvex3Frame::TKorvex3Frame;
//       static bool ClassShowsWheel() { return true; }           // class questions: static,
//       static std::string ClassFrameCaption() { return "Example"; } // shadowing the parent's
//   protected:
//       void InitializeWheel(TKorvexPravelWheel& wheel) override;   // hooks: virtual
//   };
//
//   TKorvex3Frame* frame = CreateFrame<TFrameExample>(owner);     // or
//   TKorvex3Frame* frame = TFrameExample::StaticFrameClass().Create(owner);
//
// Construction is two-phase: the C++ constructor only makes the widget; CreateFrame then runs
// Construct(), which asks the class questions and calls the virtual hooks (CreateActions,
// InitializeWheel, InitializeTable...) on the finished object. Never create a frame with plain
// new and use it without Construct(). Frame tables work the same way (CreateFrameTable<T>).

#include "controls/table/Table.h"
#include "controls/style/StyleApplier.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class QAction;
class QScrollArea;
class TKorvexPravelWheel;
class TKorvexPravelNewsLabel;
class TKorvexPravelStatusButtonPanel;
class TKorvex3Frame;
class TKorvex3FrameTable;
struct TKorvex3Style;

// ---------------------------------------------------------------------------------------------
// Parameters handed to a frame when it is opened

class TKorvex3FrameParameters {
public:
    virtual ~TKorvex3FrameParameters() = default;
    // The registered class name ("TKorvex3FrameFilesParameters"...).
    [[nodiscard]] virtual std::string ClassName() const { return "TKorvex3FrameParameters"; }
    // Copies SOURCE into this object. The base copies nothing and fails for every source (false,
    // with ERROR set to the reason); the subclasses copy from their own class and ignore others.
    [[nodiscard]] virtual bool AssignParameters(const TKorvex3FrameParameters& source, std::string* error = nullptr);
};

class TKorvex3FrameFilenameParameters : public TKorvex3FrameParameters {
public:
    [[nodiscard]] std::string ClassName() const override { return "TKorvex3FrameFilenameParameters"; }
    std::string Filename;
};

class TKorvex3FrameFilesParameters : public TKorvex3FrameFilenameParameters {
public:
    [[nodiscard]] std::string ClassName() const override { return "TKorvex3FrameFilesParameters"; }
    // Copies Flag and Filename from another Files parameters object; anything else copies nothing.
    [[nodiscard]] bool AssignParameters(const TKorvex3FrameParameters& source, std::string* error = nullptr) override;
    bool Flag = false; // carried along; no frame reads it
};

class TKorvex3FrameStringsParameters : public TKorvex3FrameParameters {
public:
    [[nodiscard]] std::string ClassName() const override { return "TKorvex3FrameStringsParameters"; }
    // Copies Text from another Strings parameters object; anything else copies nothing.
    [[nodiscard]] bool AssignParameters(const TKorvex3FrameParameters& source, std::string* error = nullptr) override;
    std::string Text; // lines separated by line breaks
};

using TFrameParametersFactory = std::function<std::unique_ptr<TKorvex3FrameParameters>()>;
// The registry of parameter classes by name: the window creates the frame's own copy of the
// parameters it is opened with by the class name of the given ones.
void RegisterFrameParametersClass(const std::string& className, TFrameParametersFactory factory);
// A new object of the class registered under CLASSNAME, or null when there is none.
[[nodiscard]] std::unique_ptr<TKorvex3FrameParameters> CreateFrameParametersByClassName(const std::string& className);
void ClearFrameParametersClasses();

// ---------------------------------------------------------------------------------------------
// Frame classes

// A table class: makes a constructed table of that class with OWNER (null: no table class).
using TFrameTableClass = TKorvex3FrameTable* (*)(QWidget* owner);

// What a frame class answers without an instance, with the frame base's answers as defaults.
struct TFrameClassQuestions {
    TFrameTableClass TableClass = nullptr;
    TFrameTableClass SecondTableClass = nullptr;
    bool ShowsNews = false;
    bool ShowsWheel = false;
    bool ShowsStatusButtons = false;
    bool ShowsBottomTable = false;
    bool ShowsSecondBottomTable = false;
    std::int32_t WheelVerticalPosition = 2;
    bool HandlesFiles = false;
    bool UsesScrollBox = false;
    bool ShowsApplyButton = false;
    // The page caption, asked each time (it is translated); null: the class name.
    std::string (*FrameCaption)() = nullptr;
};

struct TKorvex3FrameClass {
    std::string Name;
    const TKorvex3FrameClass* Parent = nullptr;
    // Makes a constructed frame of this class owned by OWNER; null for a class that cannot be
    // instantiated.
    std::function<TKorvex3Frame*(QWidget* owner)> Create;
    TFrameClassQuestions Questions;

    // True when this class is OTHER or derives from it.
    [[nodiscard]] bool IsA(const TKorvex3FrameClass& other) const;
    // The page caption: the class's own caption, or its name when it has none.
    [[nodiscard]] std::string FrameCaption() const;
};

// Creates a frame of class T owned by OWNER and constructs its parts.
template <class T>
T* CreateFrame(QWidget* owner);

// The descriptor of frame class T, made once from T's static class questions.
template <class T>
const TKorvex3FrameClass& FrameClassOf();

// Declares a frame class: its name, its parent class and its descriptor. Put it first in the
// class body; it leaves the access at private.
// The parent may be a template with commas (TCustomKorvex3FullTableFrame<TMyTable>).
#define KORVEX3_FRAME(Name, ...)                                                                              \
public:                                                                                                       \
    using inherited = __VA_ARGS__;                                                                            \
    static constexpr std::string_view StaticClassName() { return #Name; }                                     \
    static const TKorvex3FrameClass& StaticFrameClass() { return FrameClassOf<Name>(); }                      \
    const TKorvex3FrameClass& FrameClass() const override { return StaticFrameClass(); }                      \
                                                                                                              \
private:

// The list of registered frame classes, filled by the frame modules' start-up steps.
std::int32_t RegisterFrameClass(const TKorvex3FrameClass& frameClass);
[[nodiscard]] std::vector<const TKorvex3FrameClass*> RegisteredFrameClasses();
// The registered class of that name, or null.
[[nodiscard]] const TKorvex3FrameClass* FindRegisteredFrameClass(std::string_view name);
void ClearRegisteredFrameClasses();

// ---------------------------------------------------------------------------------------------
// History and cache (neither owns its frames; a frame that is destroyed drops out of both)

// A list of frames that owns none of them.
class TFrameList {
public:
    [[nodiscard]] std::int32_t Count() const;
    [[nodiscard]] TKorvex3Frame* At(std::int32_t index) const; // 0 is the first added
    void Clear() { frames_.clear(); }

protected:
    void Append(TKorvex3Frame* frame);
    // Drops the frames destroyed since.
    std::vector<QPointer<TKorvex3Frame>>& Live() const;

private:
    mutable std::vector<QPointer<TKorvex3Frame>> frames_;
};

class TFrameStack : public TFrameList {
public:
    void Push(TKorvex3Frame* frame) { Append(frame); }
    // Removes and returns the top, null when empty; the frame is not freed.
    TKorvex3Frame* Pop();
    [[nodiscard]] TKorvex3Frame* Top() const;
    // The frame below the top, null with fewer than two.
    [[nodiscard]] TKorvex3Frame* Previous() const;
};

class TFrameCache : public TFrameList {
public:
    // The last cached frame of FRAMECLASS or of a class derived from it; when there is none, a new
    // one made with OWNER, cached and returned. Null when the class cannot be instantiated.
    TKorvex3Frame* GetFrame(const TKorvex3FrameClass& frameClass, QWidget* owner);
    // The last cached frame of FRAMECLASS (or derived), without creating one.
    [[nodiscard]] TKorvex3Frame* Find(const TKorvex3FrameClass& frameClass) const;
    void Add(TKorvex3Frame* frame) { Append(frame); }
};

// ---------------------------------------------------------------------------------------------
// Layout rules, as functions of sizes

// Top of the table below the wheel. Without a bottom table 0; without a wheel the table's bottom
// edge sits at the client bottom; otherwise it starts under the wheel, moved up by the title
// header's height difference when the header shows a number.
[[nodiscard]] std::int32_t FrameBottomTableTop(bool hasBottomTable, bool hasWheel, std::int32_t clientHeight,
                                               std::int32_t tableHeight, std::int32_t wheelTop,
                                               std::int32_t wheelHeight, bool headerShowsNumber,
                                               std::int32_t headerHeightDifference);

struct TFrameTableSplit {
    std::int32_t FirstLeft = 0;
    std::int32_t FirstWidth = 0;
    std::int32_t SecondLeft = 0;
    std::int32_t SecondWidth = 0;
};
// Two bottom tables share the client width in halves (the odd pixel is dropped).
[[nodiscard]] TFrameTableSplit SplitBottomTables(std::int32_t clientWidth);
// Scroll step of the scroll box: 16 pixels at 96 dpi.
[[nodiscard]] std::int32_t FrameScrollIncrement(std::int32_t dpi);

// ---------------------------------------------------------------------------------------------
// The table used inside frames

class TKorvex3FrameTable : public TKorvexPravelTable {
public:
    explicit TKorvex3FrameTable(QWidget* owner = nullptr);
    ~TKorvex3FrameTable() override;

    // Runs the construction hooks (close action, InitializeContent inside an update bracket). Done
    // by CreateFrameTable; call it once.
    void Construct();

    // The frame that created the table (its owner), when it is a frame.
    TKorvex3Frame* OwnerFrame() const { return ownerFrame_; }
    void SetOwnerFrame(TKorvex3Frame* frame) { ownerFrame_ = frame; }
    // Captioned "Close"; the built-in styles keep it off the title header.
    QAction* CloseAction() const { return closeAction_; }

    // Closes the owner frame through its OnClose; without an owner frame logs an error.
    virtual void CloseActionExecute();

protected:
    virtual void CreateCloseAction();
    virtual void InitializeContent() {}

    void resizeEvent(QResizeEvent* event) override;

private:
    TKorvex3Frame* ownerFrame_ = nullptr;
    QAction* closeAction_ = nullptr;
};

// Makes a table of class T owned by OWNER and runs its construction hooks. A frame table class is
// named by &CreateFrameTable<T>.
template <class T>
TKorvex3FrameTable* CreateFrameTable(QWidget* owner)
{
    static_assert(std::is_base_of_v<TKorvex3FrameTable, T>);
    auto* table = new T(owner);
    table->Construct();
    return table;
}

// ---------------------------------------------------------------------------------------------
// The frame base

class TKorvex3Frame : public QWidget, public IStyleable {
public:
    using inherited = QWidget;
    static constexpr std::string_view StaticClassName() { return "TKorvex3Frame"; }
    static const TKorvex3FrameClass& StaticFrameClass();
    // The class of this frame (the descriptor its KORVEX3_FRAME declared).
    virtual const TKorvex3FrameClass& FrameClass() const;

    // Only the widget; CreateFrame runs Construct() for the parts.
    explicit TKorvex3Frame(QWidget* owner = nullptr);
    ~TKorvex3Frame() override;
    TKorvex3Frame(const TKorvex3Frame&) = delete;
    TKorvex3Frame& operator=(const TKorvex3Frame&) = delete;

    // Creates the parts the class asks for and runs the construction hooks; call it once.
    void Construct();

    // The window places the frame: attaches it to HOST (sets the parent when it differs) and
    // prepares it for a show: parts placed, layout, then Activate. Null HOST only detaches.
    void AttachToHost(QWidget* host);
    // Hides the frame; a frame on screen runs Deactivate first.
    void HideFrame();

    // Asks the window to open another frame (through OnOpenFrame; nothing without it).
    void OpenFrame(const TKorvex3FrameClass& frameClass, bool pageView = true,
                   const TKorvex3FrameParameters* parameters = nullptr);
    // Places the tables for the current size.
    void LayoutControls();

    // The page caption shown in the button bar: the class's caption, or Data's caption when the
    // class has none of its own and Data is set.
    [[nodiscard]] std::string PageCaption() const;

    // Class questions, through this frame's class.
    [[nodiscard]] TFrameTableClass GetTableClass() const { return FrameClass().Questions.TableClass; }
    [[nodiscard]] TFrameTableClass GetSecondTableClass() const { return FrameClass().Questions.SecondTableClass; }
    [[nodiscard]] bool ShowsNews() const { return FrameClass().Questions.ShowsNews; }
    [[nodiscard]] bool ShowsWheel() const { return FrameClass().Questions.ShowsWheel; }
    [[nodiscard]] bool ShowsStatusButtons() const { return FrameClass().Questions.ShowsStatusButtons; }
    [[nodiscard]] bool ShowsBottomTable() const { return FrameClass().Questions.ShowsBottomTable; }
    [[nodiscard]] bool ShowsSecondBottomTable() const { return FrameClass().Questions.ShowsSecondBottomTable; }
    [[nodiscard]] std::int32_t GetWheelVerticalPosition() const { return FrameClass().Questions.WheelVerticalPosition; }
    [[nodiscard]] bool HandlesFiles() const { return FrameClass().Questions.HandlesFiles; }
    [[nodiscard]] std::string GetFrameCaption() const { return FrameClass().FrameCaption(); }
    [[nodiscard]] bool UsesScrollBox() const { return FrameClass().Questions.UsesScrollBox; }
    [[nodiscard]] bool ShowsApplyButton() const { return FrameClass().Questions.ShowsApplyButton; }

    // The base's class answers (the defaults); a frame class shadows the ones it changes.
    static TFrameTableClass ClassTableClass() { return nullptr; }
    static TFrameTableClass ClassSecondTableClass() { return nullptr; }
    static bool ClassShowsNews() { return false; }
    static bool ClassShowsWheel() { return false; }
    static bool ClassShowsStatusButtons() { return false; }
    static bool ClassShowsBottomTable() { return false; }
    static bool ClassShowsSecondBottomTable() { return false; }
    static std::int32_t ClassWheelVerticalPosition() { return 2; }
    static bool ClassHandlesFiles() { return false; }
    static bool ClassUsesScrollBox() { return false; }
    static bool ClassShowsApplyButton() { return false; }
    // Null: the class name is the caption.
    static constexpr std::string (*ClassFrameCaption)() = nullptr;

    // --- hooks (virtual operations with the base's behaviour) ---
    // Runs at every show: ClosedWithoutApply := true.
    virtual void Activate();
    virtual void Deactivate() {}
    virtual void AfterFirstPaint() {}
    virtual void NewsLabelClick();
    // Hands STYLE to the wheel and the tables (the style applier calls it too).
    void ApplyStyle(const TKorvex3Style& style) override;
    virtual void ReservedHook() {}
    // Called after the show, with the frame (and its class) that was on screen before, or null.
    virtual void ShownAfterFrameClass(const TKorvex3FrameClass* previousFrameClass) { (void)previousFrameClass; }
    virtual void ShownAfterFrame(TKorvex3Frame* previousFrame) { (void)previousFrame; }
    virtual void UpdateContent() {}
    // The button bar's Apply was pressed while the frame is on top: it writes what it holds. False
    // keeps the frame open (it has told the user why); true lets it close as applied.
    [[nodiscard]] virtual bool ApplyBeforeClose() { return true; }
    // The frame was closed with the button bar's Apply.
    virtual void Applied() {}
    // Files dropped on the window or chosen through the wheel; the base logs each name. Taken by
    // value: a drop of many thousands of names is handed on, not copied.
    virtual void ProcessFiles(std::vector<std::string> fileNames);
    virtual std::int32_t GetBottomTableTop() const;
    // The frame's Parameters were replaced or refilled by the window.
    virtual void ParametersChanged() {}

    // --- state ---
    QObject* Data = nullptr; // handed over by the window; not owned
    // Set by the window: open another frame, close this one, mouse moved.
    std::function<void(const TKorvex3FrameClass& frameClass, bool pageView, const TKorvex3FrameParameters* parameters)>
        OnOpenFrame;
    std::function<void(TKorvex3Frame* sender)> OnClose;
    std::function<void(TKorvex3Frame* sender, Qt::KeyboardModifiers modifiers, int x, int y)> OnFrameMouseMove;
    // The frame's own copy of the parameters it was last opened with.
    std::unique_ptr<TKorvex3FrameParameters> Parameters;
    // True after every Activate and when last closed with Close (Back); false after Apply.
    bool ClosedWithoutApply = false;
    // Pushed with its caption in the button bar's page view.
    bool PageView = false;
    // Set by the window before each show (so Activate can read it): true when the frame comes
    // back because a page opened over it was closed, false when it is opened anew.
    bool ShownAgain = false;

    TKorvexPravelStatusButtonPanel* StatusButtons = nullptr; // the window's panel while placed here
    [[nodiscard]] TKorvexPravelWheel* Wheel() const { return wheel_; }
    [[nodiscard]] QScrollArea* ScrollBox() const { return scrollBox_; }
    [[nodiscard]] TKorvexPravelNewsLabel* NewsLabel() const { return newsLabel_; }
    [[nodiscard]] TKorvex3FrameTable* FullTable() const { return fullTable_; }
    [[nodiscard]] TKorvex3FrameTable* BottomTable() const { return bottomTable_; }
    [[nodiscard]] TKorvex3FrameTable* SecondBottomTable() const { return secondBottomTable_; }
    [[nodiscard]] bool FirstPaintPending() const { return firstPaintPending_; }
    [[nodiscard]] bool NewsCheckStarted() const { return newsCheckStarted_; }

    // The news check's report (kind 1 shows the title; anything else hides the label).
    void NewsReceived(std::int32_t kind, const std::string& title, const std::string& dateText);

    // The process-wide history and cache.
    static TFrameStack& FrameStack();
    static TFrameCache& FrameCache();

protected:
    virtual void CreateActions() {}
    virtual void InitializeTable(TKorvex3FrameTable& table) { (void)table; }
    virtual void InitializeSecondTable(TKorvex3FrameTable& table) { (void)table; }
    virtual void InitializeWheel(TKorvexPravelWheel& wheel) { (void)wheel; }
    void StartNewsCheck();
    // What the base does with files: writes each name to the debug log.
    static void LogFileNames(const std::vector<std::string>& fileNames);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TKorvex3FrameTable* MakeTable(TFrameTableClass tableClass);
    void PlaceScrollBoxAndFullTable();
    void UpdateFullTableHeight();

    TKorvexPravelWheel* wheel_ = nullptr;
    QScrollArea* scrollBox_ = nullptr;
    TKorvexPravelNewsLabel* newsLabel_ = nullptr;
    TKorvex3FrameTable* fullTable_ = nullptr;
    TKorvex3FrameTable* bottomTable_ = nullptr;
    TKorvex3FrameTable* secondBottomTable_ = nullptr;
    bool firstPaintPending_ = true;
    bool newsCheckStarted_ = false;
    bool constructed_ = false;

    friend class TKorvex3FrameTable;
};

// ---------------------------------------------------------------------------------------------
// The two generic frames, each specialised with a table class T

// One table of class T that fills the frame.
template <class T>
class TCustomKorvex3FullTableFrame : public TKorvex3Frame {
public:
    using inherited = TKorvex3Frame;
    using TKorvex3Frame::TKorvex3Frame;
    static TFrameTableClass ClassTableClass() { return &CreateFrameTable<T>; }
    static bool ClassShowsWheel() { return false; }
    static bool ClassShowsStatusButtons() { return false; }
    static bool ClassShowsBottomTable() { return false; }
    static bool ClassUsesScrollBox() { return false; }
};

// The wheel with the status buttons, and one table of class T below the wheel.
template <class T>
class TCustomKorvex3WheelWithBottomTableFrame : public TKorvex3Frame {
public:
    using inherited = TKorvex3Frame;
    using TKorvex3Frame::TKorvex3Frame;
    static TFrameTableClass ClassTableClass() { return &CreateFrameTable<T>; }
    static bool ClassShowsWheel() { return true; }
    static bool ClassShowsStatusButtons() { return true; }
    static bool ClassShowsBottomTable() { return true; }
    static bool ClassUsesScrollBox() { return false; }
};

// ---------------------------------------------------------------------------------------------
// Module start-up and tear-down: the Files and Strings parameter classes are registered; the
// tear-down empties the registries, the history and the cache (the frames are not freed).
void Korvex3UIFrameBaseStartup();
void Korvex3UIFrameBaseTeardown();

// ---------------------------------------------------------------------------------------------
// Template definitions

template <class T>
T* CreateFrame(QWidget* owner)
{
    static_assert(std::is_base_of_v<TKorvex3Frame, T>);
    auto* frame = new T(owner);
    frame->Construct();
    return frame;
}

template <class T>
const TKorvex3FrameClass& FrameClassOf()
{
    static_assert(std::is_base_of_v<TKorvex3Frame, T>);
    static const TKorvex3FrameClass frameClass = [] {
        TKorvex3FrameClass c;
        c.Name = std::string(T::StaticClassName());
        if constexpr (!std::is_same_v<T, TKorvex3Frame>)
            c.Parent = &T::inherited::StaticFrameClass();
        if constexpr (!std::is_abstract_v<T>)
            c.Create = [](QWidget* owner) -> TKorvex3Frame* { return CreateFrame<T>(owner); };
        c.Questions.TableClass = T::ClassTableClass();
        c.Questions.SecondTableClass = T::ClassSecondTableClass();
        c.Questions.ShowsNews = T::ClassShowsNews();
        c.Questions.ShowsWheel = T::ClassShowsWheel();
        c.Questions.ShowsStatusButtons = T::ClassShowsStatusButtons();
        c.Questions.ShowsBottomTable = T::ClassShowsBottomTable();
        c.Questions.ShowsSecondBottomTable = T::ClassShowsSecondBottomTable();
        c.Questions.WheelVerticalPosition = T::ClassWheelVerticalPosition();
        c.Questions.HandlesFiles = T::ClassHandlesFiles();
        c.Questions.UsesScrollBox = T::ClassUsesScrollBox();
        c.Questions.ShowsApplyButton = T::ClassShowsApplyButton();
        c.Questions.FrameCaption = T::ClassFrameCaption;
        return c;
    }();
    return frameClass;
}
