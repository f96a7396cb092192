/*
 * Exercises the frame framework: the history stack and per-class cache, class descriptors with
 * inherited class questions and a name registry, copying of frame parameters and creating them by
 * class name, pure layout helpers, and frames living on an offscreen host. The frames in the
 * anonymous namespace are small subclasses that count hook calls (activation, first paint,
 * content, wheel and table setup). This lets each test check how often, and in what state, the
 * framework calls them. LogCapture attaches to the debug log so tests can count the lines the
 * framework writes.
 */
#include "shell/pages/FrameFramework.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "controls/wheel/Wheel.h"
#include "controls/style/StyleRecord.h"
#include "foundation/logging/DebugLogSinks.h"

namespace {

// Collects the debug-log lines written while it lives.
class LogCapture {
public:
    // mutex_ and lines_ are declared before id_, so both exist before the handler is registered in
    // id_'s initialiser. The handler captures this, which is why copying is deleted and the
    // destructor unregisters it.
    LogCapture()
        : id_(AddDebugLogTextHandler([this](const std::string& line) {
              std::lock_guard lock(mutex_);
              lines_.push_back(line);
          }))
    {
    }
    ~LogCapture() { RemoveDebugLogTextHandler(id_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Counts matching lines, not occurrences: a line containing the text twice still adds one.
    int CountContaining(const std::string& text)
    {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& line : lines_)
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    TDebugLogHandlerId id_;
};

// A frame without parts that counts its hooks.
class TFramePlain : public TKorvex3Frame {
    KORVEX3_FRAME(TFramePlain, TKorvex3Frame)
public:
    using TKorvex3Frame::TKorvex3Frame;
    // The base Activate runs first, then the call is counted.
    void Activate() override
    {
        TKorvex3Frame::Activate();
        ++activations;
    }
    void AfterFirstPaint() override { ++firstPaints; }
    int activations = 0;
    int firstPaints = 0;
};

class TFramePlainChild : public TFramePlain {
    KORVEX3_FRAME(TFramePlainChild, TFramePlain)
public:
    using TFramePlain::TFramePlain;
    // These static answers become the class descriptor's Questions; any question not declared here
    // is taken from TFramePlain's answers.
    static bool ClassShowsApplyButton() { return true; }
    static std::string ClassFrameCaption() { return "Child page"; }
};

class TTableWithTitle : public TKorvex3FrameTable {
public:
    using TKorvex3FrameTable::TKorvex3FrameTable;
    int contentCalls = 0;

protected:
    // Runs while the table is being set up; the expectation checks that this happens between the
    // table's update begin and end.
    void InitializeContent() override
    {
        ++contentCalls;
        EXPECT_TRUE(Updating()) << "content is set up inside the update bracket";
        Header().SetShow(true);
        Header().SetText("Files");
    }
};

// A bottom table, no wheel.
class TFrameBottomOnly : public TKorvex3Frame {
    KORVEX3_FRAME(TFrameBottomOnly, TKorvex3Frame)
public:
    using TKorvex3Frame::TKorvex3Frame;
    static bool ClassShowsBottomTable() { return true; }
    // The bottom table is built by this factory, so its type is TTableWithTitle.
    static TFrameTableClass ClassTableClass() { return &CreateFrameTable<TTableWithTitle>; }
};

// The generic base supplies a wheel and a bottom table of the template type and calls the two
// Initialize hooks; each is expected to run once per frame.
class TFrameWheelTable : public TCustomKorvex3WheelWithBottomTableFrame<TTableWithTitle> {
    KORVEX3_FRAME(TFrameWheelTable, TCustomKorvex3WheelWithBottomTableFrame<TTableWithTitle>)
public:
    using inherited::inherited;
    int wheelInits = 0;
    int tableInits = 0;

protected:
    void InitializeWheel(TKorvexPravelWheel&) override { ++wheelInits; }
    void InitializeTable(TKorvex3FrameTable&) override { ++tableInits; }
};

class TFrameScrolledTable : public TCustomKorvex3FullTableFrame<TTableWithTitle> {
    KORVEX3_FRAME(TFrameScrolledTable, TCustomKorvex3FullTableFrame<TTableWithTitle>)
public:
    using inherited::inherited;
    static bool ClassUsesScrollBox() { return true; }
};

// The pure virtual makes the class abstract: its descriptor has no Create function, so the cache
// answers null for it.
class TFrameAbstract : public TKorvex3Frame {
    KORVEX3_FRAME(TFrameAbstract, TKorvex3Frame)
public:
    using TKorvex3Frame::TKorvex3Frame;
    virtual void Must() = 0;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// History and cache

TEST(FrameStackTest, EmptyAndOneEntryAnswerNullWhereThereIsNoFrame)
{
    QWidget owner;
    TFrameStack stack;
    // On an empty stack all three queries answer nullptr rather than failing.
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(stack.Top(), nullptr);
    EXPECT_EQ(stack.Previous(), nullptr);
    auto* a = CreateFrame<TFramePlain>(&owner);
    auto* b = CreateFrame<TFramePlainChild>(&owner);
    stack.Push(a);
    EXPECT_EQ(stack.Top(), a);
    // With one entry there is no frame below the top.
    EXPECT_EQ(stack.Previous(), nullptr);
    stack.Push(b);
    stack.Push(a); // a frame may stand in the history twice
    EXPECT_EQ(stack.Count(), 3);
    // Previous is the entry directly under the top, here b.
    EXPECT_EQ(stack.Previous(), b);
    EXPECT_EQ(stack.Pop(), a);
    EXPECT_EQ(stack.Pop(), b);
    // After a and b are popped, the first push of a is on top again.
    EXPECT_EQ(stack.Top(), a);
}

TEST(FrameStackTest, ADestroyedFrameDropsOutOfHistoryAndCache)
{
    QWidget owner;
    TFrameStack stack;
    TFrameCache cache;
    auto* a = CreateFrame<TFramePlain>(&owner);
    auto* b = CreateFrame<TFramePlainChild>(&owner);
    stack.Push(a);
    stack.Push(b);
    cache.Add(a);
    cache.Add(b);
    // Deleting b removes it from both: the stack count drops from 2 to 1. The cache lookup for
    // TFramePlain answers a, although b, a TFramePlainChild added later, would have won while
    // alive.
    delete b;
    EXPECT_EQ(stack.Top(), a);
    EXPECT_EQ(stack.Count(), 1);
    EXPECT_EQ(cache.Find(TFramePlain::StaticFrameClass()), a);
}

TEST(FrameCacheTest, ReusesTheFrameOfAClassAndABaseClassFindsTheLastSubclassFrame)
{
    QWidget owner;
    TFrameCache cache;
    // With no frame of the class cached, GetFrame creates one with owner as parent and keeps it.
    TKorvex3Frame* child = cache.GetFrame(TFramePlainChild::StaticFrameClass(), &owner);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->parentWidget(), &owner);
    EXPECT_EQ(cache.GetFrame(TFramePlainChild::StaticFrameClass(), &owner), child);
    EXPECT_EQ(cache.GetFrame(TFramePlain::StaticFrameClass(), &owner), child)
        << "a frame of a derived class answers for its base class";
    EXPECT_EQ(cache.Count(), 1);
    TKorvex3Frame* other = cache.GetFrame(TFrameBottomOnly::StaticFrameClass(), &owner);
    EXPECT_NE(other, child);
    // With both frames cached, the base-class query answers the one added last.
    EXPECT_EQ(cache.GetFrame(TKorvex3Frame::StaticFrameClass(), &owner), other) << "the last cached frame wins";
    // An abstract class cannot be created, so the answer is null and nothing is cached; the count
    // stays 2.
    EXPECT_EQ(cache.GetFrame(TFrameAbstract::StaticFrameClass(), &owner), nullptr);
    EXPECT_EQ(cache.Count(), 2);
}

// ---------------------------------------------------------------------------------------------
// Classes

TEST(FrameClassTest, ClassQuestionsAreInheritedUnlessAClassAnswersItself)
{
    const TKorvex3FrameClass& plain = TFramePlain::StaticFrameClass();
    const TKorvex3FrameClass& child = TFramePlainChild::StaticFrameClass();
    EXPECT_EQ(plain.Name, "TFramePlain");
    EXPECT_EQ(plain.FrameCaption(), "TFramePlain") << "without a caption of its own the class name is shown";
    EXPECT_FALSE(plain.Questions.ShowsApplyButton);
    EXPECT_EQ(child.FrameCaption(), "Child page");
    EXPECT_TRUE(child.Questions.ShowsApplyButton);
    // Neither test class answers this question, so the value 2 comes from the base class.
    EXPECT_EQ(child.Questions.WheelVerticalPosition, 2);
    EXPECT_TRUE(child.IsA(plain));
    EXPECT_TRUE(child.IsA(TKorvex3Frame::StaticFrameClass()));
    EXPECT_FALSE(plain.IsA(child));
    // IsA follows the declared base chain only: TFrameBottomOnly derives from TKorvex3Frame, not
    // from TFramePlain.
    EXPECT_FALSE(TFrameBottomOnly::StaticFrameClass().IsA(plain));

    const TKorvex3FrameClass& generic = TFrameWheelTable::StaticFrameClass();
    // The generic wheel-with-table base answers true for wheel, status buttons and bottom table,
    // and takes its table factory from the template argument.
    EXPECT_TRUE(generic.Questions.ShowsWheel);
    EXPECT_TRUE(generic.Questions.ShowsStatusButtons);
    EXPECT_TRUE(generic.Questions.ShowsBottomTable);
    EXPECT_FALSE(generic.Questions.UsesScrollBox);
    EXPECT_EQ(generic.Questions.TableClass, &CreateFrameTable<TTableWithTitle>);
    EXPECT_FALSE(static_cast<bool>(TFrameAbstract::StaticFrameClass().Create));
}

TEST(FrameClassTest, RegistryFindsTheLastClassRegisteredUnderAName)
{
    // The registry is global, so it is emptied first and again at the end.
    ClearRegisteredFrameClasses();
    // RegisterFrameClass answers the index of the new entry, counting from 0.
    EXPECT_EQ(RegisterFrameClass(TFramePlain::StaticFrameClass()), 0);
    EXPECT_EQ(RegisterFrameClass(TFrameBottomOnly::StaticFrameClass()), 1);
    EXPECT_EQ(FindRegisteredFrameClass("TFrameBottomOnly"), &TFrameBottomOnly::StaticFrameClass());
    EXPECT_EQ(FindRegisteredFrameClass("TFrameMissing"), nullptr);
    EXPECT_EQ(RegisteredFrameClasses().size(), 2U);
    ClearRegisteredFrameClasses();
}

// ---------------------------------------------------------------------------------------------
// Parameters

TEST(FrameParametersTest, EachClassCopiesFromItsOwnClassOnly)
{
    TKorvex3FrameFilesParameters files;
    files.Filename = "/tmp/a";
    files.Flag = true;
    TKorvex3FrameStringsParameters strings;
    strings.Text = "one\ntwo";
    TKorvex3FrameFilenameParameters filename;
    filename.Filename = "/tmp/b";

    struct Case {
        const char* name;
        TKorvex3FrameParameters* target;
        const TKorvex3FrameParameters* source;
        bool succeeds;
    };
    TKorvex3FrameFilesParameters filesTarget;
    TKorvex3FrameStringsParameters stringsTarget;
    TKorvex3FrameParameters baseTarget;
    TKorvex3FrameFilenameParameters filenameTarget;
    // Files accepts Files, Strings and Filename sources; Strings accepts Strings and Files. The
    // base class and Filename refuse even their own class. Success always goes with an empty
    // error.
    const Case cases[] = {
        {"files <- files", &filesTarget, &files, true},
        {"files <- strings", &filesTarget, &strings, true},
        {"files <- filename", &filesTarget, &filename, true},
        {"strings <- strings", &stringsTarget, &strings, true},
        {"strings <- files", &stringsTarget, &files, true},
        {"base <- files", &baseTarget, &files, false},
        {"filename <- filename", &filenameTarget, &filename, false},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(c.target->AssignParameters(*c.source, &error), c.succeeds) << c.name;
        EXPECT_EQ(error.empty(), c.succeeds) << c.name << ": " << error;
    }
    // Only the same-class copies carried values; the cross-class ones left the targets alone.
    EXPECT_EQ(filesTarget.Filename, "/tmp/a");
    EXPECT_TRUE(filesTarget.Flag);
    EXPECT_EQ(stringsTarget.Text, "one\ntwo");
    // The Filename copy was refused, so its target keeps the empty default.
    EXPECT_EQ(filenameTarget.Filename, "");

    TKorvex3FrameFilesParameters fresh;
    (void)fresh.AssignParameters(strings);
    EXPECT_EQ(fresh.Filename, "");
    EXPECT_FALSE(fresh.Flag);
}

TEST(FrameParametersTest, OnlyRegisteredClassNamesCanBeCreated)
{
    // Between startup and teardown only Files and Strings can be created by name; the base and
    // Filename classes answer null. After teardown Files answers null too.
    Korvex3UIFrameBaseStartup();
    const auto files = CreateFrameParametersByClassName("TKorvex3FrameFilesParameters");
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->ClassName(), "TKorvex3FrameFilesParameters");
    ASSERT_NE(CreateFrameParametersByClassName("TKorvex3FrameStringsParameters"), nullptr);
    EXPECT_EQ(CreateFrameParametersByClassName("TKorvex3FrameParameters"), nullptr);
    EXPECT_EQ(CreateFrameParametersByClassName("TKorvex3FrameFilenameParameters"), nullptr);
    Korvex3UIFrameBaseTeardown();
    EXPECT_EQ(CreateFrameParametersByClassName("TKorvex3FrameFilesParameters"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Layout rules

TEST(FrameLayoutTest, BottomTableTop)
{
    struct Case {
        bool table, wheel;
        int client, tableHeight, wheelTop, wheelHeight;
        bool number;
        int difference, expected;
    };
    // Worked numbers: with no table the top is 0. With no wheel it is client 400 minus table 100,
    // giving 300. Under the wheel it is wheelTop 10 plus wheelHeight 200, giving 210. With a
    // number in the header it is 210 minus difference 55, giving 155.
    const Case cases[] = {
        {false, true, 400, 100, 10, 200, true, 55, 0},   // no table
        {true, false, 400, 100, 10, 200, true, 55, 300}, // no wheel: bottom edge at the client bottom
        {true, true, 400, 100, 10, 200, false, 55, 210}, // under the wheel
        {true, true, 400, 100, 10, 200, true, 55, 155},  // a number in the header pulls it up
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameBottomTableTop(c.table, c.wheel, c.client, c.tableHeight, c.wheelTop, c.wheelHeight, c.number,
                                      c.difference),
                  c.expected);
}

TEST(FrameLayoutTest, TwoBottomTablesShareTheWidthInHalvesAndScrollStepsFollowTheDpi)
{
    // 880 splits into halves of 440 each. For 881 the first half is still 440 and the second
    // starts at 440; where the odd pixel goes is not checked.
    const TFrameTableSplit even = SplitBottomTables(880);
    EXPECT_EQ(even.FirstLeft, 0);
    EXPECT_EQ(even.FirstWidth, 440);
    EXPECT_EQ(even.SecondLeft, 440);
    EXPECT_EQ(even.SecondWidth, 440);
    const TFrameTableSplit odd = SplitBottomTables(881);
    EXPECT_EQ(odd.FirstWidth, 440);
    EXPECT_EQ(odd.SecondLeft, 440);
    // The step is 16 pixels at 96 dpi and scales linearly: 144 gives 24 and 120 gives 20.
    EXPECT_EQ(FrameScrollIncrement(96), 16);
    EXPECT_EQ(FrameScrollIncrement(144), 24);
    EXPECT_EQ(FrameScrollIncrement(120), 20);
}

// ---------------------------------------------------------------------------------------------
// Frames on a host (offscreen)

TEST(FrameTest, APartlessFrameHasNoPartsAndActivatesAtEveryAttach)
{
    QWidget host;
    host.resize(880, 400);
    auto* frame = CreateFrame<TFramePlain>(&host);
    EXPECT_TRUE(frame->isHidden()) << "a frame stays off screen until it is shown";
    EXPECT_EQ(frame->Wheel(), nullptr);
    EXPECT_EQ(frame->FullTable(), nullptr);
    EXPECT_EQ(frame->BottomTable(), nullptr);
    EXPECT_EQ(frame->ScrollBox(), nullptr);
    EXPECT_EQ(frame->NewsLabel(), nullptr);
    // Without a bottom table the top answers 0.
    EXPECT_EQ(frame->GetBottomTableTop(), 0);
    EXPECT_FALSE(frame->ClosedWithoutApply);
    EXPECT_EQ(frame->PageCaption(), "TFramePlain");

    host.show();
    // Attaching runs Activate once and sets ClosedWithoutApply. The flag is cleared next, so the
    // second attach can be seen setting it again.
    frame->AttachToHost(&host);
    EXPECT_EQ(frame->activations, 1);
    EXPECT_TRUE(frame->ClosedWithoutApply);
    frame->ClosedWithoutApply = false;
    frame->setGeometry(host.rect());
    frame->show();
    (void)frame->grab();
    EXPECT_EQ(frame->firstPaints, 1);
    (void)frame->grab();
    EXPECT_EQ(frame->firstPaints, 1) << "only the first paint of a show";

    // A hide followed by a new attach starts a new show cycle: a second activation, the flag set
    // again and the first-paint hook again.
    frame->HideFrame();
    frame->AttachToHost(&host);
    frame->show();
    (void)frame->grab();
    EXPECT_EQ(frame->activations, 2);
    EXPECT_TRUE(frame->ClosedWithoutApply);
    EXPECT_EQ(frame->firstPaints, 2) << "the first paint after every attach";
}

TEST(FrameTest, HidingRunsDeactivateOnlyForAFrameOnScreen)
{
    struct TFrameCountingDeactivate : TFramePlain {
        using TFramePlain::TFramePlain;
        void Deactivate() override { ++deactivations; }
        int deactivations = 0;
    };
    QWidget host;
    auto* frame = CreateFrame<TFrameCountingDeactivate>(&host);
    // Hiding a frame that was never shown does not deactivate it, and a second hide of a shown
    // frame does not either, so the count ends at 1.
    frame->HideFrame();
    EXPECT_EQ(frame->deactivations, 0);
    frame->show();
    frame->HideFrame();
    frame->HideFrame();
    EXPECT_EQ(frame->deactivations, 1);
}

TEST(FrameTest, ABottomTableWithoutAWheelEndsAtTheClientBottom)
{
    QWidget host;
    host.resize(880, 450);
    host.show();
    auto* frame = CreateFrame<TFrameBottomOnly>(&host);
    ASSERT_NE(frame->BottomTable(), nullptr);
    EXPECT_EQ(frame->FullTable(), nullptr);
    // Content setup ran once, during frame creation, before any attach.
    EXPECT_EQ(static_cast<TTableWithTitle*>(frame->BottomTable())->contentCalls, 1);
    frame->AttachToHost(&host);
    frame->setGeometry(0, 0, 880, 450);
    frame->show();
    TKorvex3FrameTable* table = frame->BottomTable();
    EXPECT_GT(table->height(), 0);
    // The table's bottom edge reaches the host height 450 and it spans the full width 880, the
    // no-wheel case of FrameBottomTableTop.
    EXPECT_EQ(table->y() + table->height(), 450);
    EXPECT_EQ(table->width(), 880);
}

TEST(FrameTest, TheWheelFrameHasAWheelAndATableBelowIt)
{
    QWidget host;
    host.resize(880, 450);
    host.show();
    auto* frame = CreateFrame<TFrameWheelTable>(&host);
    ASSERT_NE(frame->Wheel(), nullptr);
    ASSERT_NE(frame->BottomTable(), nullptr);
    EXPECT_EQ(frame->wheelInits, 1);
    EXPECT_EQ(frame->tableInits, 1);
    // The table knows its owning frame, which its close action depends on.
    EXPECT_EQ(frame->BottomTable()->OwnerFrame(), frame);
    frame->AttachToHost(&host);
    frame->setGeometry(0, 0, 880, 450);
    frame->show();
    // Lets pending show and resize events run; the wheel is visible only after that.
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->Wheel()->isVisible()) << "the wheel comes back at the next size change";
    // The table starts exactly at the wheel's bottom edge.
    EXPECT_EQ(frame->BottomTable()->y(), frame->Wheel()->y() + frame->Wheel()->height());
}

TEST(FrameTest, AScrolledFullTableSitsInTheScrollBoxAtItsWidth)
{
    QWidget host;
    host.resize(880, 300);
    auto* frame = CreateFrame<TFrameScrolledTable>(&host);
    ASSERT_NE(frame->FullTable(), nullptr);
    ASSERT_NE(frame->ScrollBox(), nullptr);
    frame->AttachToHost(&host);
    frame->setGeometry(0, 0, 880, 300);
    frame->show();
    host.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->ScrollBox()->widget(), frame->FullTable());
    // The scroll box fills the frame, and the table is as wide as the viewport, so only vertical
    // scrolling remains.
    EXPECT_EQ(frame->ScrollBox()->geometry(), frame->rect());
    EXPECT_EQ(frame->FullTable()->width(), frame->ScrollBox()->viewport()->width());
    frame->AttachToHost(&host); // a second show places the table once
    EXPECT_EQ(frame->ScrollBox()->widget(), frame->FullTable());
}

TEST(FrameTest, TheTableCloseActionClosesItsFrameOrLogsWithoutOne)
{
    QWidget host;
    auto* frame = CreateFrame<TFrameBottomOnly>(&host);
    std::vector<TKorvex3Frame*> closed;
    frame->OnClose = [&](TKorvex3Frame* sender) { closed.push_back(sender); };
    ASSERT_NE(frame->BottomTable()->CloseAction(), nullptr);
    // The table's close action calls the owner frame's OnClose with that frame as sender.
    frame->BottomTable()->CloseAction()->trigger();
    EXPECT_EQ(closed, std::vector<TKorvex3Frame*>{frame});

    LogCapture log;
    std::unique_ptr<TKorvex3FrameTable> loose(CreateFrameTable<TTableWithTitle>(nullptr));
    EXPECT_EQ(loose->OwnerFrame(), nullptr);
    // A table without an owner frame writes one debug line naming its class instead of closing
    // anything.
    loose->CloseActionExecute();
    EXPECT_EQ(log.CountContaining("Trying to close table frame when none assigned (table "), 1);
    EXPECT_EQ(log.CountContaining("TTableWithTitle)"), 1);
}

TEST(FrameTest, TheBaseLogsEveryFileNameItIsGivenAndOpensFramesThroughItsEvent)
{
    QWidget host;
    auto* frame = CreateFrame<TFramePlain>(&host);
    LogCapture log;
    // Each name is logged under the same tag: three names give three lines, and each name appears
    // once.
    frame->ProcessFiles({"/tmp/one", "/tmp/two", "/tmp/three"});
    EXPECT_EQ(log.CountContaining("TKorvex3Frame.ProcessFiles#FileNames"), 3);
    EXPECT_EQ(log.CountContaining("/tmp/two"), 1);

    frame->OpenFrame(TFrameBottomOnly::StaticFrameClass()); // no listener: nothing happens
    const TKorvex3FrameClass* opened = nullptr;
    // With a listener, OpenFrame passes the requested class on unchanged.
    frame->OnOpenFrame = [&](const TKorvex3FrameClass& c, bool, const TKorvex3FrameParameters*) { opened = &c; };
    frame->OpenFrame(TFrameBottomOnly::StaticFrameClass());
    EXPECT_EQ(opened, &TFrameBottomOnly::StaticFrameClass());
}

TEST(FrameTest, ApplyStyleReachesTheWheelAndTheTables)
{
    QWidget host;
    auto* frame = CreateFrame<TFrameWheelTable>(&host);
    TKorvex3Style style = DefaultStyle();
    style.Window.BackgroundColor = 0x00102030;
    // Three above the default, so a value that never reached the wheel would show.
    style.Wheel.TickCount = DefaultStyle().Wheel.TickCount + 3;
    style.Table.LineColor = 0x00405060;
    frame->ApplyStyle(style);
    // The window background becomes the wheel colour, and the table line colour reaches the bottom
    // table's design settings.
    EXPECT_EQ(frame->Wheel()->Color(), 0x00102030);
    EXPECT_EQ(frame->Wheel()->TickCount(), style.Wheel.TickCount);
    EXPECT_EQ(frame->BottomTable()->DesignSettings().LineColor, 0x00405060);
}
