/*
 * Exercises the path from an error or message to the box the user sees, and the state of a freshly
 * started form. The first three tests hold a BoxRecorder for their whole length and inspect the
 * boxes it collected. The last one goes without it, because it has to measure a real QMessageBox
 * while ShowMessage is still blocking.
 */
#include "platform/errors.h"
#include "test_support.h"
#include "ui/startup.h"
#include "widgets/application.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

TEST(Application, GuardedShowsOurErrorsAndAnEmptyBoxForOthers) {
    test::BoxRecorder boxes;
    Guarded([] { throw EWriteError("No space left on device"); });
    Guarded([] { throw std::runtime_error("not ours"); });
    // A call that throws nothing adds no box, hence two boxes for three calls. The first text also
    // gains a full stop that the thrown message lacks.
    Guarded([] {});
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].kind, TBoxKind::Error);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("No space left on device."));
    EXPECT_EQ(boxes.boxes[0].caption, ApplicationTitle());
    EXPECT_EQ(boxes.boxes[1].text, QString());
}

TEST(Application, AnExceptionLeavingAnEventIsShownAndTheLoopGoesOn) {
    test::BoxRecorder boxes;
    QObject target;
    bool later = false;
    QMetaObject::invokeMethod(
        &target, [] { throw Exception("boom"); }, Qt::QueuedConnection);
    // Qt delivers queued calls to one object in posting order, so once this one has run, the
    // throwing call before it has been handled too.
    QMetaObject::invokeMethod(
        &target, [&] { later = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(test::WaitFor([&] { return later; }));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("boom."));
}

TEST(Form, StartUpSetsTheFlagAndTheDesignedValues) {
    test::BoxRecorder boxes;
    const auto started = StartUpForm();
    TForm1& form = *started;
    EXPECT_TRUE(form.GameWatch->MugenExited.load());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Settings - Vintorel"));
    EXPECT_EQ(form.LaunchBlock().GamePath, std::string());
    const char* names[] = {"ListBox1",   "Label1",  "Button1", "Label2", "Button2",    "Label3",
                           "CSpinEdit1", "Label4",  "Label5",  "Memo1",  "Button3",    "Button4",
                           "Edit1",      "Button5", "Bevel1",  "Label6", "LinkLabel1", "Button6"};
    for (const char* name : names)
        EXPECT_NE(form.findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
}

TEST(Application, AMessageBoxIsWideEnoughForItsCaption) {
    // The real box, looked at and closed from inside its own event loop.
    int width = 0, needed = 0;
    QString caption;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        QCoreApplication::processEvents();
        width = box->width();
        caption = box->windowTitle();
        QFont bold = box->font();
        bold.setBold(true);
        needed = QFontMetrics(bold).horizontalAdvance(caption);
        box->button(QMessageBox::Ok)->click();
    });
    poll.start();
    // If the poll never finds its box, this ends the modal loop after 20 seconds; "needed" is then
    // still 0 and the assertion on it fails instead of the run hanging.
    QTimer::singleShot(20000, [] {
        if (auto* box = QApplication::activeModalWidget())
            box->close(); // never stay stuck
    });
    ShowMessage(QStringLiteral("Settings saved."));
    EXPECT_EQ(caption, ApplicationTitle());
    ASSERT_GT(needed, 0);
    // The caption, and beside it a title bar's icon and three buttons.
    EXPECT_GE(width, needed + 4 * 32);
}
