/*
 * Holds the shared machinery of the program's pages. A name-to-factory registry creates frame
 * parameter objects, and a registry of frame classes with parent links answers IsA and lookups by
 * name. The frame stack and frame cache hold QPointer lists that drop destroyed frames on every
 * access. Pure layout functions compute table positions and scroll steps. A frame builds its
 * wheel, news label, tables and scroll box once in Construct, then AttachToHost reparents them,
 * lays them out and calls Activate, and resize and paint events keep them placed. Teardown empties
 * every registry, the stack and the cache.
 */
#include "shell/pages/FrameFramework.h"

#include "foundation/NameText.h"

#include <QDate>
#include <QEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <typeinfo>

#include "controls/newslabel/NewsLabel.h"
#include "controls/statusbuttons/StatusButtons.h"
#include "controls/wheel/Wheel.h"
#include "controls/style/StyleRecord.h"
#include "controls/ScreenDpi.h"
#include "foundation/logging/DebugLog.h"
#include "foundation/online/NewsCheck.h"
#include "foundation/language/Placeholder.h"
#include "foundation/language/PoCatalogue.h"
#include "shell/window/WindowBase.h"

namespace {

std::string Translated(const char* original)
{
    return Korvex3Translator().Translate("korvex3.ui.frame.base", original);
}

// The readable class name of a polymorphic object, for log lines.
std::string DynamicClassName(const std::type_info& type)
{
    int status = 0;
    // When demangling fails, the raw mangled name is logged instead; free accepts the null that a
    // failure leaves.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
    std::free(demangled);
    return name;
}

std::map<std::string, TFrameParametersFactory>& ParametersClasses()
{
    // A function-local static, so registrations made from any startup code find the map already
    // built, whatever the order of static initialisation.
    static std::map<std::string, TFrameParametersFactory> classes;
    return classes;
}

std::vector<const TKorvex3FrameClass*>& FrameClasses()
{
    // Registration order is kept, because RegisterFrameClass returns the index of each entry.
    static std::vector<const TKorvex3FrameClass*> classes;
    return classes;
}

// Window messages the wheel lets through the privilege filter on the platform that has one.
constexpr std::uint32_t kMsgDropFiles = 0x233;
constexpr std::uint32_t kMsgCopyData = 0x4A;
constexpr std::uint32_t kMsgCopyGlobalData = 0x0049;
constexpr std::uint32_t kMsgFilterAdd = 1;

} // namespace

// ---------------------------------------------------------------------------------------------
// Parameters

bool TKorvex3FrameParameters::AssignParameters(const TKorvex3FrameParameters& source, std::string* error)
{
    // The base class accepts no source. It always fails, naming both classes in the error when the
    // caller asks for one.
    if (error != nullptr)
        *error = "Cannot assign a " + source.ClassName() + " to a " + ClassName();
    return false;
}

bool TKorvex3FrameFilesParameters::AssignParameters(const TKorvex3FrameParameters& source, std::string*)
{
    // A source of any other class leaves the fields unchanged, yet the call still reports success.
    if (const auto* files = dynamic_cast<const TKorvex3FrameFilesParameters*>(&source)) {
        Flag = files->Flag;
        Filename = files->Filename;
    }
    return true;
}

bool TKorvex3FrameStringsParameters::AssignParameters(const TKorvex3FrameParameters& source, std::string*)
{
    if (const auto* strings = dynamic_cast<const TKorvex3FrameStringsParameters*>(&source))
        Text = strings->Text;
    return true;
}

void RegisterFrameParametersClass(const std::string& className, TFrameParametersFactory factory)
{
    // Registering a name again replaces its earlier factory.
    ParametersClasses()[className] = std::move(factory);
}

std::unique_ptr<TKorvex3FrameParameters> CreateFrameParametersByClassName(const std::string& className)
{
    const auto& classes = ParametersClasses();
    const auto found = classes.find(className);
    // A name registered with an empty factory counts as unknown, just like one never registered.
    if (found == classes.end() || !found->second)
        return nullptr;
    return found->second();
}

