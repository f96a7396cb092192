#pragma once

// The desktop's own file chooser, through the XDG desktop portal's FileChooser on the session
// bus: the chooser the user knows from every other program of the desktop. Names come back as
// file URIs and are decoded to their exact bytes, as a drop's are.

#include "foundation/NameText.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

class QWidget;

// Whether BUS has a portal offering FileChooser, asked without waiting: the question goes out when
// the probe is made and the answer comes through the event loop. The bus may first have to start
// the portal, or a portal may hang; until the answer has come, and when none came within BOUNDMS,
// the portal is not offered and the program's own dialog is used, so the window never waits.
class TPortalFileChooserProbe final : public QObject {
public:
    enum class TAnswer { Asking, Offered, NotOffered };

    TPortalFileChooserProbe(const QDBusConnection& bus, int boundMs, QObject* owner = nullptr);
    // The probe of a session without a message bus: nothing is asked, and no portal is offered.
    explicit TPortalFileChooserProbe(QObject* owner) : QObject(owner), answer_(TAnswer::NotOffered) {}

    [[nodiscard]] TAnswer Answer() const { return answer_; }
    [[nodiscard]] bool Offered() const { return answer_ == TAnswer::Offered; }

private:
    TAnswer answer_ = TAnswer::Asking;
};

// The session bus's probe, made (and its question sent) by the first call on the UI thread; it
// lives as long as the application. Where the session names no bus, nothing is asked.
[[nodiscard]] TPortalFileChooserProbe& SessionPortalFileChooserProbe();

struct TPortalChoice {
    enum class Outcome {
        Chosen,    // Paths holds the names chosen
        Cancelled, // the user closed the chooser (Error says how when not by Cancel): nothing is chosen
        Refused,   // a name is not a local file: Error says which and why, nothing is chosen
        Unavailable,   // the portal could not be asked, refused the call or left without answering: Error
                       // says why; another chooser may be used
        ProgramClosing // the program is closing (its event loops were told to end): nothing is chosen, nothing said
    } What = Outcome::Unavailable;
    std::vector<std::string> Paths;
    std::string Error;
};

struct TPortalRequest {
    std::string Title;
    bool Several = false;
    // Where the chooser opens (bytes); empty for its own choice.
    std::string Folder;
    // The window the chooser belongs to ("x11:<hex id>"), empty for none.
    std::string ParentWindow;
    // This machine's name, which a URI may carry as its host.
    std::string LocalHost;
};

// While it lives, the window of WIDGET (every window when none is given) takes no input, as under
// a modal dialog of its own: the portal's chooser is another program's window, which the toolkit
// cannot make modal to ours, so a click on the wheel or the window's close button would otherwise
// act while the chooser is open. Nothing is drawn.
class TPortalChooserModality {
public:
    explicit TPortalChooserModality(QWidget* widget);
    ~TPortalChooserModality();
    TPortalChooserModality(const TPortalChooserModality&) = delete;
    TPortalChooserModality& operator=(const TPortalChooserModality&) = delete;

private:
    // A dialog that is never shown on the screen but counts as modal, as the toolkit's native
    // dialogs do; gone with its window should the window go first.
    QPointer<QWidget> standIn_;
};

// Asks the portal on BUS and waits (the event loop runs) for the user's answer. The wait never
// blocks the event loop, not even for the reply to the call: should the program close meanwhile
// (a signal, the session ending), the wait ends with it, the portal is asked to close its chooser
// (without waiting), and the answer is ProgramClosing.
[[nodiscard]] TPortalChoice ChooseWithPortal(const QDBusConnection& bus, const TPortalRequest& request);

// The portal's "uris" as paths (bytes): every one a local "file:" URI, or none with the reason.
[[nodiscard]] TDroppedFiles PathsFromPortalUris(const QStringList& uris, std::string_view localHost);

// The portal's name for WINDOW's top-level window: "x11:<hex id>" under X, empty elsewhere.
[[nodiscard]] std::string PortalParentWindow(const QWidget* window);
