#pragma once
// The application object: title, error box, and the rule that an exception
// leaving an event handler is shown and the event loop goes on.
#include <QApplication>
#include <QString>
#include <functional>

class QWidget;

class TApplication : public QApplication {
    Q_OBJECT
  public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The executable's name as a title (commands/front.h).
QString ApplicationTitle();

// Shows the error box with an exception's message (CurrentErrorMessage,
// platform/errors.h), as ErrorBoxText (commands/front.h) shows it.
void ShowException(const QString& message);

// The plain box: one OK button, no icon.
void ShowMessage(const QString& text);

// A remark that needs no answer: no box, only a line on standard error, as
// an error box leaves one.
void ShowNotice(const QString& text);

// Runs fn; an exception leaving it is shown in the error box. Event
// handlers go through this so that no exception crosses Qt's frames.
void Guarded(const std::function<void()>& fn);

// Modal boxes, replaceable by tests. A box is given its kind, caption and
// text; the real one shows a QMessageBox and waits for OK.
enum class TBoxKind { Error, Plain };
using TMessageBoxHandler =
    std::function<void(TBoxKind, const QString& caption, const QString& text)>;
// Returns the previous handler; an empty handler restores the real boxes.
TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler);
// A question with "&Yes" (the default) and "&No"; true for "&Yes". Tests
// answer it through the handler, which gets the caption and the text.
bool AskYesNo(const QString& text);
using QuestionHandler = std::function<bool(const QString& caption, const QString& text)>;
// Returns the previous handler; an empty handler restores the real box.
QuestionHandler SetQuestionHandler(QuestionHandler handler);

// The window that owns the boxes (the main window once it exists).
void SetMessageBoxOwner(QWidget* owner);
