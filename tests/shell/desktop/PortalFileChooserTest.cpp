#include "shell/desktop/PortalFileChooser.h"

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>

namespace {

// Not in the thread sanitizer's set: the threads here are Qt's own (its D-Bus connection thread,
// which the sanitizer cannot see synchronise) and starting dbus-daemon through QProcess stops the
// sanitizer's runtime.

// A portal on a private bus that answers every OpenFile at once with the code and URIs it is
// given, and notes what it was asked.
class TFakePortal final : public QDBusVirtualObject {
public:
    void Answer(uint code, const QStringList& uris)
    {
        const std::lock_guard lock(mutex_);
        code_ = code;
        uris_ = uris;
    }

    // Takes the calls but sends no answer, as a portal whose chooser is still open.
    void Silence()
    {
        const std::lock_guard lock(mutex_);
        silent_ = true;
    }

    // Takes the calls and holds its reply to them, as a portal still starting its chooser.
    void HoldReply()
    {
        const std::lock_guard lock(mutex_);
        holding_ = true;
    }

    // Gives its name up before it replies, as a portal that crashes right after taking the call:
    // the client hears of it while it still waits for the reply.
    void LeaveBeforeReplying()
    {
        const std::lock_guard lock(mutex_);
        silent_ = true;
        leaving_ = true;
    }

    struct Asked {
        QString Parent;
        QString Title;
        QVariantMap Options;
    };
    std::vector<Asked> Calls()
    {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

    QString introspect(const QString&) const override
    {
        return QStringLiteral("<interface name=\"org.freedesktop.portal.FileChooser\">"
                              "<method name=\"OpenFile\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
                              "<arg type=\"a{sv}\" direction=\"in\"/><arg type=\"o\" direction=\"out\"/></method></interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != QStringLiteral("org.freedesktop.portal.FileChooser") ||
            message.member() != QStringLiteral("OpenFile") || message.arguments().size() != 3)
            return false;
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().at(2));
        uint code = 0;
        QStringList uris;
        bool silent = false;
        bool leaving = false;
        bool holding = false;
        {
            const std::lock_guard lock(mutex_);
            calls_.push_back({message.arguments().at(0).toString(), message.arguments().at(1).toString(), options});
            code = code_;
            uris = uris_;
            silent = silent_;
            leaving = leaving_;
            holding = holding_;
        }
        if (holding)
            return true;
        if (leaving)
            (void)QDBusConnection(connection).unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        QString sender = message.service().mid(1);
        sender.replace(u'.', u'_');
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/' +
                             options.value(QStringLiteral("handle_token")).toString();
        (void)connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
        if (silent)
            return true;
        QDBusMessage response = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                           QStringLiteral("Response"));
        response << code << QVariantMap{{QStringLiteral("uris"), uris}};
        (void)connection.send(response);
        return true;
    }

private:
    std::mutex mutex_;
    std::vector<Asked> calls_;
    uint code_ = 0;
    QStringList uris_;
    bool silent_ = false;
    bool leaving_ = false;
    bool holding_ = false;
};

using TAnswer = TPortalFileChooserProbe::TAnswer;

