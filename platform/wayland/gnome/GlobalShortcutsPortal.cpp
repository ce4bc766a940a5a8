/*
 * Turns a list of wanted hot keys into one portal session at a time and passes the portal's
 * presses and answers back through callbacks. A wish goes from Want through a zero timer to Sync,
 * which asks for a session; the Response signal leads to Created, which binds the shortcuts, and a
 * second Response leads to Answered. Each D-Bus call blocks only for its immediate reply, while
 * the real outcome arrives later as a signal. The flags busy, scheduled and dirty keep one
 * exchange running at a time without losing a wish made meanwhile.
 */
#include "GlobalShortcutsPortal.h"

#include <xkbcommon/xkbcommon.h>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <cstdio>

#include "KeyTable.h"
#include "shell/WinConst.h"

namespace kestrio::wayland {

namespace {

constexpr char kService[] = "org.freedesktop.portal.Desktop";
constexpr char kPath[] = "/org/freedesktop/portal/desktop";
constexpr char kInterface[] = "org.freedesktop.portal.GlobalShortcuts";
constexpr char kRegistry[] = "org.freedesktop.host.portal.Registry";
constexpr char kRequest[] = "org.freedesktop.portal.Request";
constexpr char kSession[] = "org.freedesktop.portal.Session";
constexpr char kConnection[] = "kestrio-portal";
// The first call may wait for the bus to start the portal; later ones are answered at once.
constexpr int kStartLimitMs = 5000;
constexpr int kAnswerLimitMs = 2000;

// Looks the connection up by name, so it is usable only between connectToBus in Connect and
// disconnectFromBus.
QDBusConnection Bus() {
    return QDBusConnection(QString::fromLatin1(kConnection));
}

// QDBus::Block runs no event loop while it waits, so no slot of the Listener can be entered from
// inside a call: a Response that arrives early is delivered after the caller has returned. A
// timeout comes back as an error message, which Replied turns into false.
QDBusMessage Call(const QString& path, const char* interface, const char* method,
                  const QList<QVariant>& arguments, int limitMs = kAnswerLimitMs) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, path, QString::fromLatin1(interface), QString::fromLatin1(method));
    call.setArguments(arguments);
    return Bus().call(call, QDBus::Block, limitMs);
}

bool Replied(const QDBusMessage& answer) {
    return answer.type() == QDBusMessage::ReplyMessage;
}

// One element of a shortcut list, a(sa{sv}) on the bus.
struct WireShortcut {
    QString id;
    QVariantMap properties;
};

// Writes the fields in the order of the signature (sa{sv}); the reading operator below must keep
// the same order.
QDBusArgument& operator<<(QDBusArgument& out, const WireShortcut& shortcut) {
    out.beginStructure();
    out << shortcut.id << shortcut.properties;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, WireShortcut& shortcut) {
    in.beginStructure();
    in >> shortcut.id >> shortcut.properties;
    in.endStructure();
    return in;
}

// A result that is an object path; older portals gave some as strings.
QString PathOf(const QVariant& value) {
    return value.canConvert<QDBusObjectPath>() ? value.value<QDBusObjectPath>().path()
                                               : value.toString();
}

}  // namespace

}  // namespace kestrio::wayland

// The macro specialises a Qt template and has to stand at global scope, which is why the namespace
// is closed and opened again around it.
Q_DECLARE_METATYPE(kestrio::wayland::WireShortcut)

namespace kestrio::wayland {

std::string PortalTrigger(uint32_t modifiers, uint32_t vk) {
    const std::optional<x11::KeySym> keysym = x11::KeySymOfVk(vk);
    char name[64] = {};
    // A key without a keysym or a name gives an empty string even when modifiers are set, so
    // modifiers never stand alone as a trigger. Control and Alt with the keysym Delete give
    // "CTRL+ALT+Delete".
    if (!keysym || xkb_keysym_get_name(*keysym, name, sizeof name) <= 0) {
        return {};
    }
    std::string trigger;
    if (modifiers & Mod::Control) {
        trigger += "CTRL+";
    }
    if (modifiers & Mod::Alt) {
        trigger += "ALT+";
    }
    if (modifiers & Mod::Shift) {
        trigger += "SHIFT+";
    }
    if (modifiers & Mod::Win) {
        trigger += "LOGO+";
    }
    return trigger + name;
}

// Receives the portal's signals; QtDBus delivers signals to slots only.
class GlobalShortcutsPortal::Listener : public QObject {
    Q_OBJECT
public:
    explicit Listener(GlobalShortcutsPortal& owner) : owner(owner) {}