void ClearFrameParametersClasses()
{
    ParametersClasses().clear();
}

// ---------------------------------------------------------------------------------------------
// Frame classes

bool TKorvex3FrameClass::IsA(const TKorvex3FrameClass& other) const
{
    // Walks this class and its chain of Parent links. If B's Parent is A, then B.IsA(A) and
    // B.IsA(B) are true, while A.IsA(B) is false.
    for (const TKorvex3FrameClass* c = this; c != nullptr; c = c->Parent) {
        if (c == &other)
            return true;
    }
    return false;
}

std::string TKorvex3FrameClass::FrameCaption() const
{
    // Without a caption question, the class name serves as the caption.
    return Questions.FrameCaption != nullptr ? Questions.FrameCaption() : Name;
}

std::int32_t RegisterFrameClass(const TKorvex3FrameClass& frameClass)
{
    auto& classes = FrameClasses();
    // Duplicates are not checked; each call appends and gets the next index, starting at 0.
    classes.push_back(&frameClass);
    return static_cast<std::int32_t>(classes.size()) - 1;
}

std::vector<const TKorvex3FrameClass*> RegisteredFrameClasses()
{
    return FrameClasses();
}

const TKorvex3FrameClass* FindRegisteredFrameClass(std::string_view name)
{
    const auto& classes = FrameClasses();
    // The search runs from the end, so the latest registration of a name wins over earlier ones.
    const auto found = std::find_if(classes.rbegin(), classes.rend(),
                                    [&](const TKorvex3FrameClass* c) { return c->Name == name; });
    return found == classes.rend() ? nullptr : *found;
}

void ClearRegisteredFrameClasses()
{
    FrameClasses().clear();
}

// ---------------------------------------------------------------------------------------------
// History and cache

std::vector<QPointer<TKorvex3Frame>>& TFrameList::Live() const
{
    // Every accessor goes through Live, so counts and indexes only ever see frames that still
    // exist.
    std::erase_if(frames_, [](const QPointer<TKorvex3Frame>& f) { return f.isNull(); });
    return frames_;
}

void TFrameList::Append(TKorvex3Frame* frame)
{
    if (frame != nullptr)
        frames_.emplace_back(frame);
}

std::int32_t TFrameList::Count() const
{
    return static_cast<std::int32_t>(Live().size());
}

TKorvex3Frame* TFrameList::At(std::int32_t index) const
{
    const auto& frames = Live();
    // Any index outside the live range, negative ones included, gives null. So Top on an empty
    // stack, which asks for At(-1), is null.
    if (index < 0 || index >= static_cast<std::int32_t>(frames.size()))
        return nullptr;
    return frames[static_cast<std::size_t>(index)].data();
}

TKorvex3Frame* TFrameStack::Pop()
{
    auto& frames = Live();
    // Popping an empty stack gives null and changes nothing.
    if (frames.empty())
        return nullptr;
    TKorvex3Frame* top = frames.back();
    frames.pop_back();
    return top;
}

TKorvex3Frame* TFrameStack::Top() const
{
    return At(Count() - 1);
}

TKorvex3Frame* TFrameStack::Previous() const
{
    // The frame below the top; null while fewer than two frames are live.
    return At(Count() - 2);
}

TKorvex3Frame* TFrameCache::Find(const TKorvex3FrameClass& frameClass) const
{
    const auto& frames = Live();
    // Searches from the newest entry, and matches through IsA, so a cached frame of a derived
    // class serves a request for any of its ancestor classes.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if ((*it)->FrameClass().IsA(frameClass))
            return it->data();
    }
    return nullptr;
}

