// The baseline of the desktop benchmark: the least a Qt Widgets program does
// to show a window of the same size, and then wait.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("baseline"));
    window.resize(671, 357);
    window.show();
    return app.exec();
}