// A helper process ends with the test even when the test dies before its clean-up.
void EndsWithTheTest(QProcess& process)
{
    process.setChildProcessModifier([] { (void)::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// The probe's answer once it has come, the event loop running meanwhile (Asking when none came
// within 10 s).
TAnswer Settled(const TPortalFileChooserProbe& probe)
{
    const QDeadlineTimer deadline(10000);
    while (probe.Answer() == TAnswer::Asking && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return probe.Answer();
}

class PortalFileChooserTest : public testing::Test {
protected:
    // A bus of the test's own that knows no services to start: only what a test puts on it
    // answers (the machine's own portal is never started on it).
    void SetUp() override
    {
        const std::string config = dir_.writeFile(
            "bus.conf", "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                        "<busconfig><type>session</type><listen>unix:dir=" + dir_.path().string() + "</listen>"
                        "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                        "<allow own=\"*\"/></policy></busconfig>\n");
        EndsWithTheTest(bus_);
        bus_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + QString::fromStdString(config),
                                                   QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(bus_.waitForStarted(10000)) << "dbus-daemon did not start";
        while (!bus_.canReadLine())
            ASSERT_TRUE(bus_.waitForReadyRead(10000)) << "dbus-daemon gave no address";
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
    }
    void TearDown() override
    {
        QDBusConnection(QStringLiteral("portal")).unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        portalThread_.quit();
        portalThread_.wait();
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        if (hung_.state() != QProcess::NotRunning) {
            hung_.kill();
            hung_.waitForFinished(10000);
        }
        bus_.kill();
        bus_.waitForFinished(10000);
    }

    // The portal's side of the bus, with the fake registered; it answers on a thread of its own,
    // as a portal process would, so a blocking call from the client gets its answer.
    void StartPortal()
    {
        fake.moveToThread(&portalThread_);
        portalThread_.start();
        QDBusConnection portal = QDBusConnection::connectToBus(address_, QStringLiteral("portal"));
        ASSERT_TRUE(portal.isConnected());
        ASSERT_TRUE(portal.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        ASSERT_TRUE(portal.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &fake));
    }
    // A portal that has taken the name and never answers: one that hangs, or is still starting.
    void StartHungPortal()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        hung_.setProcessEnvironment(environment);
        EndsWithTheTest(hung_);
        hung_.start(QStringLiteral("dbus-test-tool"),
                    {QStringLiteral("black-hole"), QStringLiteral("--name=org.freedesktop.portal.Desktop")});
        ASSERT_TRUE(hung_.waitForStarted(10000)) << "dbus-test-tool did not start (package dbus-tests)";
        const QDeadlineTimer deadline(10000);
        while (!Client().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop")).value()) {
            ASSERT_FALSE(deadline.hasExpired()) << "the hung portal never took its name";
            ASSERT_EQ(hung_.state(), QProcess::Running) << hung_.readAllStandardError().toStdString();
            QThread::msleep(10);
        }
    }
    QDBusConnection Client() { return QDBusConnection::connectToBus(address_, QStringLiteral("client")); }

    testsupport::TempDir dir_;
    QProcess bus_;
    QProcess hung_;
    QString address_;
    QThread portalThread_;
    TFakePortal fake;
};

TEST_F(PortalFileChooserTest, NoPortalOnTheBusMeansOurOwnDialog)
{
    const TPortalFileChooserProbe probe(Client(), 2000);
    EXPECT_EQ(Settled(probe), TAnswer::NotOffered);
    EXPECT_EQ(TPortalFileChooserProbe(QDBusConnection(QStringLiteral("never-connected")), 2000).Answer(),
              TAnswer::NotOffered);
}

// A portal that never answers does not hold the window: the probe returns without its answer,
// the program's own dialog serves meanwhile, and the portal is given up after the bound.
TEST_F(PortalFileChooserTest, AHungPortalNeverHoldsTheWindow)
{
    StartHungPortal();
    const TPortalFileChooserProbe probe(Client(), 300);
    EXPECT_EQ(probe.Answer(), TAnswer::Asking) << "made without waiting for the answer";
    EXPECT_FALSE(probe.Offered()) << "the program's own dialog until the portal has answered";
    EXPECT_EQ(Settled(probe), TAnswer::NotOffered) << "given up after the bound";
}

// The portal is asked as the desktop expects (title, several or one, modal, the window, the
// folder's bytes), and each name comes back as the exact bytes of its URI.
TEST_F(PortalFileChooserTest, ChosenNamesAreTheBytesOfTheirUris)
{
    StartPortal();
    ASSERT_EQ(Settled(TPortalFileChooserProbe(Client(), 2000)), TAnswer::Offered);
    fake.Answer(0, {QStringLiteral("file:///home/u/doc-%E9t%E9.txt"), QStringLiteral("file://localhost/home/u/plain%20name.txt"),
                    QStringLiteral("file://machine/home/u/%C3%A9.txt")});
    const TPortalRequest request{"Choose files to shred", true, "/home/u/\xE9", "x11:4a0001f", "machine"};
    const TPortalChoice choice = ChooseWithPortal(Client(), request);
    ASSERT_EQ(choice.What, TPortalChoice::Outcome::Chosen) << choice.Error;
    EXPECT_EQ(choice.Paths, (std::vector<std::string>{"/home/u/doc-\xE9t\xE9.txt", "/home/u/plain name.txt",
                                                      "/home/u/\xC3\xA9.txt"}));
    const auto calls = fake.Calls();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].Parent, "x11:4a0001f");
    EXPECT_EQ(calls[0].Title, "Choose files to shred");
    EXPECT_TRUE(calls[0].Options.value("multiple").toBool());
    EXPECT_TRUE(calls[0].Options.value("modal").toBool());
    EXPECT_EQ(calls[0].Options.value("current_folder").toByteArray(), QByteArray("/home/u/\xE9\0", 10)) << "the bytes and a closing NUL";
}

TEST_F(PortalFileChooserTest, CancelAndForeignNamesChooseNothing)
{
    StartPortal();
    struct Case {
        uint code;
        QStringList uris;
        TPortalChoice::Outcome outcome;
        std::string error;
    };
    const std::vector<Case> cases = {
        {1, {}, TPortalChoice::Outcome::Cancelled, ""},
        {0, {"file:///ok.txt", "https://example.org/a.txt"}, TPortalChoice::Outcome::Refused, "https"},
        {0, {"file://elsewhere/share/a.txt"}, TPortalChoice::Outcome::Refused, "elsewhere"},
        {0, {}, TPortalChoice::Outcome::Refused, "no file"},
        // Escape or the close button: the chooser was shown and closed, no other one opens.
        {2, {}, TPortalChoice::Outcome::Cancelled, "code 2"},
    };
    for (const Case& c : cases) {
        fake.Answer(c.code, c.uris);
        const TPortalChoice choice = ChooseWithPortal(Client(), {"t", false, "", "", "machine"});
        EXPECT_EQ(choice.What, c.outcome) << c.code << " " << c.uris.join(' ').toStdString();
        EXPECT_TRUE(choice.Paths.empty());
        EXPECT_NE(choice.Error.find(c.error), std::string::npos) << choice.Error;
    }
    EXPECT_FALSE(fake.Calls().front().Options.value("multiple").toBool()) << "one file from Add file(s)";
}

// A portal that leaves the bus while its chooser is open (it crashed, the session ended) ends the
// wait, and the window is not left blocked; another chooser may be used.
TEST_F(PortalFileChooserTest, APortalThatLeavesTheBusEndsTheWait)
{
    StartPortal();
    fake.Silence();
    QTimer leave;
    QObject::connect(&leave, &QTimer::timeout, [this, &leave] {
        if (fake.Calls().empty())
            return;
        leave.stop();
        EXPECT_TRUE(QDBusConnection(QStringLiteral("portal")).unregisterService(QStringLiteral("org.freedesktop.portal.Desktop")));
    });
    leave.start(10);
    const TPortalChoice choice = ChooseWithPortal(Client(), {"t", true, "", "", "machine"});
    EXPECT_EQ(choice.What, TPortalChoice::Outcome::Unavailable);
    EXPECT_TRUE(choice.Paths.empty());
    EXPECT_NE(choice.Error.find("left the session bus"), std::string::npos) << choice.Error;
}

// The portal leaves before the reply to the call has been read: its going is heard while the
// reply is awaited, and the wait for the answer that follows does not begin.
TEST_F(PortalFileChooserTest, APortalThatLeavesBeforeItsReplyIsReadEndsTheWait)
{
    StartPortal();
    fake.LeaveBeforeReplying();
    const TPortalChoice choice = ChooseWithPortal(Client(), {"t", true, "", "", "machine"});
    EXPECT_EQ(choice.What, TPortalChoice::Outcome::Unavailable);
    EXPECT_NE(choice.Error.find("left the session bus"), std::string::npos) << choice.Error;
}

// The program closes while the chooser is open (a signal closes the window, and the quit that
// follows ends every event loop), before the portal's reply to the call and before its answer:
// the wait ends then, with nothing chosen and nothing to report. Reading a reply not yet in would
// block until the call's timeout of 30 s.
TEST_F(PortalFileChooserTest, TheProgramsCloseEndsTheWaitQuietly)
{
    StartPortal();
    // The held reply last: a portal that holds its replies holds them from then on.
    for (const bool replyHeld : {false, true}) {
        SCOPED_TRACE(replyHeld ? "the reply to the call is held" : "the reply came, the answer did not");
        if (replyHeld)
            fake.HoldReply();
        else
            fake.Silence();
        const std::size_t asked = fake.Calls().size();
        QTimer close;
        QObject::connect(&close, &QTimer::timeout, [this, &close, asked] {
            if (fake.Calls().size() == asked)
                return;
            close.stop();
            QCoreApplication::exit(0);
        });
        close.start(10);
        const QDeadlineTimer bound(10000);
        const TPortalChoice choice = ChooseWithPortal(Client(), {"t", true, "", "", "machine"});
        EXPECT_FALSE(bound.hasExpired()) << "the wait held on for the reply";
        // The loops of the later tests run again: a loop of the application's own clears the quit.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        EXPECT_EQ(choice.What, TPortalChoice::Outcome::ProgramClosing);
        EXPECT_EQ(choice.Error, "");
        EXPECT_TRUE(choice.Paths.empty());
    }
}

} // namespace