TKorvex3Frame* TFrameCache::GetFrame(const TKorvex3FrameClass& frameClass, QWidget* owner)
{
    if (TKorvex3Frame* cached = Find(frameClass))
        return cached;
    // A class without a Create factory is logged and yields null, and the cache stays unchanged.
    if (!frameClass.Create) {
        DebugLogger().LogError("Frame class " + frameClass.Name + " cannot be created", kDebugLevelError);
        return nullptr;
    }
    TKorvex3Frame* frame = frameClass.Create(owner);
    // Cached at once, so the next request for this class, or for an ancestor, returns the same
    // frame.
    Add(frame);
    return frame;
}

// ---------------------------------------------------------------------------------------------
// Layout rules

std::int32_t FrameBottomTableTop(bool hasBottomTable, bool hasWheel, std::int32_t clientHeight,
                                 std::int32_t tableHeight, std::int32_t wheelTop, std::int32_t wheelHeight,
                                 bool headerShowsNumber, std::int32_t headerHeightDifference)
{
    // Without a bottom table the top is 0. Without a wheel the table sits on the bottom edge: a
    // client height of 600 and a table of 200 give 400.
    if (!hasBottomTable)
        return 0;
    if (!hasWheel)
        return clientHeight - tableHeight;
    // With a wheel the table starts at the wheel's bottom edge. Example: wheel top 10 and height
    // 300 give 310, or 286 when a numbered header reaches up by 24.
    std::int32_t top = wheelTop + wheelHeight;
    if (headerShowsNumber)
        top -= headerHeightDifference;
    return top;
}

TFrameTableSplit SplitBottomTables(std::int32_t clientWidth)
{
    // Integer halving: a width of 801 gives two tables of 400, at 0 and 400, so the last column
    // stays uncovered.
    const std::int32_t half = clientWidth / 2;
    return {0, half, half, half};
}

std::int32_t FrameScrollIncrement(std::int32_t dpi)
{
    // The step is 16 pixels at 96 dpi, scaled and rounded to the nearest pixel: 144 dpi gives 24
    // and 120 dpi gives 20.
    return static_cast<std::int32_t>(std::nearbyint(16.0 * dpi / 96.0));
}

// ---------------------------------------------------------------------------------------------
// Frame table

TKorvex3FrameTable::TKorvex3FrameTable(QWidget* owner)
    : TKorvexPravelTable(owner), ownerFrame_(dynamic_cast<TKorvex3Frame*>(owner))
{
}

TKorvex3FrameTable::~TKorvex3FrameTable() = default;

void TKorvex3FrameTable::Construct()
{
    // The close action exists before InitializeContent runs; the content is then set up between
    // BeginUpdate and EndUpdate.
    CreateCloseAction();
    // The update bracket closes also when the content set-up fails.
    struct UpdateBracket {
        TKorvex3FrameTable& table;
        explicit UpdateBracket(TKorvex3FrameTable& t) : table(t) { table.BeginUpdate(); }
        ~UpdateBracket() { table.EndUpdate(); }
        UpdateBracket(const UpdateBracket&) = delete;
        UpdateBracket& operator=(const UpdateBracket&) = delete;
    } bracket(*this);
    InitializeContent();
}

void TKorvex3FrameTable::CreateCloseAction()
{
    closeAction_ = new TDefaultCloseAction(QString::fromStdString(Translated("Close")), this);
    QObject::connect(closeAction_, &QAction::triggered, this, [this] { CloseActionExecute(); });
    (void)Header().AddAction(closeAction_); // refused by the built-in styles, as intended
}

void TKorvex3FrameTable::CloseActionExecute()
{
    // ownerFrame_ comes from the constructor's cast of the owner, so a table whose owner is no
    // frame reaches the log instead. A frame without an OnClose handler ignores the close
    // silently.
    if (ownerFrame_ != nullptr) {
        if (ownerFrame_->OnClose)
            ownerFrame_->OnClose(ownerFrame_);
        return;
    }
    DebugLogger().LogError("Trying to close table frame when none assigned (table " + DynamicClassName(typeid(*this)) +
                               ")",
                           kDebugLevelError);
}

