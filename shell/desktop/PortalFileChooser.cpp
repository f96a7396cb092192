#include "shell/desktop/PortalFileChooser.h"

#include "shell/QtBytes.h"
#include "shell/desktop/SessionBusConnection.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QVariantMap>
#include <QWidget>

#include <optional>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// Catches the request's Response signal and ends the wait.
class TResponseWaiter final : public QObject {
    Q_OBJECT
public:
    explicit TResponseWaiter(QEventLoop& loop) : loop_(loop) {}

    bool Answered = false;
    uint Code = 2;
    QVariantMap Results;

public slots:
    void Response(uint code, const QVariantMap& results)
    {
        Answered = true;
        Code = code;
        Results = results;
        loop_.quit();
    }

private:
    QEventLoop& loop_;
};

QStringList UrisOf(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        QStringList uris;
        value.value<QDBusArgument>() >> uris;
        return uris;
    }
    return value.toStringList();
}

// The path the portal gives the request of TOKEN made from BUS.
QString RequestPath(const QDBusConnection& bus, const QString& token)
{
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    return kPath + QStringLiteral("/request/") + sender + u'/' + token;
}

// Asks the portal to close the chooser of the request at PATH, as the program ends while it is
// open; the call is sent and never waited for.
void CloseRequest(QDBusConnection& connection, const QString& path)
{
    (void)connection.send(QDBusMessage::createMethodCall(kService, path, kRequest, QStringLiteral("Close")));
}

} // namespace

TPortalFileChooserProbe::TPortalFileChooserProbe(const QDBusConnection& bus, int boundMs, QObject* owner)
    : QObject(owner)
{
    if (!bus.isConnected()) {
        answer_ = TAnswer::NotOffered;
        return;
    }
    // Introspection starts a portal the bus knows how to start, and lists what it offers. A
    // portal that does not answer within the bound ends the call with an error, so the answer is
    // always in by then.
    const QDBusMessage introspect = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(introspect, boundMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QString> reply = *call;
        answer_ = !reply.isError() && reply.value().contains(QStringLiteral("\"") + kInterface + u'"') ? TAnswer::Offered
                                                                                                       : TAnswer::NotOffered;
        call->deleteLater();
    });
}

TPortalFileChooserProbe& SessionPortalFileChooserProbe()
{
    // Long enough for a portal the bus has to start, short enough that one that hangs is soon
    // given up; the program's own dialog serves meanwhile.
    constexpr int kBoundMs = 3000;
    static QPointer<TPortalFileChooserProbe> probe;
    if (!probe.isNull())
        return *probe;
    QObject* const owner = QCoreApplication::instance();
    if (const std::optional<QDBusConnection> bus = NamedSessionBus())
        probe = new TPortalFileChooserProbe(*bus, kBoundMs, owner);
    else
        probe = new TPortalFileChooserProbe(owner);
    return *probe;
}

TDroppedFiles PathsFromPortalUris(const QStringList& uris, std::string_view localHost)
{
    std::string list;
    for (const QString& uri : uris)
        list += Utf8Bytes(uri) + "\r\n";
    TDroppedFiles files = LocalFilesFromUriList(list, localHost);
    if (files.Paths.empty() && files.Error.empty())
        files.Error = "no file in the answer";
    return files;
}

std::string PortalParentWindow(const QWidget* window)
{
    if (window == nullptr || QGuiApplication::platformName() != QStringLiteral("xcb"))
        return {};
    return "x11:" + QByteArray::number(static_cast<qulonglong>(window->window()->winId()), 16).toStdString();
}

TPortalChooserModality::TPortalChooserModality(QWidget* widget)
{
    QWidget* window = widget != nullptr ? widget->window() : nullptr;
    auto* standIn = new QWidget(window, Qt::Dialog);
    standIn->setAttribute(Qt::WA_DontShowOnScreen);
    standIn->setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    standIn->show();
    standIn_ = standIn;
}

TPortalChooserModality::~TPortalChooserModality() { delete standIn_.data(); }

