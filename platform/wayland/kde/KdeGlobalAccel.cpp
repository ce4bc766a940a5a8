#include "KdeGlobalAccel.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>

#include <array>
#include <cstdlib>
#include <cstring>

#include "KeyTable.h"
#include "shell/WinConst.h"

namespace kestrio::wayland {

namespace {

constexpr char kService[] = "org.kde.kglobalaccel";
constexpr char kPath[] = "/kglobalaccel";
constexpr char kInterface[] = "org.kde.KGlobalAccel";
constexpr char kComponentInterface[] = "org.kde.kglobalaccel.Component";
constexpr char kComponent[] = "kestrio";
constexpr char kComponentLabel[] = "Kestrio";
// The service answers at once; a hung one must not hold the program's start for long.
constexpr int kAnswerLimitMs = 2000;
// setShortcut's flags: the shortcut's program is running, and the keys are the ones given
// (not those the service saved from an earlier run).
constexpr uint kSetPresent = 2;
constexpr uint kNoAutoloading = 4;

constexpr int kKeypad = Qt::KeypadModifier;

struct KeyRow {
    x11::KeySym keysym;
    int qtKey;
};

// Keysyms whose Qt key is not their own code (Latin-1 ones are, upper-cased).
constexpr std::array kQtKeys = {
    KeyRow{0xff08, Qt::Key_Backspace},
    KeyRow{0xff09, Qt::Key_Tab},
    KeyRow{0xff0b, Qt::Key_Clear},
    KeyRow{0xff0d, Qt::Key_Return},
    KeyRow{0xff13, Qt::Key_Pause},
    KeyRow{0xffe5, Qt::Key_CapsLock},
    KeyRow{0xff1b, Qt::Key_Escape},
    KeyRow{0xff55, Qt::Key_PageUp},
    KeyRow{0xff56, Qt::Key_PageDown},
    KeyRow{0xff57, Qt::Key_End},
    KeyRow{0xff50, Qt::Key_Home},
    KeyRow{0xff51, Qt::Key_Left},
    KeyRow{0xff52, Qt::Key_Up},
    KeyRow{0xff53, Qt::Key_Right},
    KeyRow{0xff54, Qt::Key_Down},
    KeyRow{0xff60, Qt::Key_Select},
    KeyRow{0xff62, Qt::Key_Execute},
    KeyRow{0xff61, Qt::Key_Print},
    KeyRow{0xff63, Qt::Key_Insert},
    KeyRow{0xffff, Qt::Key_Delete},
    KeyRow{0xff6a, Qt::Key_Help},
    KeyRow{0xffeb, Qt::Key_Super_L},
    KeyRow{0xffec, Qt::Key_Super_R},
    KeyRow{0xff67, Qt::Key_Menu},
    KeyRow{0x1008ff2f, Qt::Key_Sleep},
    KeyRow{0xffaa, kKeypad | Qt::Key_Asterisk},
    KeyRow{0xffab, kKeypad | Qt::Key_Plus},
    KeyRow{0xffac, kKeypad | Qt::Key_Comma},
    KeyRow{0xffad, kKeypad | Qt::Key_Minus},
    KeyRow{0xffae, kKeypad | Qt::Key_Period},
    KeyRow{0xffaf, kKeypad | Qt::Key_Slash},
    KeyRow{0xff7f, Qt::Key_NumLock},
    KeyRow{0xff14, Qt::Key_ScrollLock},
    KeyRow{0x1008ff26, Qt::Key_Back},
    KeyRow{0x1008ff27, Qt::Key_Forward},
    KeyRow{0x1008ff29, Qt::Key_Refresh},
    KeyRow{0x1008ff28, Qt::Key_Stop},
    KeyRow{0x1008ff1b, Qt::Key_Search},
    KeyRow{0x1008ff30, Qt::Key_Favorites},
    KeyRow{0x1008ff18, Qt::Key_HomePage},
    KeyRow{0x1008ff12, Qt::Key_VolumeMute},
    KeyRow{0x1008ff11, Qt::Key_VolumeDown},
    KeyRow{0x1008ff13, Qt::Key_VolumeUp},
    KeyRow{0x1008ff17, Qt::Key_MediaNext},
    KeyRow{0x1008ff16, Qt::Key_MediaPrevious},
    KeyRow{0x1008ff15, Qt::Key_MediaStop},
    KeyRow{0x1008ff14, Qt::Key_MediaPlay},
    KeyRow{0x1008ff19, Qt::Key_LaunchMail},
    KeyRow{0x1008ff32, Qt::Key_LaunchMedia},
    KeyRow{0x1008ff33, Qt::Key_Launch0},
    KeyRow{0x1008ff1d, Qt::Key_Calculator},
};

constexpr x11::KeySym kXkF1 = 0xffbe;
constexpr x11::KeySym kXkF24 = 0xffd5;
constexpr x11::KeySym kXkKp0 = 0xffb0;
constexpr x11::KeySym kXkKp9 = 0xffb9;

int QtKeyOfKeySym(x11::KeySym keysym) {
    if (keysym >= 0x20 && keysym <= 0x7e) {
        return keysym >= 'a' && keysym <= 'z' ? static_cast<int>(keysym - 0x20)
                                              : static_cast<int>(keysym);
    }
    if (keysym >= kXkF1 && keysym <= kXkF24) {
        return Qt::Key_F1 + static_cast<int>(keysym - kXkF1);
    }
    if (keysym >= kXkKp0 && keysym <= kXkKp9) {
        return kKeypad | (Qt::Key_0 + static_cast<int>(keysym - kXkKp0));
    }
    for (const KeyRow& row : kQtKeys) {
        if (row.keysym == keysym) {
            return row.qtKey;
        }
    }
    return 0;
}

QDBusMessage Ask(const QString& path, const QString& interface, const QString& method,
                 const QList<QVariant>& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, path, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, kAnswerLimitMs);
}

}  // namespace