void TKorvex3FrameTable::resizeEvent(QResizeEvent* event)
{
    TKorvexPravelTable::resizeEvent(event);
    // Only a full-page table inside a scroll box needs its width and height recomputed here.
    if (ownerFrame_ != nullptr && ownerFrame_->fullTable_ != nullptr && ownerFrame_->scrollBox_ != nullptr)
        ownerFrame_->UpdateFullTableHeight();
}

// ---------------------------------------------------------------------------------------------
// Frame

const TKorvex3FrameClass& TKorvex3Frame::StaticFrameClass()
{
    return FrameClassOf<TKorvex3Frame>();
}

const TKorvex3FrameClass& TKorvex3Frame::FrameClass() const
{
    return StaticFrameClass();
}

TKorvex3Frame::TKorvex3Frame(QWidget* owner) : QWidget(owner)
{
    // Frames stay off screen until the window shows one.
    setVisible(false);
    // Mouse tracking lets mouseMoveEvent, and so OnFrameMouseMove, fire without a pressed button.
    setMouseTracking(true);
}

TKorvex3Frame::~TKorvex3Frame() = default;

void TKorvex3Frame::Construct()
{
    // Construct runs once per frame; every later call returns at once.
    if (constructed_)
        return;
    constructed_ = true;
    ClosedWithoutApply = false;
    firstPaintPending_ = true;
    Parameters.reset();
    CreateActions();
    // The news label exists only on frames that show news, and a click on it goes to
    // NewsLabelClick.
    if (ShowsNews()) {
        newsLabel_ = new TKorvexPravelNewsLabel(this);
        newsLabel_->OnClick = [this] { NewsLabelClick(); };
    }
    newsCheckStarted_ = false;
    const TKorvex3Style& style = DefaultStyle();
    if (ShowsWheel()) {
        wheel_ = new TKorvexPravelWheel(this);
        wheel_->SetDesignSettings(style.Wheel);
        wheel_->SetColor(style.Window.BackgroundColor);
        // Runs after CreateActions, so a subclass can hand its own actions to the wheel.
        InitializeWheel(*wheel_);
    }
    // A frame gets either bottom tables or one full-page table, never both, and a second bottom
    // table only together with the first.
    if (ShowsBottomTable()) {
        bottomTable_ = MakeTable(GetTableClass());
        InitializeTable(*bottomTable_);
        if (ShowsSecondBottomTable()) {
            secondBottomTable_ = MakeTable(GetSecondTableClass());
            InitializeSecondTable(*secondBottomTable_);
        }
    } else if (GetTableClass() != nullptr) {
        fullTable_ = MakeTable(GetTableClass());
        fullTable_->SetOwnerFrame(this);
        fullTable_->TableHeightSuffix = 0;
        InitializeTable(*fullTable_);
    }
    StatusButtons = nullptr;
    if (UsesScrollBox()) {
        scrollBox_ = new QScrollArea(this);
        // Not resizable, so the table's size comes from UpdateFullTableHeight rather than from the
        // scroll area.
        scrollBox_->setWidgetResizable(false);
        // The table follows the viewport's width, which changes as the scroll bar comes and goes.
        scrollBox_->viewport()->installEventFilter(this);
    }
}

TKorvex3FrameTable* TKorvex3Frame::MakeTable(TFrameTableClass tableClass)
{
    // A null table class falls back to a plain TKorvex3FrameTable.
    TKorvex3FrameTable* table = (tableClass != nullptr ? tableClass : &CreateFrameTable<TKorvex3FrameTable>)(this);
    table->SetDesignSettings(DefaultStyle().Table);
    table->SetOptionsViewDesignSettings(DefaultStyle().OptionsView);
    return table;
}

