/*
 * Checks the text rules for the program's title and error messages, what happens to exceptions in
 * guarded code and in events, and the state of a freshly started form. The text rules run from
 * tables of input and expected output. The exception tests create a recorder before anything
 * throws, then read back the boxes it collected.
 */
#include "platform/errors.h"
#include "test_support.h"
#include "ui/startup.h"
#include "widgets/application.h"

#include <QPushButton>
#include <gtest/gtest.h>

TEST(Application, TitleFromExecutableName) {
    // The name is cut at its first dot, so "a.b.c" gives "a" and ".hidden" gives nothing. Capitals
    // after the first letter are lowered, while a small first letter stays small.
    const struct {
        const char* file;
        const char* title;
    } cases[] = {
        {"Vintorel.exe", "Vintorel"},
        {"VINTOREL.EXE", "Vintorel"},
        {"vintorel", "vintorel"},
        {"a.b.c", "a"},
        {".hidden", ""},
        {"X", "X"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TitleFromExecutableName(QString::fromUtf8(c.file)), QString::fromUtf8(c.title))
            << c.file;
}

TEST(Application, ErrorBoxTextAppendsAFullStopOnlyAfterHigherCharacters) {
    // The boundary is the full stop's own code, 0x2E: "-" (0x2D) stays bare, "/" (0x2F) gets a
    // stop. An empty message stays empty.
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"", ""},       {"Disk full", "Disk full."}, {"ends.", "ends."},
        {"(x)", "(x)"}, {"trail ", "trail "},        {"slash/", "slash/."},
        {"42", "42."},  {"dash-", "dash-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorBoxText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown))
            << c.message;
}

TEST(Application, GuardedShowsOurErrorsAndAnEmptyBoxForOthers) {
    test::BoxRecorder boxes;
    Guarded([] { throw EWriteError(QStringLiteral("No space left on device")); });
    Guarded([] { throw std::runtime_error("not ours"); });
    Guarded([] {});
    // The call that throws nothing adds no box; the assertion also protects the indexing below.
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("No space left on device."));
    EXPECT_EQ(boxes.boxes[0].caption, ApplicationTitle());
    EXPECT_EQ(boxes.boxes[1].text, QString());
}

TEST(Application, AnExceptionLeavingAnEventIsShownAndTheLoopGoesOn) {
    test::BoxRecorder boxes;
    QObject target;
    bool later = false;
    QMetaObject::invokeMethod(
        &target, [] { throw Exception(QStringLiteral("boom")); }, Qt::QueuedConnection);
    // Queued calls to one object run in the order posted, so once this one has run, the throwing
    // one has been handled.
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
    EXPECT_EQ(form.LaunchBlock().GamePath, QString());
    const char* names[] = {"ListBox1",   "Label1",  "Button1", "Label2", "Button2",    "Label3",
                           "CSpinEdit1", "Label4",  "Label5",  "Memo1",  "Button3",    "Button4",
                           "Edit1",      "Button5", "Bevel1",  "Label6", "LinkLabel1", "Button6"};
    // The lookup goes by object name and gives null for a child that isn't a widget, too.
    for (const char* name : names)
        EXPECT_NE(form.findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
}
