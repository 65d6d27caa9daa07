// The stage check on a small game of the test's own (stage_tree_support.h):
// every verdict and reason, in select.def's order; the game's files missing;
// sound off; and pointing stages at the shuffle and back.
#include "commands/game_files.h"
#include "commands/stage_check.h"
#include "commands/stage_music.h"
#include "core_support.h"
#include "stage_tree_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

void MakeReadOnly(const std::string& path, bool on) {
#ifdef _WIN32
    SetFileAttributesA(path.c_str(), on ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
#else
    chmod(path.c_str(), on ? 0444 : 0644);
#endif
}

// Another program writing the file: a lock on Linux, no sharing on Windows.
class HeldForWriting {
  public:
    // The file must exist already: neither branch creates it.
    explicit HeldForWriting(const std::string& path) {
#ifdef _WIN32
        // Share mode 0 makes any other attempt to open the file fail until this handle is closed.
        handle_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
        EXPECT_NE(handle_, INVALID_HANDLE_VALUE);
#else
        fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
        // The lock belongs to this open file description, so it also conflicts with a second open
        // in the same process, which is what the test needs. It is advisory: it stops just the
        // code that asks for the lock itself.
        EXPECT_EQ(flock(fd_, LOCK_EX), 0);
#endif
    }
    ~HeldForWriting() {
#ifdef _WIN32
        CloseHandle(handle_);
#else
        // Closing the descriptor also drops the lock.
        close(fd_);
#endif
    }
    // A copy would close the same handle a second time.
    HeldForWriting(const HeldForWriting&) = delete;
    HeldForWriting& operator=(const HeldForWriting&) = delete;

  private:
#ifdef _WIN32
    HANDLE handle_;
#else
    int fd_;
#endif
};

// Each test gets a fresh tree in its own temporary folder, so a test may remove or rewrite files
// freely. The order of the members matters: dir must exist before folders fills it and game is
// named inside it.
struct GameTree : ::testing::Test {
    test::TempDir dir;
    std::vector<std::string> folders = stagetree::MakeGameTree(dir.Path());
    std::string game = dir / "mugen.exe";

    // Reads the tree anew on each call, so a test changes the files first and calls this
    // afterwards.
    TStageReport Check() { return CheckStages(game, folders); }
    // Row returns a pointer into the report. Deleting the overload for temporaries makes
    // Row(Check(), ...) a compile error instead of a dangling pointer.
    static const TStageRow* Row(const TStageReport&&, const std::string&) = delete;
    // The name must match select.def's spelling exactly, slashes and case included. The result is
    // null when no row has it.
    static const TStageRow* Row(const TStageReport& report, const std::string& stage) {
        for (const TStageRow& row : report.Rows)
            if (row.Stage == stage)
                return &row;
        return nullptr;
    }
};

TEST_F(GameTree, EveryStageGetsItsVerdictAndReasonInSelectOrder) {
    const TStageReport report = Check();
    ASSERT_FALSE(report.Problem) << *report.Problem;
    EXPECT_EQ(report.ShuffleTarget, "sound/0.mp3");
    // A fatal check, since the loop uses the report's index on kStages and would run past its end
    // if there were more rows.
    ASSERT_EQ(report.Rows.size(), std::size(stagetree::kStages)) << DescribeStages(report);
    for (std::size_t i = 0; i < report.Rows.size(); ++i) {
        const TStageRow& row = report.Rows[i];
        const stagetree::TStage& want = stagetree::kStages[i];
        SCOPED_TRACE(row.Stage + ": " + row.Reason);
        EXPECT_EQ(row.Stage, want.Named);
        EXPECT_EQ(VerdictText(row.Verdict), want.Verdict);
        EXPECT_NE(row.Reason.find(want.Reason), std::string::npos);
    }
    // Verdicts that leave something to mend give 1; a Problem gives 2, as the tests of missing
    // files show.
    EXPECT_EQ(report.ExitCode(), 1);
}

TEST_F(GameTree, SoundOffSilencesEveryStage) {
    std::string config = stagetree::kConfig;
    // The 9 is the length of "Sound = 1". The new line has a lower-case key and a trailing
    // comment, so it also checks that the reader accepts both.
    config.replace(config.find("Sound = 1"), 9, "sound = 0 ; quiet");
    test::WriteFile(dir / "data" + test::kSeparator + "mugen.cfg", config);
    const TStageReport report = Check();
    ASSERT_FALSE(report.Rows.empty());
    for (const TStageRow& row : report.Rows) {
        EXPECT_EQ(row.Verdict, TStageVerdict::Silent) << row.Stage;
        if (row.Stage == "stages/gone.def")
            continue; // its own fault comes first
        EXPECT_NE(row.Reason.find("sound is off"), std::string::npos) << row.Reason;
        EXPECT_FALSE(row.CanPoint);
    }
}

TEST_F(GameTree, WavPlaysOnceItsPluginIsListed) {
    std::string config = stagetree::kConfig;
    // Replaces just the semicolon, which turns the commented plugin line into a live one.
    config.replace(config.find(";plugin = waveplug"), 1, "");
    test::WriteFile(dir / "data" + test::kSeparator + "mugen.cfg", config);
    const TStageReport report = Check();
    EXPECT_EQ(Row(report, "stages/wav.def")->Verdict, TStageVerdict::Fixed);
}

TEST_F(GameTree, MissingGameFilesAreAProblemNotAVerdict) {
    const std::string sep(1, test::kSeparator);
    struct Case {
        const char* remove;
        const char* problem;
    };
    // The removals add up, because nothing is put back between rounds. The expected texts
    // therefore also fix which missing file is named first: mugen.cfg before the motif, and the
    // motif before select.def.
    for (const Case& c : {Case{"select.def", "Can't find"}, Case{"system.def", "motif"},
                          Case{"mugen.cfg", "Can't find data/mugen.cfg"}}) {
        std::remove((dir / "data" + sep + c.remove).c_str());
        const TStageReport report = Check();
        ASSERT_TRUE(report.Problem) << c.remove;
        EXPECT_NE(report.Problem->find(c.problem), std::string::npos) << *report.Problem;
        EXPECT_TRUE(report.Rows.empty());
        EXPECT_EQ(report.ExitCode(), 2);
    }
    // An empty path and a folder that does not exist end the same way as a missing file.
    EXPECT_EQ(CheckStages("", folders).ExitCode(), 2);
    EXPECT_EQ(CheckStages(dir / "nowhere" + sep + "mugen.exe", folders).ExitCode(), 2);
}

#ifndef _WIN32
// A FIFO where the configuration should be is a reason of its own (it is not
// read: it could block), not the system's text for no error at all.
TEST_F(GameTree, AFifoInPlaceOfAGameFileIsAProblem) {
    const std::string cfg = dir / "data" + std::string(1, test::kSeparator) + "mugen.cfg";
    std::remove(cfg.c_str());
    // Nothing ever opens the writing end, so a plain blocking open for reading would hang the test
    // here.
    ASSERT_EQ(mkfifo(cfg.c_str(), 0600), 0);
    const TStageReport report = Check();
    EXPECT_EQ(report.Problem.value_or(""), "Can't read \"" + cfg + "\": Not a regular file.");
    EXPECT_EQ(report.ExitCode(), 2);
}
#endif

TEST_F(GameTree, WithoutListedFoldersNothingIsShuffled) {
    // With no folders there is no shuffle target, so no track can be a shuffled one and there is
    // nothing to point a stage at. The verdict on fixed music does not depend on the folders.
    const TStageReport report = CheckStages(game, {});
    EXPECT_EQ(report.ShuffleTarget, "");
    EXPECT_EQ(Row(report, "stages/Shuffled.def")->Verdict, TStageVerdict::Silent);
    EXPECT_EQ(Row(report, "stages\\fixed.def")->Verdict, TStageVerdict::Fixed);
    EXPECT_FALSE(Row(report, "stages\\fixed.def")->CanPoint);
}

TEST_F(GameTree, PointingAtTheShuffleAndBackLeavesTheFileAsItWas) {
    const TStageReport before = Check();
    // Counted so that the loop cannot pass by finding no stage to point.
    int pointed = 0;
    for (const TStageRow& row : before.Rows) {
        if (!row.CanPoint)
            continue;
        SCOPED_TRACE(row.Stage);
        // The raw bytes are kept, so line ends and encoding must survive the round trip as well.
        const std::string bytes = test::ReadFile(row.StageFile);
        const TStageWrite write = PointStageAtShuffle(row.StageFile, before.ShuffleTarget);
        ASSERT_TRUE(write.Written) << write.Message;
        ++pointed;
        // The second report needs a name of its own, since the row found next points into it.
        const TStageReport after = Check();
        const TStageRow* now = Row(after, row.Stage);
        EXPECT_EQ(now->Verdict, TStageVerdict::Shuffled) << now->Reason;
        EXPECT_TRUE(now->CanRestore);
        EXPECT_FALSE(now->CanPoint);
        // Undoing the change before the next stage keeps the rows of the first report true for the
        // rest of the loop.
        const TStageWrite back = RestoreStageMusic(row.StageFile);
        ASSERT_TRUE(back.Written) << back.Message;
        EXPECT_EQ(test::ReadFile(row.StageFile), bytes);
    }
    // Silent, fixed and a number past the tracks; not the loop points, whose
    // fix is theirs to remove, nor a missing stage.
    EXPECT_EQ(pointed, 11);
    EXPECT_FALSE(Row(before, "stages/loops.def")->CanPoint);
    EXPECT_FALSE(Row(before, "stages/gone.def")->CanPoint);
}

TEST_F(GameTree, AStageOutsideTheGamesFolderIsNeverRewritten) {
    test::TempDir elsewhere;
    test::WriteFile(elsewhere / "outside.def", "[Music]\nbgmusic = fixed/theme.mp3\n");
    // Both temporary folders lie side by side.
    const std::string name =
        "../" + elsewhere.Path().substr(elsewhere.Path().find_last_of("/\\") + 1) + "/outside.def";
    // The stage is added through an extra section at the end of select.def, by a path that climbs
    // out of the game's folder.
    test::WriteFile(dir / "data" + test::kSeparator + "select.def",
                    std::string(stagetree::kSelect) + "[ExtraStages]\r\n" + name + "\r\n");
    const TStageReport report = Check();
    // The stage is still read and judged by its music; what it loses is the offer to rewrite it.
    const TStageRow* row = Row(report, name);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Verdict, TStageVerdict::Fixed) << row->Reason;
    EXPECT_FALSE(row->CanPoint);
}

