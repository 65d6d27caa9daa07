// The baseline of the desktop benchmark: the least a Qt Widgets program does
// to show a window of the same size, and then wait. With the argument
// "text" the window also shows one line of text, which costs every program
// that shows any the start of the font database (fontconfig).
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("baseline"));
    window.resize(671, 357);
    if (argc > 1 && std::strcmp(argv[1], "text") == 0)
        (new QLabel(QStringLiteral("Target Folder(s) to randomise mp3 files"), &window))
            ->move(16, 16);
    window.show();
    return app.exec();
}