    // A request's object path is known before the call (the sender's name and the token),
    // so its Response is listened for first and cannot be missed.
    void Expect(const QString& token, bool isCreation) {
        // The portal builds the request path from the caller's unique name without its colon and
        // with dots as underscores: ":1.42" and the token "kestrio1" give
        // "/org/freedesktop/portal/desktop/request/1_42/kestrio1".
        QString sender = Bus().baseService().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        request = QStringLiteral("%1/request/%2/%3").arg(QLatin1String(kPath), sender, token);
        creating = isCreation;
        Bus().connect(kService, request, kRequest, QStringLiteral("Response"), this,
                      SLOT(Response(uint, QVariantMap)));
    }
    // Does nothing when no request is awaited, so Failed may call it whether or not the Response
    // has already come.
    void Forget() {
        if (!request.isEmpty()) {
            Bus().disconnect(kService, request, kRequest, QStringLiteral("Response"), this,
                             SLOT(Response(uint, QVariantMap)));
            request.clear();
        }
    }

public Q_SLOTS:
    void Activated(const QDBusObjectPath& session, const QString& id, qulonglong,
                   const QVariantMap&) {
        // A press still queued from a session closed since then carries another path and is
        // dropped; with no session open, owner.session is empty and matches no path.
        if (session.path().toStdString() == owner.session && owner.onActivated) {
            owner.onActivated(id.toStdString());
        }
    }
    void Response(uint response, const QVariantMap& results) {
        // Must come before Created, which calls Expect for the next request: forgetting afterwards
        // would cancel that new subscription instead of the finished one.
        Forget();
        if (creating) {
            owner.Created(response,
                          PathOf(results.value(QStringLiteral("session_handle"))).toStdString());
            return;
        }
        std::vector<Bound> bound;
        QList<WireShortcut> list;
        const QVariant shortcuts = results.value(QStringLiteral("shortcuts"));
        // A nested list inside a{sv} arrives as a QDBusArgument still to be decoded. When the
        // results have no shortcuts, the list stays empty and Answered reports nothing bound.
        if (shortcuts.canConvert<QDBusArgument>()) {
            shortcuts.value<QDBusArgument>() >> list;
        }
        for (const WireShortcut& shortcut : list) {
            bound.push_back({shortcut.id.toStdString(),
                             shortcut.properties.value(QStringLiteral("trigger_description"))
                                 .toString()
                                 .toStdString()});
        }
        owner.Answered(bound);
    }

private:
    GlobalShortcutsPortal& owner;
    QString request;  // the one whose Response is awaited
    // Both requests answer through the same slot; this tells CreateSession's Response from
    // BindShortcuts'.
    bool creating = false;
};

GlobalShortcutsPortal::GlobalShortcutsPortal() : listener(std::make_unique<Listener>(*this)) {}

GlobalShortcutsPortal::~GlobalShortcutsPortal() {
    // The session is closed while the named connection still exists, and the listener goes before
    // that connection does.
    CloseSession();
    listener.reset();
    QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnection));
}

