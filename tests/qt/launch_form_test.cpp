// "Launch MUGEN" and the shuffle tick on the real window, offscreen.
#include "test_support.h"
#include "ui/startup.h"
#include "widgets/spin_edit.h"
#include "widgets/timer.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

using test::Exists;
using test::Quoted;

namespace {
// Counts newlines, which equals the number of runs because each run's "echo" appends one empty
// line. A file that doesn't exist yet counts as 0, so this can be polled before the first run has
// written anything.
std::size_t Lines(const std::string& path) {
    if (!Exists(path))
        return 0;
    const std::string text = test::ReadFile(path);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A game that runs until the test tells it to stop (bounded, so that a
// failing test leaves nothing running for long). Every run adds a line to
// "started" and, at its end, to "ended".
class Game {
  public:
    Game() {
        test::WriteScript(Path(), test::WaitingScript("echo >> " + Quoted(dir / "started") + "\n",
                                                      dir / "stop",
                                                      "echo >> " + Quoted(dir / "ended") + "\n"));
    }
    std::string Path() const { return dir / "game.sh"; }
    QString Text() const { return QString::fromStdString(Path()); }
    bool Started() const { return Exists(dir / "started"); }
    // The stop file stays once it is written, so it ends every run that is waiting and a second
    // call has nothing left to do.
    void Stop() const {
        if (!Exists(dir / "stop"))
            test::WriteFile(dir / "stop", "");
    }
    // Ends every run of the game before its folder goes.
    void StopAll(std::size_t runs) const {
        // With "runs" at 0 the wait is over at once. Otherwise each counted run must have written
        // its line to "ended", since a script still running would lose the folder it writes to.
        Stop();
        EXPECT_TRUE(test::WaitFor([&] { return Lines(dir / "ended") >= runs; }));
    }

  private:
    test::TempDir dir;
};

// Member order matters here: "boxes" is built before "started", so a message shown during start-up
// is already recorded, and it outlives the form on the way out. TearDown runs before any member is
// destroyed, so the games end while their folder and the form still exist.
class LaunchForm : public ::testing::Test {
  protected:
    void TearDown() override { game.StopAll(runs); }
    test::BoxRecorder boxes; // the start-up may say it can't load its settings
    std::unique_ptr<TForm1> started = StartUpForm();
    TForm1& form = *started;
    Game game;
    std::size_t runs = 0;
    // Counts only presses that launch the test's own game. A path that can't start never writes to
    // "ended", and counting it would make TearDown wait for a line that doesn't come.
    void Press() {
        if (form.Control<"Edit1">()->text() == game.Text())
            ++runs;
        form.Control<"Button6">()->click();
    }
    // Waits for the form's own flag, not just for the script's end. A failed ASSERT leaves only
    // this helper; the calling test goes on.
    void EndGame() {
        game.Stop();
        ASSERT_TRUE(test::WaitFor([&] { return form.GameWatch->MugenExited.load(); }));
    }
};
} // namespace

TEST_F(LaunchForm, PressClearsTheFlagArmsTheTimerAndStartsTheGame) {
    form.Control<"Edit1">()->setText(game.Text());
    form.Control<"CSpinEdit1">()->SetText(QStringLiteral("1"));
    ASSERT_TRUE(form.GameWatch->MugenExited.load());
    ASSERT_FALSE(form.Timer1->Enabled());

    Press();
    EXPECT_FALSE(form.GameWatch->MugenExited.load());
    EXPECT_TRUE(form.Timer1->Enabled());
    EXPECT_EQ(form.Timer1->Interval(), 1000u);
    EXPECT_EQ(form.LaunchBlock().GamePath, game.Path());
    EXPECT_EQ(form.LaunchBlock().Handle, static_cast<std::uintptr_t>(form.winId()));
    EXPECT_TRUE(form.Control<"Button6">()->isEnabled());
    ASSERT_TRUE(test::WaitFor([&] { return game.Started(); }));

    // Ticks while the game runs leave the timer on; the first tick after the
    // game has ended switches it off.
    int ticks = 0;
    // The form's handler is kept and called from the counting wrapper. Replacing it outright would
    // leave nobody to switch the timer off.
    const auto tick = form.Timer1->OnTimer;
    form.Timer1->OnTimer = [&] {
        ++ticks;
        tick();
    };
    ASSERT_TRUE(test::WaitFor([&] { return ticks >= 2; }));
    EXPECT_TRUE(form.Timer1->Enabled());
    EXPECT_FALSE(form.GameWatch->MugenExited.load());
    EndGame();
    // The wrapper refers to locals of this test, so the timer has to be off before the body
    // returns.
    ASSERT_TRUE(test::WaitFor([&] { return !form.Timer1->Enabled(); }));
    EXPECT_EQ(form.Timer1->Interval(), 1000u);
}

TEST_F(LaunchForm, TheIntervalIsReadFromTheBoxAsItStands) {
    // The interval is the number times 1000, kept as 32 unsigned bits. A negative product wraps:
    // -5 gives -5000, which is 4294967296 - 5000 = 4294962296. Products above 4294967295 or below
    // -2147483648 become 4294967295, as with 4294968 and -2147484. "$" marks hexadecimal, so "$10"
    // is 16 seconds. A leading space is accepted, but a trailing one, like empty or non-numeric
    // text, falls back to 5 and rewrites the box.
    const struct {
        const char* text; // as "Setting.dat" leaves it, unclamped
        std::uint32_t ms;
        const char* shown;
    } cases[] = {
        {"90", 90000, "90"},
        {"1", 1000, "1"},
        {"9000", 9000000, "9000"},
        {"0", 0, "0"},
        {" 30", 30000, " 30"},
        {"$10", 16000, "$10"},
        {"-5", 4294962296u, "-5"},
        {"-2147483", 2147484296u, "-2147483"},
        {"4294967", 4294967000u, "4294967"},
        {"4294968", 4294967295u, "4294968"},
        {"-2147484", 4294967295u, "-2147484"},
        {"2147483647", 4294967295u, "2147483647"},
        {"", 5000, "5"},
        {"abc", 5000, "5"},
        {"30 ", 5000, "5"},
    };
    form.Control<"Edit1">()->setText(game.Text());
    // No run is stopped between cases, so the games pile up, one per case, until EndGame; TearDown
    // then waits for all of them.
    for (const auto& c : cases) {
        form.Control<"CSpinEdit1">()->SetText(QString::fromUtf8(c.text));
        Press();
        EXPECT_EQ(form.Timer1->Interval(), c.ms) << '"' << c.text << '"';
        EXPECT_TRUE(form.Timer1->Enabled());
        EXPECT_EQ(form.Control<"CSpinEdit1">()->Text(), QString::fromUtf8(c.shown))
            << '"' << c.text << '"';
    }
    EndGame();
}

TEST_F(LaunchForm, ASecondPressKeepsTheRhythmOnlyWithTheSameInterval) {
    form.Control<"Edit1">()->setText(game.Text());
    form.Control<"CSpinEdit1">()->SetText(QStringLiteral("90"));
    Press();
    // Lets more than 100 ms of the 90000 pass, so that a restarted timer would show clearly more
    // time left than "before".
    ASSERT_TRUE(test::WaitFor([&] { return form.Timer1->RemainingTime() < 89900; }));
    const auto before = form.Timer1->RemainingTime();

    Press();
    EXPECT_LE(form.Timer1->RemainingTime(), before);
    EXPECT_FALSE(form.GameWatch->MugenExited.load());

    form.Control<"CSpinEdit1">()->SetText(QStringLiteral("100"));
    Press();
    // More than 90000 ms left is possible only if the timer began again with the new 100000 ms.
    EXPECT_GT(form.Timer1->RemainingTime(), 90000);
    EndGame();
}

TEST_F(LaunchForm, TheTickSwitchesTheTimerOffOnceTheGameHasEnded) {
    // The handler is called by hand below; 90 seconds keeps a real tick from getting in between.
    // No game is started, so the flag is set by hand as well.
    form.Timer1->SetInterval(90000);
    form.Timer1->SetEnabled(true);

    // The game runs and no folder is listed: nothing to do, timer stays on.
    form.GameWatch->MugenExited.store(false);
    form.Timer1Timer(form.Timer1);
    EXPECT_TRUE(form.Timer1->Enabled());

    form.GameWatch->MugenExited.store(true);
    form.Timer1Timer(form.Timer1);
    EXPECT_FALSE(form.Timer1->Enabled());
    EXPECT_TRUE(boxes.boxes.size() <= 1); // at most the start-up's message
}

TEST_F(LaunchForm, ALaunchThatCannotStartShowsOneBoxAndTheFirstTickStopsTheTimer) {
    form.Control<"Edit1">()->setText(QStringLiteral("/nonexistent/vintorel/game"));
    form.Control<"CSpinEdit1">()->SetText(QStringLiteral("1"));
    // Start-up may already have shown a box, so the launch's own box is counted from here.
    const auto shownBefore = boxes.boxes.size();
    Press();
    ASSERT_TRUE(test::WaitFor([&] { return !form.Timer1->Enabled(); }));
    ASSERT_EQ(boxes.boxes.size(), shownBefore + 1);
    EXPECT_EQ(boxes.boxes.back().kind, TBoxKind::Error);
    // The text joins the path, the system's reason for the failure and a closing full stop.
    EXPECT_EQ(
        boxes.boxes.back().text,
        QStringLiteral("Can't open \"/nonexistent/vintorel/game\": No such file or directory."));
}

TEST_F(LaunchForm, AClickOnLaunchTakesTheFocusSoATypedValueIsClampedFirst) {
    form.Control<"Edit1">()->setText(game.Text());
    form.show();
    form.activateWindow();
    // Keyboard focus needs an active window, and the clamping checked below depends on the editor
    // really losing focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::mouseClick(form.Control<"CSpinEdit1">()->Editor(), Qt::LeftButton);
    ASSERT_TRUE(test::WaitFor([&] { return form.Control<"CSpinEdit1">()->Editor()->hasFocus(); }));
    // Selecting everything makes the typed digits replace the old value instead of being added to
    // it.
    form.Control<"CSpinEdit1">()->Editor()->selectAll();
    QTest::keyClicks(form.Control<"CSpinEdit1">()->Editor(), QStringLiteral("9000"));
    // Typing alone doesn't clamp; 9000 stands for as long as the editor has the focus.
    ASSERT_EQ(form.Control<"CSpinEdit1">()->Text(), QStringLiteral("9000"));

    // A real mouse click is needed, because the click() used by Press doesn't move the focus. The
    // editor loses it first and clamps 9000 to 6000, and only then is the interval read, giving
    // 6000000 ms.
    QTest::mouseClick(form.Control<"Button6">(), Qt::LeftButton);
    EXPECT_TRUE(form.Control<"Button6">()->hasFocus());
    EXPECT_EQ(form.Control<"CSpinEdit1">()->Text(), QStringLiteral("6000"));
    EXPECT_EQ(form.Timer1->Interval(), 6000u * 1000u);
    EXPECT_TRUE(form.Timer1->Enabled());
    EndGame();
}

TEST(LaunchFormClosing, AWindowClosedWhileItsLaunchReportsShowsNothingAndLivesOn) {
    test::BoxRecorder boxes;
    // Even rounds close the window without waiting. Odd ones first wait i % 5 ms, so rounds 1, 3,
    // 5, 7 and 9 wait 1, 3, 0, 2 and 4 ms, which varies how far the launch has got.
    for (int i = 0; i < 50; ++i) {
        auto form = StartUpForm();
        form->Control<"Edit1">()->setText(QStringLiteral("/nonexistent/vintorel/game"));
        form->Control<"Button6">()->click();
        // Sometimes the report comes while the window is there (a box),
        // sometimes after it has gone (nothing, and no crash).
        if (i % 2)
            QTest::qWait(i % 5);
        // Taken after the wait, so a box shown while the window was open is allowed; only one that
        // appears during or after its destruction fails the test.
        const auto shownBefore = boxes.boxes.size();
        form.reset();
        // Delivers whatever is still queued now that the form is gone, which is when a late report
        // would do harm.
        QCoreApplication::processEvents();
        EXPECT_EQ(boxes.boxes.size(), shownBefore);
    }
}