void TKorvex3Frame::AttachToHost(QWidget* host)
{
    // Without a host the frame stays where it is and is not activated.
    if (host == nullptr)
        return;
    if (parentWidget() != host)
        setParent(host);
    // Set again at every attach, so AfterFirstPaint runs once after each showing.
    firstPaintPending_ = true;
    if (newsLabel_ != nullptr) {
        newsLabel_->setParent(this);
        newsLabel_->SetAlign(alClient);
        // The label starts with zero height and no text; it only fills when NewsReceived brings
        // news. StartNewsCheck starts at most one check in the frame's life.
        newsLabel_->resize(newsLabel_->width(), 0);
        newsLabel_->SetDesignSettings(DefaultStyle().NewsLabel);
        newsLabel_->SetHeaderText({});
        newsLabel_->SetBodyText({});
        StartNewsCheck();
    }
    if (wheel_ != nullptr) {
        wheel_->hide();
        wheel_->setParent(this);
        // Files dropped on the wheel go to the window's drop handling, never to the wheel.
        wheel_->setAcceptDrops(false);
        // Each filter call's result is ignored; a failure leaves the wheel as it was.
        for (const std::uint32_t message : {kMsgDropFiles, kMsgCopyData, kMsgCopyGlobalData})
            (void)ChangeWindowMessageFilter(message, kMsgFilterAdd);
    }
    // The scroll box and the tables are placed and sized first, then laid out, and Activate comes
    // last, so it sees controls already in place.
    PlaceScrollBoxAndFullTable();
    for (TKorvex3FrameTable* table : {bottomTable_, secondBottomTable_}) {
        if (table != nullptr) {
            table->setParent(this);
            table->setVisible(true);
            table->UpdateHeight();
        }
    }
    LayoutControls();
    Activate();
}

void TKorvex3Frame::PlaceScrollBoxAndFullTable()
{
    if (scrollBox_ != nullptr) {
        scrollBox_->setFrameShape(QFrame::NoFrame);
        scrollBox_->setGeometry(rect());
        scrollBox_->verticalScrollBar()->setTracking(true);
        scrollBox_->verticalScrollBar()->setSingleStep(FrameScrollIncrement(ScreenDpiY()));
        // The table moves into the scroll box only once; later attaches find it there already.
        if (fullTable_ != nullptr && scrollBox_->widget() != fullTable_) {
            fullTable_->SetAlign(alNone);
            scrollBox_->setWidget(fullTable_);
        }
        scrollBox_->setVisible(true);
        UpdateFullTableHeight();
    } else if (fullTable_ != nullptr) {
        fullTable_->setParent(this);
        fullTable_->setVisible(true);
        fullTable_->SetAlign(alClient);
    }
}

void TKorvex3Frame::UpdateFullTableHeight()
{
    if (fullTable_ == nullptr)
        return;
    if (scrollBox_ != nullptr && scrollBox_->widget() == fullTable_) {
        // The table takes the viewport's width and its own height, so the box only ever scrolls
        // vertically.
        const int width = scrollBox_->viewport()->width();
        if (fullTable_->width() != width)
            fullTable_->resize(width, fullTable_->height());
    }
    fullTable_->UpdateHeight();
}

void TKorvex3Frame::HideFrame()
{
    // Deactivate only runs for a frame that is not hidden already, so hiding twice deactivates
    // once.
    if (!isHidden())
        Deactivate();
    hide();
}

void TKorvex3Frame::OpenFrame(const TKorvex3FrameClass& frameClass, bool pageView,
                              const TKorvex3FrameParameters* parameters)
{
    // Without an OnOpenFrame handler the request is dropped.
    if (OnOpenFrame)
        OnOpenFrame(frameClass, pageView, parameters);
}

