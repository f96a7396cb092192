#include "shell/shredder/FilePlaces.h"
#include "shell/shredder/ShredFileDialog.h"

#include "support/TempDir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A stand-in for a mount that stopped answering: asking about a path below DEAD waits until the
// test lets it go; every other path is a folder unless it ends in "gone". Shared with the threads
// that ask, which may outlive the test's own use of it.
struct TDeadMount {
    explicit TDeadMount(std::string dead) : Dead(std::move(dead)) {}

    void Release()
    {
        {
            const std::lock_guard lock(Mutex);
            Free = true;
        }
        Released.notify_all();
    }

    const std::string Dead;
    std::atomic<int> Asked{0};
    std::mutex Mutex;
    std::condition_variable Released;
    bool Free = false;
};

TFolderCheck CheckOf(const std::shared_ptr<TDeadMount>& mount)
{
    return [mount](const std::string& path) {
        if (!path.starts_with(mount->Dead))
            return !path.ends_with("gone");
        ++mount->Asked;
        std::unique_lock lock(mount->Mutex);
        mount->Released.wait(lock, [&mount] { return mount->Free; });
        return true;
    };
}

// Whether CONDITION came true within 10 s, the event loop running meanwhile.
bool WaitFor(const std::function<bool()>& condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return condition();
}

std::vector<std::string> PathsOf(const std::vector<TFilePlace>& places)
{
    std::vector<std::string> paths;
    for (const TFilePlace& place : places)
        paths.push_back(place.Path);
    return paths;
}

// A recent folder on a dead mount costs its own place only; visit after visit, one question about
// it waits, not one more each time; once the mount answers, the place is back.
TEST(FilePlacesThreadedTest, AFolderThatDoesNotAnswerCostsItsOwnPlaceOnly)
{
    const auto dead = std::make_shared<TDeadMount>("/places-test/dead");
    TPlaceSources sources;
    sources.Home = "/places-test/home";
    sources.UserDirsText = "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_MUSIC_DIR=\"$HOME/Music-gone\"\n";
    sources.Recent = {"/places-test/dead/reports", "/places-test/alive", "/places-test/gone"};
    const std::vector<std::string> asked = {"/places-test/home/Documents", "/places-test/home/Music-gone",
                                            "/places-test/dead/reports", "/places-test/alive", "/places-test/gone"};
    for (int visit = 0; visit < 3; ++visit) {
        sources.IsFolder = BoundedFolderCheck(asked, CheckOf(dead), std::chrono::steady_clock::now() + 200ms);
        EXPECT_EQ(PathsOf(CollectPlaces(sources)),
                  (std::vector<std::string>{"/places-test/home", "/places-test/home/Documents", "/places-test/alive"}))
            << "visit " << visit;
    }
    EXPECT_EQ(dead->Asked, 1) << "one question waits on the dead mount, not one per visit";

    dead->Release();
    sources.IsFolder = BoundedFolderCheck(asked, CheckOf(dead), std::chrono::steady_clock::now() + 10s);
    EXPECT_EQ(PathsOf(CollectPlaces(sources)).size(), 4u) << "answered, the place is back";
}

// In the dialog: the places of the session show while one of them hangs, and a start folder that
// does not answer gives way to the fallback; the next dialog does not ask it again while it hangs.
TEST(FilePlacesThreadedTest, TheDialogShowsTheOtherPlacesAndStartsElsewhere)
{
    const testsupport::TempDir dir;
    const std::string home = fs::canonical(dir.path()).string();
    fs::create_directory(home + "/alive");
    const auto dead = std::make_shared<TDeadMount>(home + "/dead");
    const auto startsAsked = std::make_shared<std::atomic<int>>(0);
    const auto start = [dead, startsAsked] {
        ++*startsAsked;
        (void)CheckOf(dead)(dead->Dead + "/last");
        return dead->Dead + "/last";
    };
    for (int visit = 0; visit < 2; ++visit) {
        TShredFileDialog dialog(nullptr, true);
        const std::vector<std::string> recent = {dead->Dead + "/reports", home + "/alive"};
        dialog.FindPlaces([dead, home, recent] { return CollectPlaces(SessionPlaceSources(home, recent, CheckOf(dead))); });
        dialog.StartIn(start, home);
        ASSERT_TRUE(WaitFor([&] { return dialog.PlacesList()->count() > 0 && dialog.Folder() == home; }))
            << "visit " << visit << ": " << dialog.PlacesList()->count() << " places, in " << dialog.Folder();
        const std::vector<std::string> paths = PathsOf(dialog.Places());
        EXPECT_EQ(paths.front(), home);
        EXPECT_NE(std::find(paths.begin(), paths.end(), home + "/alive"), paths.end());
        EXPECT_EQ(std::find(paths.begin(), paths.end(), dead->Dead + "/reports"), paths.end());
        EXPECT_TRUE(dialog.WaitUntilListed(10000));
    }
    EXPECT_EQ(*startsAsked, 1) << "a start folder that hangs is not asked again while it hangs";
    EXPECT_EQ(dead->Asked, 2) << "the recent folder once, the start folder once";

    // Answered at last, the start folder is asked again by the next dialog.
    dead->Release();
    const auto asked = std::make_shared<std::atomic<bool>>(false);
    EXPECT_TRUE(WaitFor([&] {
        TShredFileDialog dialog(nullptr, true);
        dialog.StartIn([asked, home] { *asked = true; return home; }, home);
        return dialog.WaitUntilListed(10000) && *asked;
    }));
}

} // namespace