int QtKeyOf(uint32_t modifiers, uint32_t vk) {
    const std::optional<x11::KeySym> keysym = x11::KeySymOfVk(vk);
    const int key = keysym ? QtKeyOfKeySym(*keysym) : 0;
    if (key == 0) {
        return 0;
    }
    int code = key;
    if (modifiers & Mod::Control) {
        code |= Qt::ControlModifier;
    }
    if (modifiers & Mod::Shift) {
        code |= Qt::ShiftModifier;
    }
    if (modifiers & Mod::Alt) {
        code |= Qt::AltModifier;
    }
    if (modifiers & Mod::Win) {
        code |= Qt::MetaModifier;
    }
    return code;
}

// Receives the service's signal; QtDBus delivers signals to slots only.
class KdeGlobalAccel::Listener : public QObject {
    Q_OBJECT
public:
    explicit Listener(KdeGlobalAccel& owner) : owner(owner) {}

public Q_SLOTS:
    void Pressed(const QString& component, const QString& action, qlonglong /*timestamp*/) {
        if (component == QLatin1String(kComponent) && owner.onPressed) {
            owner.onPressed(action.toStdString());
        }
    }

private:
    KdeGlobalAccel& owner;
};

KdeGlobalAccel::KdeGlobalAccel() : listener(std::make_unique<Listener>(*this)) {}

KdeGlobalAccel::~KdeGlobalAccel() = default;

std::unique_ptr<KdeGlobalAccel> KdeGlobalAccel::Connect() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    if (!names) {
        return nullptr;
    }
    bool present = names->isServiceRegistered(kService).value();
    // In a Plasma session the service may not have started yet; the bus starts it on the
    // first call. Elsewhere an installed but idle service is no desktop's.
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    if (!present && desktop && std::strstr(desktop, "KDE")) {
        present = names->activatableServiceNames().value().contains(kService);
    }
    if (!present) {
        return nullptr;
    }
    qDBusRegisterMetaType<QList<int>>();
    return std::unique_ptr<KdeGlobalAccel>(new KdeGlobalAccel());
}

bool KdeGlobalAccel::Register(const std::string& action, const std::string& label, int qtKey) {
    // Plasma 6.7's service gives a key another component holds to a second one as well, and
    // answers setShortcut as if it were free: whether it is taken is asked first.
    const QDBusMessage available =
        Ask(kPath, kInterface, QStringLiteral("isGlobalShortcutAvailable"),
            {qtKey, QString(kComponent)});
    if (available.type() == QDBusMessage::ReplyMessage && !available.arguments().isEmpty() &&
        !available.arguments().first().toBool()) {
        return false;
    }
    const QStringList id = {kComponent, QString::fromStdString(action), kComponentLabel,
                            QString::fromStdString(label)};
    // doRegister sends no answer; the bus keeps a connection's calls in order, so the service
    // has it before setShortcut.
    QDBusMessage announce =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("doRegister"));
    announce.setArguments({id});
    if (!QDBusConnection::sessionBus().send(announce)) {
        return false;
    }
    const QList<int> keys = {qtKey};
    const QDBusMessage answer =
        Ask(kPath, kInterface, QStringLiteral("setShortcut"),
            {id, QVariant::fromValue(keys), QVariant::fromValue(kSetPresent | kNoAutoloading)});
    const bool given = answer.type() == QDBusMessage::ReplyMessage &&
                       !answer.arguments().isEmpty() &&
                       qdbus_cast<QList<int>>(answer.arguments().first()) == keys;
    // A shortcut whose presses would never be heard is no hot key either.
    if (!given || !Listen()) {
        Unregister(action);
        return false;
    }
    return true;
}

void KdeGlobalAccel::Unregister(const std::string& action) {
    Ask(kPath, kInterface, QStringLiteral("unregister"),
        {QString(kComponent), QString::fromStdString(action)});
}

bool KdeGlobalAccel::Listen() {
    if (listening) {
        return true;
    }
    // The component exists once it has a shortcut.
    const QDBusMessage answer =
        Ask(kPath, kInterface, QStringLiteral("getComponent"), {QString(kComponent)});
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
        return false;
    }
    const QString path = qdbus_cast<QDBusObjectPath>(answer.arguments().first()).path();
    listening = QDBusConnection::sessionBus().connect(
        kService, path, kComponentInterface, QStringLiteral("globalShortcutPressed"),
        listener.get(), SLOT(Pressed(QString, QString, qlonglong)));
    return listening;
}

}  // namespace kestrio::wayland

#include "KdeGlobalAccel.moc"