void TKorvex3Frame::LayoutControls()
{
    if (bottomTable_ != nullptr) {
        bottomTable_->SetAlign(alNone);
        // The height is refreshed before the top is computed, because without a wheel the top
        // depends on it.
        bottomTable_->UpdateHeight();
        const std::int32_t top = GetBottomTableTop();
        const std::int32_t clientWidth = width();
        if (secondBottomTable_ != nullptr) {
            const TFrameTableSplit split = SplitBottomTables(clientWidth);
            bottomTable_->Margins().Right = -20;
            bottomTable_->SetBounds(split.FirstLeft, top, split.FirstWidth, bottomTable_->height());
            secondBottomTable_->Margins().Left = -20;
            secondBottomTable_->SetAlign(alNone);
            secondBottomTable_->UpdateHeight();
            secondBottomTable_->SetBounds(split.SecondLeft, top, split.SecondWidth, secondBottomTable_->height());
            secondBottomTable_->InvalidateLayout();
        } else {
            bottomTable_->SetBounds(0, top, clientWidth, bottomTable_->height());
        }
        bottomTable_->InvalidateLayout();
        // A title header with a number reaches up beside the wheel; the wheel stays whole.
        if (wheel_ != nullptr)
            wheel_->raise();
    }
    if (fullTable_ != nullptr) {
        UpdateFullTableHeight();
        fullTable_->InvalidateLayout();
    }
}

std::int32_t TKorvex3Frame::GetBottomTableTop() const
{
    if (bottomTable_ == nullptr)
        return 0;
    TKorvexPravelTableHeader& header = bottomTable_->Header();
    // A header only counts as numbered when it is shown and its number text is not empty.
    const bool showsNumber = header.Show() && !header.Number().empty();
    return FrameBottomTableTop(true, wheel_ != nullptr, height(), bottomTable_->height(),
                               wheel_ != nullptr ? wheel_->y() : 0, wheel_ != nullptr ? wheel_->height() : 0,
                               showsNumber, bottomTable_->DesignSettings().Header.ScaledHeightDifference());
}

std::string TKorvex3Frame::PageCaption() const
{
    const std::string caption = GetFrameCaption();
    // A caption that differs from the class name wins. Otherwise Data names the page: a widget's
    // window title, then a "text" property, then the object's name.
    if (caption != FrameClass().Name || Data == nullptr)
        return caption;
    if (const auto* widget = qobject_cast<const QWidget*>(Data))
        return widget->windowTitle().toStdString();
    const QVariant text = Data->property("text");
    return text.isValid() ? text.toString().toStdString() : Data->objectName().toStdString();
}

void TKorvex3Frame::Activate()
{
    // Each activation marks the page as closed without apply; Construct resets the flag to false.
    ClosedWithoutApply = true;
}

void TKorvex3Frame::NewsLabelClick()
{
    // The news page registers itself; without it there is nothing to open.
    if (const TKorvex3FrameClass* news = FindRegisteredFrameClass("TFrameKorvex3News"))
        OpenFrame(*news, true, nullptr);
}

void TKorvex3Frame::ApplyStyle(const TKorvex3Style& style)
{
    if (wheel_ != nullptr) {
        wheel_->SetDesignSettings(style.Wheel);
        wheel_->SetColor(style.Window.BackgroundColor);
        wheel_->update();
    }
    // Every table that exists takes the style; missing ones are skipped.
    for (TKorvex3FrameTable* table : {bottomTable_, secondBottomTable_, fullTable_}) {
        if (table != nullptr) {
            table->SetDesignSettings(style.Table);
            table->ApplyStyle(style);
            table->update();
        }
    }
}

void TKorvex3Frame::ProcessFiles(std::vector<std::string> fileNames) { LogFileNames(fileNames); }

void TKorvex3Frame::LogFileNames(const std::vector<std::string>& fileNames)
{
    // One line per name (escaped, so no name can make a line of its own); a drop of thousands of
    // names reaches the log file in one write.
    std::vector<std::string> shown;
    shown.reserve(fileNames.size());
    for (const std::string& name : fileNames)
        shown.push_back(PrintableName(name));
    DebugLogger().LogVarStrings("TKorvex3Frame.ProcessFiles#FileNames", shown);
}

