// The least a Qt 6 program with one small window and a tray icon takes on this machine: the
// benchmark measures it beside Kestrio, so that Kestrio's own share of its memory shows.
// Nothing more than that: no text, no clipboard, no timers.
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

int main(int argc, char** argv) {
    // As Kestrio runs: on X11 whatever the session says, in the screen's own pixels.
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication application(argc, argv);

    QWidget window;
    window.setWindowTitle(QStringLiteral("floor"));
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setGeometry(624, 688, 400, 80);
    window.show();

    QPixmap pixmap(22, 22);
    pixmap.fill(QColor(0x3E, 0x55, 0x73));
    QSystemTrayIcon tray{QIcon(pixmap)};
    tray.show();

    return QApplication::exec();
}