TPortalChoice ChooseWithPortal(const QDBusConnection& bus, const TPortalRequest& request)
{
    TPortalChoice choice;
    if (!bus.isConnected()) {
        choice.What = TPortalChoice::Outcome::Unavailable;
        choice.Error = "no session bus";
        return choice;
    }
    const QString token = QStringLiteral("korvex%1").arg(QRandomGenerator::global()->generate());
    QEventLoop loop;
    TResponseWaiter waiter(loop);
    QDBusConnection connection = bus;
    QString requestPath = RequestPath(bus, token);
    // Listening before asking: the answer can come before the call's reply is read.
    connection.connect(kService, requestPath, kRequest, QStringLiteral("Response"), &waiter,
                       SLOT(Response(uint, QVariantMap)));
    // A portal that leaves the bus (it crashed, the session ends) never answers: the wait ends
    // with it, or the window would stay blocked.
    // It may leave while the call's reply is awaited, before the wait for the answer begins: a
    // quit then would be lost, so its going is kept.
    bool portalLeft = false;
    QDBusServiceWatcher portalGone(kService, connection, QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&portalGone, &QDBusServiceWatcher::serviceUnregistered, &loop, [&portalLeft, &loop] {
        portalLeft = true;
        loop.quit();
    });

    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("multiple"), request.Several);
    options.insert(QStringLiteral("modal"), true);
    if (!request.Folder.empty()) {
        // A byte array ending in NUL: the folder's exact bytes.
        QByteArray folder = QByteArray::fromStdString(request.Folder);
        folder.append('\0');
        options.insert(QStringLiteral("current_folder"), folder);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("OpenFile"));
    call << QString::fromStdString(request.ParentWindow) << QString::fromStdString(request.Title) << options;
    QDBusPendingReply<QDBusObjectPath> reply = connection.asyncCall(call, 30000);
    // The window keeps painting while the portal starts.
    QDBusPendingCallWatcher watcher(reply);
    QEventLoop replyLoop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &replyLoop, &QEventLoop::quit);
    if (!reply.isFinished())
        replyLoop.exec();
    // The loop ended with no reply: the program is closing (reading the reply now would block
    // until the call's timeout).
    if (!reply.isFinished()) {
        connection.disconnect(kService, requestPath, kRequest, QStringLiteral("Response"), &waiter,
                              SLOT(Response(uint, QVariantMap)));
        CloseRequest(connection, requestPath);
        choice.What = TPortalChoice::Outcome::ProgramClosing;
        return choice;
    }
    if (reply.isError()) {
        connection.disconnect(kService, requestPath, kRequest, QStringLiteral("Response"), &waiter,
                              SLOT(Response(uint, QVariantMap)));
        choice.What = TPortalChoice::Outcome::Unavailable;
        choice.Error = Utf8Bytes(reply.error().name() + QStringLiteral(": ") + reply.error().message());
        return choice;
    }
    // An older portal picks its own path.
    if (const QString given = reply.value().path(); given != requestPath) {
        connection.disconnect(kService, requestPath, kRequest, QStringLiteral("Response"), &waiter,
                              SLOT(Response(uint, QVariantMap)));
        requestPath = given;
        connection.connect(kService, requestPath, kRequest, QStringLiteral("Response"), &waiter,
                           SLOT(Response(uint, QVariantMap)));
    }
    if (!waiter.Answered && !portalLeft)
        loop.exec();
    connection.disconnect(kService, requestPath, kRequest, QStringLiteral("Response"), &waiter,
                          SLOT(Response(uint, QVariantMap)));
    if (!waiter.Answered && !portalLeft) {
        CloseRequest(connection, requestPath);
        choice.What = TPortalChoice::Outcome::ProgramClosing;
        return choice;
    }
    if (!waiter.Answered) {
        choice.What = TPortalChoice::Outcome::Unavailable;
        choice.Error = "the desktop's portal left the session bus without answering";
        return choice;
    }
    // 1 is Cancel; 2 is any other end the user gave it (Escape, the close button): the chooser
    // was shown and closed, so nothing is chosen and no other chooser is opened.
    if (waiter.Code != 0) {
        choice.What = TPortalChoice::Outcome::Cancelled;
        if (waiter.Code != 1)
            choice.Error = "the file chooser ended with code " + std::to_string(waiter.Code);
        return choice;
    }
    TDroppedFiles files = PathsFromPortalUris(UrisOf(waiter.Results.value(QStringLiteral("uris"))), request.LocalHost);
    if (!files.Error.empty()) {
        choice.What = TPortalChoice::Outcome::Refused;
        choice.Error = files.Error;
        return choice;
    }
    choice.What = TPortalChoice::Outcome::Chosen;
    choice.Paths = std::move(files.Paths);
    return choice;
}

#include "PortalFileChooser.moc"