TEST(StageMusicText, OnlyTheBgMusicLineChanges) {
    struct Case {
        const char* before;
        const char* pointed;
    };
    // The old line survives whole behind the semicolon, which is what makes an exact restore
    // possible. Byte order mark, indent, key case and line ends stay, and the new value takes the
    // backslash if the old one used it. Without a bgmusic line, one is added right below the
    // section's header.
    const Case cases[] = {
        {"\xEF\xBB\xBF[Music]\r\n BGMusic = kfm.mp3 ;own\r\nbgmvolume=0\r\n",
         "\xEF\xBB\xBF[Music]\r\n BGMusic = sound/0.mp3 ; Vintorel, the stage's own:  BGMusic = "
         "kfm.mp3 ;own\r\nbgmvolume=0\r\n"},
        {"[music]\nbgmusic = sound\\kfm.mp3", "[music]\nbgmusic = sound\\0.mp3 ; Vintorel, the "
                                              "stage's own: bgmusic = sound\\kfm.mp3"},
        {"[Music]\r\nbgmvolume = 80\r\n",
         "[Music]\r\nbgmusic = sound/0.mp3 ; Vintorel added this line\r\nbgmvolume = 80\r\n"},
        {"[Music]", "[Music]\r\nbgmusic = sound/0.mp3 ; Vintorel added this line"},
        {"[Music]\n", "[Music]\nbgmusic = sound/0.mp3 ; Vintorel added this line\n"},
        // The last line ending in a lone CR keeps it.
        {"[Music]\r", "[Music]\r\r\nbgmusic = sound/0.mp3 ; Vintorel added this line"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> pointed =
            PointedAtShuffle(TGameText(c.before), "sound/0.mp3");
        ASSERT_TRUE(pointed) << c.before;
        EXPECT_EQ(*pointed, c.pointed);
        // Reading the result back shows that the kept line counts as a comment and not as part of
        // the value.
        const std::string value = StageMusic(TGameText(*pointed)).BgMusic->Value;
        EXPECT_TRUE(value == "sound/0.mp3" || value == "sound\\0.mp3") << value;
        // Pointing a second time yields nothing, so the note of the stage's own line cannot be
        // buried under another one.
        EXPECT_FALSE(PointedAtShuffle(TGameText(*pointed), "sound/0.mp3"));
        EXPECT_EQ(WithOwnMusic(TGameText(*pointed)), std::optional<std::string>(c.before));
    }
    // Without a [Music] section there is no place for the line, and none is made up.
    EXPECT_FALSE(PointedAtShuffle(TGameText("[Info]\nname = x\n"), "sound/0.mp3"));
    // A comment of the stage author's own is not the marker, so there is nothing to restore.
    EXPECT_FALSE(WithOwnMusic(TGameText("[Music]\nbgmusic = x.mp3 ; mine\n")));
}

TEST_F(GameTree, AReadOnlyOrHeldStageIsLeftAsItIs) {
    const std::string stage = dir / "Stages" + test::kSeparator + "fixed.def";
    const std::string bytes = test::ReadFile(stage);
    MakeReadOnly(stage, true);
    TStageWrite write = PointStageAtShuffle(stage, "sound/0.mp3");
    EXPECT_FALSE(write.Written);
    EXPECT_NE(write.Message.find("read-only"), std::string::npos) << write.Message;
    // The file must be writable again before the next block, or HeldForWriting could fail to open
    // it and the refusal could come from the wrong cause.
    MakeReadOnly(stage, false);
    EXPECT_EQ(test::ReadFile(stage), bytes);
    {
        // The inner scope ends the hold before the file is read below; on Windows that read would
        // fail while the handle is open.
        const HeldForWriting held(stage);
        write = PointStageAtShuffle(stage, "sound/0.mp3");
        EXPECT_FALSE(write.Written);
        EXPECT_NE(write.Message.find("in use by another program"), std::string::npos)
            << write.Message;
    }
    // A refused write must leave the bytes alone, not a file cut short or half written.
    EXPECT_EQ(test::ReadFile(stage), bytes);
}

} // namespace
