#include "widgets/application.h"

#include "commands/front.h"
#include "platform/errors.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdio>

namespace {
TMessageBoxHandler& BoxHandler() {
    static TMessageBoxHandler handler;
    return handler;
}
QuestionHandler& AskHandler() {
    static QuestionHandler handler;
    return handler;
}
QPointer<QWidget>& BoxOwner() {
    static QPointer<QWidget> owner;
    return owner;
}

// A message box wide enough for its caption. QMessageBox fits itself to its
// text and allows the caption only a few pixels more than the text, so a
// window manager, whose title bar also holds an icon and buttons, cuts a
// short box's caption to its first letter.
class TMessageBox : public QMessageBox {
  public:
    using QMessageBox::QMessageBox;

    // Room for the icon and the buttons of a title bar beside the caption.
    static constexpr int TitleBarRoom = 160;

    int WidthForTitle() const {
        QFont titleFont = font();
        titleFont.setBold(true);
        const int wanted = QFontMetrics(titleFont).horizontalAdvance(windowTitle()) + TitleBarRoom;
        const QScreen* s = screen();
        return s ? std::min(wanted, s->availableGeometry().width()) : wanted;
    }

  protected:
    bool event(QEvent* e) override {
        const bool result = QMessageBox::event(e);
        // The box sets its own fixed size on these; widen it after them.
        if (e->type() == QEvent::Show || e->type() == QEvent::LayoutRequest) {
            const int wanted = WidthForTitle();
            if (width() < wanted)
                setFixedSize(wanted, height());
        }
        return result;
    }
};

void ShowBox(TBoxKind kind, const QString& text) {
    const QString caption = ApplicationTitle();
    if (BoxHandler()) {
        BoxHandler()(kind, caption, text);
        return;
    }
    // An error also goes to standard error, where the terminal or the
    // session's log keeps it (with Wine's lines) once the box is closed.
    if (kind == TBoxKind::Error)
        std::fprintf(stderr, "%s: %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
    TMessageBox box(kind == TBoxKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon, caption,
                    text, QMessageBox::Ok, BoxOwner());
    box.setObjectName(kind == TBoxKind::Error ? QStringLiteral("ErrorBox")
                                              : QStringLiteral("MessageBox"));
    box.exec();
}
} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Vintorel"));
    setApplicationVersion(QStringLiteral(VINTOREL_VERSION));
    setDesktopFileName(QStringLiteral("vintorel"));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    bool result = false;
    RunGuarded([&] { result = QApplication::notify(receiver, event); },
               [](const std::string& message) { ShowException(QString::fromStdString(message)); });
    return result;
}

QString ApplicationTitle() {
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QString::fromStdString(TitleFromExecutableName(name.toStdString()));
}

void ShowException(const QString& message) {
    ShowBox(TBoxKind::Error, QString::fromStdString(ErrorBoxText(message.toStdString())));
}

void ShowMessage(const QString& text) {
    ShowBox(TBoxKind::Plain, text);
}

void ShowNotice(const QString& text) {
    std::fprintf(stderr, "%s: %s\n", ApplicationTitle().toUtf8().constData(),
                 text.toUtf8().constData());
}

void Guarded(const std::function<void()>& fn) {
    RunGuarded(fn,
               [](const std::string& message) { ShowException(QString::fromStdString(message)); });
}

bool AskYesNo(const QString& text) {
    const QString caption = ApplicationTitle();
    if (AskHandler())
        return AskHandler()(caption, text);
    TMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    BoxOwner());
    box.setObjectName(QStringLiteral("QuestionBox"));
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

QuestionHandler SetQuestionHandler(QuestionHandler handler) {
    return std::exchange(AskHandler(), std::move(handler));
}

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler) {
    return std::exchange(BoxHandler(), std::move(handler));
}

void SetMessageBoxOwner(QWidget* owner) {
    BoxOwner() = owner;
}