std::unique_ptr<GlobalShortcutsPortal> GlobalShortcutsPortal::Connect() {
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                        QString::fromLatin1(kConnection));
    // A portal that is not running yet counts as present if the bus can start it, which the first
    // call then does.
    QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    const bool present = names && (names->isServiceRegistered(kService).value() ||
                                   names->activatableServiceNames().value().contains(kService));
    if (!present) {
        QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnection));
        return nullptr;
    }
    // The id first: the portal settles who a connection is at its first call. A portal
    // without the registry finds the id by itself, or goes without.
    const QDBusMessage registered = Call(
        kPath, kRegistry, "Register", {QString::fromLatin1(kAppId), QVariantMap()}, kStartLimitMs);
    // Only the two errors that mean there is no registry pass silently; others are printed, but
    // none stops the connection.
    if (!Replied(registered) &&
        registered.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") &&
        registered.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownInterface")) {
        std::fprintf(stderr, "kestrio: the desktop portal did not take the application id %s: %s\n",
                     kAppId, registered.errorMessage().toLocal8Bit().constData());
    }
    // Only a portal whose desktop implements global shortcuts offers the interface.
    const QDBusMessage version =
        Call(kPath, "org.freedesktop.DBus.Properties", "Get",
             {QString::fromLatin1(kInterface), QStringLiteral("version")}, kStartLimitMs);
    if (!Replied(version) || version.arguments().isEmpty() ||
        version.arguments().first().value<QDBusVariant>().variant().toUInt() == 0) {
        QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnection));
        return nullptr;
    }
    // QtDBus can marshal the list for BindShortcuts and decode the one in its answer only once
    // both types are registered.
    qDBusRegisterMetaType<WireShortcut>();
    qDBusRegisterMetaType<QList<WireShortcut>>();
    std::unique_ptr<GlobalShortcutsPortal> portal(new GlobalShortcutsPortal());
    Listener* listener = portal->listener.get();
    const bool heard =
        bus.connect(kService, kPath, kInterface, QStringLiteral("Activated"), listener,
                    SLOT(Activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    // Without the Activated signal no press would be heard, so the portal is destroyed here, and
    // its destructor drops the bus connection.
    return heard ? std::move(portal) : nullptr;
}

void GlobalShortcutsPortal::Want(std::vector<Shortcut> shortcuts) {
    wanted = std::move(shortcuts);
    dirty = true;
    if (!scheduled) {
        scheduled = true;
        // Several calls in one turn of the loop lead to one Sync, which sees the last list. The
        // listener is the timer's context, so destroying this object cancels the timer before it
        // can use a dangling pointer.
        QTimer::singleShot(0, listener.get(), [this] { Sync(); });
    }
}

void GlobalShortcutsPortal::Sync() {
    // Cleared even when busy, so that a later Want can schedule again; dirty is left set, and
    // Answered acts on it.
    scheduled = false;
    if (busy) {
        return;  // the answer syncs again
    }
    dirty = false;
    // The same shortcuts again (the program registers its hot keys anew when its settings
    // change) stay in the session they have: a new session would make the desktop let go
    // of the keys and take them again, and the two may cross.
    if (!session.empty() && wanted == inSession) {
        return;
    }
    CloseSession();
    if (wanted.empty()) {
        return;
    }
    const QString token = QStringLiteral("kestrio%1").arg(++requests);
    listener->Expect(token, true);
    // Stays set across both requests, until Answered clears it. It is set before the call because
    // Failed ends in Answered, which would otherwise be undone.
    busy = true;
    const QVariantMap options = {{QStringLiteral("handle_token"), token},
                                 {QStringLiteral("session_handle_token"), token}};
    const QDBusMessage answer = Call(kPath, kInterface, "CreateSession", {options});
    if (!Replied(answer)) {
        Failed("CreateSession: " + answer.errorMessage().toStdString());
    }
}

void GlobalShortcutsPortal::Created(uint32_t response, const std::string& made) {
    if (response != 0 || made.empty()) {
        Failed("no session (" + std::to_string(response) + ")");
        return;
    }
    session = made;
    // Takes the wish as it is now, not as it was in Sync. If A was replaced by B while the session
    // was being made, B is bound, and the Sync that dirty causes afterwards finds B in place and
    // returns.
    inSession = wanted;
    QList<WireShortcut> list;
    for (const Shortcut& shortcut : wanted) {
        QVariantMap properties = {
            {QStringLiteral("description"), QString::fromStdString(shortcut.description)}};
        // An empty trigger, as PortalTrigger gives for a key without a name, is left out, so the
        // shortcut is offered with no preferred keys.
        if (!shortcut.trigger.empty()) {
            properties.insert(QStringLiteral("preferred_trigger"),
                              QString::fromStdString(shortcut.trigger));
        }
        list.push_back({QString::fromStdString(shortcut.id), properties});
    }
    const QString token = QStringLiteral("kestrio%1").arg(++requests);
    listener->Expect(token, false);
    const QDBusMessage answer =
        Call(kPath, kInterface, "BindShortcuts",
             {QVariant::fromValue(QDBusObjectPath(QString::fromStdString(session))),
              QVariant::fromValue(list), QString(),
              QVariantMap{{QStringLiteral("handle_token"), token}}});
    if (!Replied(answer)) {
        Failed("BindShortcuts: " + answer.errorMessage().toStdString());
    }
}

void GlobalShortcutsPortal::Answered(const std::vector<Bound>& bound) {
    // Cleared before the callback, which may call Want itself; then scheduled is set and the timer
    // does the Sync instead of the line below.
    busy = false;
    if (onBound) {
        onBound(bound);
    }
    if (dirty && !scheduled) {
        Sync();
    }
}

void GlobalShortcutsPortal::Failed(const std::string& why) {
    std::fprintf(stderr, "kestrio: the desktop's global shortcuts portal: %s\n", why.c_str());
    // Stops listening first, so that a late Response to a call that timed out cannot be taken for
    // a live one. The empty answer then tells the program that nothing is bound; the same wish is
    // tried again only after another Want.
    listener->Forget();
    CloseSession();
    Answered({});
}

void GlobalShortcutsPortal::CloseSession() {
    if (session.empty()) {
        return;
    }
    // Its shortcuts go with it.
    Call(QString::fromStdString(session), kSession, "Close", {});
    // Forgotten whatever Close answered, so the next Sync cannot mistake the old session for one
    // that still holds the wanted shortcuts.
    session.clear();
    inSession.clear();
}

}  // namespace kestrio::wayland

#include "GlobalShortcutsPortal.moc"
