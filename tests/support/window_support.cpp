/*
 * Drives the real form without a person at it. Window writes the settings, points the start
 * directory at its temporary folder, makes the form and hands it the scripted dialogs. From then
 * on each dialog the form opens is logged and answered from the front of a queue, and the
 * destructor fails the test for answers left over.
 */
#include "window_support.h"

#include "settings/start_directory.h"
#include "settings/test_seams.h"
#include "ui/startup.h"

#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace test {

std::optional<QString> ScriptedDialogs::PickFolder(QWidget* owner,
                                                   const TFolderPickerRequest& request) {
    folderRequests.push_back(request);
    owners.push_back(owner);
    if (folderAnswers.empty()) {
        ADD_FAILURE() << "folder picker shown with no answer scripted";
        return std::nullopt;
    }
    // Both values are taken before pop_front, which destroys the element that front refers to. An
    // empty optional in the queue is a cancel, unlike an empty queue.
    const bool confirmed = folderAnswers.front().has_value();
    const QString path = folderAnswers.front().value_or(QString());
    folderAnswers.pop_front();
    if (!confirmed)
        return std::nullopt;
    return path;
}

std::optional<TOpenFileAnswer> ScriptedDialogs::OpenFile(QWidget* owner,
                                                         const TOpenFileRequest& request) {
    fileRequests.push_back(request);
    owners.push_back(owner);
    if (fileAnswers.empty()) {
        ADD_FAILURE() << "file dialog shown with no answer scripted";
        return std::nullopt;
    }
    const bool confirmed = fileAnswers.front().has_value();
    const TOpenFileAnswer answer = fileAnswers.front().value_or(TOpenFileAnswer{});
    fileAnswers.pop_front();
    if (!confirmed)
        return std::nullopt;
    return answer;
}

void ScriptedDialogs::OpenUrl(const QUrl& url) {
    openedUrls.push_back(url);
}

Window::Window(const std::string& settings) {
    start.Write("Setting.dat", settings);
    SetStartDirectoryForTests(start.Path());
    form = StartUpForm();
    // The form keeps a plain pointer to this member, so the dialogs must outlive it.
    form->Dialogs = &dialogs;
    form->show();
    EXPECT_TRUE(boxes.boxes.empty()) << "a message at start-up";
}

Window::~Window() {
    // The form goes first, so an answer it takes while closing still counts as used.
    form.reset();
    EXPECT_TRUE(dialogs.folderAnswers.empty()) << "unused folder answers";
    EXPECT_TRUE(dialogs.fileAnswers.empty()) << "unused file answers";
}

QStringList Window::Folders() const {
    QStringList items;
    for (int i = 0; i < form->Control<"ListBox1">()->count(); ++i)
        items << form->Control<"ListBox1">()->item(i)->text();
    return items;
}

void Window::Press(QWidget* button) const {
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace test