void TKorvex3Frame::StartNewsCheck()
{
    if (newsCheckStarted_)
        return;
    newsCheckStarted_ = true;
    QPointer<TKorvex3Frame> self(this);
    // The check reports on the UI thread; the frame may be gone by then.
    auto onNews = [self](std::int32_t kind, const std::string& title, const std::string&, std::int32_t,
                         TDateTime time) {
        if (self.isNull())
            return;
        // TDateTime counts days from the base date in this line; the floor drops the time of day,
        // so 2.75 gives the base date plus two days.
        const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(time)));
        self->NewsReceived(kind, title, QLocale().toString(date, QLocale::LongFormat).toStdString());
    };
    (void)TCheckForNewsThread::Start(std::make_unique<TCheckForNewsThread>("Korvex", std::move(onNews)));
}

void TKorvex3Frame::NewsReceived(std::int32_t kind, const std::string& title, const std::string& dateText)
{
    if (newsLabel_ == nullptr)
        return;
    // Only kind 1 shows the label; every other kind hides it.
    if (kind != 1) {
        newsLabel_->hide();
        return;
    }
    // The original text and its translation both go to FillPlaceholder, with the long local date
    // filling "%s".
    const std::string body = FillPlaceholder("News from %s", Translated("News from %s"), dateText);
    newsLabel_->SetHeaderText(QString::fromStdString(title));
    newsLabel_->SetBodyText(QString::fromStdString(body));
    newsLabel_->show();
}

void TKorvex3Frame::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // The flag is cleared before the call, so AfterFirstPaint runs once even if it triggers
    // another paint.
    if (firstPaintPending_) {
        firstPaintPending_ = false;
        AfterFirstPaint();
    }
}

void TKorvex3Frame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutControls();
    if (wheel_ != nullptr) {
        const QRect bounds = wheel_->geometry();
        // The wheel gets its own geometry back through SetBounds and is then shown; AttachToHost
        // hid it, so the first resize after attaching makes it visible.
        wheel_->SetBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
        wheel_->setVisible(true);
    }
    if (scrollBox_ != nullptr) {
        scrollBox_->setGeometry(rect());
        UpdateFullTableHeight();
    }
    // The full table is resized and laid out again on every resize, with or without a scroll box.
    if (fullTable_ != nullptr) {
        fullTable_->UpdateHeight();
        fullTable_->InvalidateLayout();
    }
}

void TKorvex3Frame::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    if (OnFrameMouseMove)
        OnFrameMouseMove(this, event->modifiers(), event->position().toPoint().x(), event->position().toPoint().y());
}

bool TKorvex3Frame::eventFilter(QObject* watched, QEvent* event)
{
    // A viewport resize, for example when the scroll bar appears, makes the table follow the new
    // width; the event itself passes on unchanged.
    if (scrollBox_ != nullptr && watched == scrollBox_->viewport() && event->type() == QEvent::Resize)
        UpdateFullTableHeight();
    return QWidget::eventFilter(watched, event);
}

TFrameStack& TKorvex3Frame::FrameStack()
{
    // One stack and one cache, shared by all frames and emptied only at teardown.
    static TFrameStack stack;
    return stack;
}

TFrameCache& TKorvex3Frame::FrameCache()
{
    static TFrameCache cache;
    return cache;
}

// ---------------------------------------------------------------------------------------------
// Module

void Korvex3UIFrameBaseStartup()
{
    // The parameter classes are registered by name, so CreateFrameParametersByClassName can
    // rebuild them from a stored class name.
    RegisterFrameParametersClass("TKorvex3FrameFilesParameters",
                                 [] { return std::make_unique<TKorvex3FrameFilesParameters>(); });
    RegisterFrameParametersClass("TKorvex3FrameStringsParameters",
                                 [] { return std::make_unique<TKorvex3FrameStringsParameters>(); });
}

void Korvex3UIFrameBaseTeardown()
{
    // Teardown empties both registries first, then the frame stack and the frame cache.
    ClearFrameParametersClasses();
    ClearRegisteredFrameClasses();
    TKorvex3Frame::FrameStack().Clear();
    TKorvex3Frame::FrameCache().Clear();
}
