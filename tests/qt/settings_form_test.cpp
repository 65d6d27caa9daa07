// "Setting.dat" through the window: loading in the constructor, "&Save",
// and the failures, on real files in a start directory of their own.
#include "platform/errors.h"
#include "settings/settings_place.h"
#include "settings/start_directory.h"
#include "settings/string_list.h"
#include "settings/test_seams.h"
#include "settings_support.h"
#include "test_support.h"
#include "ui/startup.h"
#include "widgets/application.h"
#include "widgets/spin_edit.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::string_literals;

namespace {

const QString CantLoad = QStringLiteral("Can't load \"Setting.dat\"");
const QString Saved = QStringLiteral("Settings saved.");
// A save of the untouched window gives a UTF-8 mark, the game path and the interval, each line
// closed by CR LF, with no folder lines. The literal is split after the mark because c is a hex
// digit and would otherwise be read into the \xBF escape.
const std::string DesignedBytes = "\xEF\xBB\xBF"
                                  "c:\\mugen\\mugen.exe\r\n90\r\n";

QStringList Entries(const TForm1& form) {
    QStringList entries;
    for (int i = 0; i < form.Control<"ListBox1">()->count(); ++i)
        entries.append(form.Control<"ListBox1">()->item(i)->text());
    return entries;
}

// The names in a folder, links included whether or not they lead anywhere.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// Each test starts "the program" in a fresh folder of its own.
class SettingsForm : public ::testing::Test {
  protected:
    // The directory member is built before this body runs, so its path is ready, and the start
    // directory is set before a test builds its window, which loads the file during construction.
    SettingsForm() { SetStartDirectoryForTests(dir.Path()); }

    std::string SettingPath() const { return dir / "Setting.dat"; }
    QString ShownSettingPath() const { return QString::fromStdString(SettingPath()); }

    test::TempDir dir;
    test::BoxRecorder boxes;
};

} // namespace

TEST_F(SettingsForm, NoFileShowsCantLoadBeforeTheWindowAndKeepsTheDesignedValues) {
    const struct {
        const char* what;
        std::function<void(const test::TempDir&)> make;
    } cases[] = {
        {"missing", [](const test::TempDir&) {}},
        {"a directory", [](const test::TempDir& d) { mkdir((d / "Setting.dat").c_str(), 0755); }},
        {"a dangling link",
         [](const test::TempDir& d) { (void)!symlink("gone", (d / "Setting.dat").c_str()); }},
    };
    for (const auto& c : cases) {
        test::TempDir start;
        SetStartDirectoryForTests(start.Path());
        c.make(start);
        // Taken after the case is set up and compared at the end: the start must neither add a
        // file nor remove the directory or link it found.
        const auto before = Names(start.Path());
        boxes.boxes.clear();
        const auto started = StartUpForm();
        TForm1& form = *started;
        ASSERT_EQ(boxes.boxes.size(), 1u) << c.what;
        EXPECT_EQ(boxes.boxes[0].kind, TBoxKind::Plain);
        EXPECT_EQ(boxes.boxes[0].caption, ApplicationTitle());
        EXPECT_EQ(boxes.boxes[0].text, CantLoad);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.Control<"Edit1">()->text(), QStringLiteral("c:\\mugen\\mugen.exe"))
            << c.what;
        EXPECT_EQ(form.Control<"CSpinEdit1">()->Text(), QStringLiteral("90")) << c.what;
        EXPECT_EQ(form.Control<"ListBox1">()->count(), 0) << c.what;
        EXPECT_EQ(Names(start.Path()), before) << c.what;
    }
}

TEST_F(SettingsForm, LinesFillTheControlsVerbatim) {
    const struct {
        std::string bytes;
        const char* edit;
        const char* interval;
        std::vector<const char*> entries;
    } cases[] = {
        {"c:\\g.exe\r\n90\r\n", "c:\\g.exe", "90", {}},
        {"/g\n abc \n/a\n\n/a\n", "/g", " abc ", {"/a", "", "/a"}},
        {"/g\r\n99999\r\n/x\r\n\r\n", "/g", "99999", {"/x", ""}},
        {"/g\r\n-5\r\n/x", "/g", "-5", {"/x"}},
        {"\r\n\r\n", "", "", {}},
        {"\xFF\xFE/\0g\0\n\0$\0F\0\n\0/\0\xFC\0"s, "/g", "$F", {"/\xC3\xBC"}},
    };
    for (const auto& c : cases) {
        test::WriteFile(SettingPath(), c.bytes);
        const auto started = StartUpForm();
        TForm1& form = *started;
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_EQ(form.Control<"Edit1">()->text(), QString::fromUtf8(c.edit));
        // Text is compared, not Value, because reading the value of a text such as " abc " would
        // replace it by the box's minimum.
        EXPECT_EQ(form.Control<"CSpinEdit1">()->Text(), QString::fromUtf8(c.interval));
        QStringList entries;
        for (const char* e : c.entries)
            entries.append(QString::fromUtf8(e));
        EXPECT_EQ(Entries(form), entries);
        EXPECT_EQ(test::ReadFile(SettingPath()), c.bytes) << "read, never written";
    }
}

TEST_F(SettingsForm, AFileTooShortOrThatCannotBeOpenedFailsTheStart) {
    const auto path = SettingPath();
    const QString loopReason = QStringLiteral("Too many levels of symbolic links");
    const struct {
        const char* what;
        std::function<void()> make;
        bool indexError;
        QString message;
    } cases[] = {
        {"zero bytes", [&] { test::WriteFile(path, ""); }, true,
         QStringLiteral("List index out of bounds (0)")},
        {"only a mark", [&] { test::WriteFile(path, "\xEF\xBB\xBF"); }, true,
         QStringLiteral("List index out of bounds (0)")},
        {"one line", [&] { test::WriteFile(path, "c:\\mugen\\mugen.exe\r\n"); }, true,
         QStringLiteral("List index out of bounds (1)")},
        {"NUL in line 2",
         [&] {
             // The s suffix covers the joined literal and keeps the NUL in the file. Reading stops
             // at that NUL, so only "a" is left as a line and index 1 is missing, although 90
             // follows in the bytes.
             test::WriteFile(path, "a\r\n\0"
                                   "90\r\n"s);
         },
         true, QStringLiteral("List index out of bounds (1)")},
        {"a link that loops", [&] { (void)!symlink("Setting.dat", path.c_str()); }, false,
         QStringLiteral("Cannot open file \"%1\". %2").arg(ShownSettingPath(), loopReason)},
        {"a FIFO", [&] { mkfifo(path.c_str(), 0644); }, false,
         QStringLiteral("Cannot open file \"%1\". Not a regular file").arg(ShownSettingPath())},
    };
    for (const auto& c : cases) {
        // Clears what the last case made, since an entry left behind would make symlink or mkfifo
        // fail. For a link, unlink removes the link itself and does not follow it.
        unlink(path.c_str());
        c.make();
        QString message;
        bool indexError = false;
        try {
            // Has to throw; a normal return reaches the failure on the next line, and an exception
            // of a type not caught below fails the test too. An ordinary blocking open of the FIFO
            // would hang here, as nothing writes to it.
            StartUpForm();
            ADD_FAILURE() << c.what << ": started";
        } catch (const EStringListError& e) {
            indexError = true;
            message = QString::fromStdString(e.Message());
        } catch (const EFOpenError& e) {
            message = QString::fromStdString(e.Message());
        }
        EXPECT_EQ(indexError, c.indexError) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
        EXPECT_TRUE(boxes.boxes.empty()) << c.what << ": the process entry shows it";
    }
}

TEST_F(SettingsForm, AFileLockedByAnotherProcessFailsTheStart) {
    test::WriteFile(SettingPath(), DesignedBytes);
    test::LockHolder holder(SettingPath());
    EXPECT_THROW(StartUpForm(), EFOpenError);
}

TEST_F(SettingsForm, SaveWritesTheExactBytesBeforeSayingSo) {
    const auto started = StartUpForm();
    TForm1& form = *started; // no file: designed values
    ASSERT_EQ(boxes.boxes.size(), 1u);
    std::vector<std::string> onDiskWhenShown;
    // Reads the file at the moment the message comes up, so a program that spoke first and wrote
    // afterwards would leave no file to read on the first click.
    const auto previous = SetMessageBoxHandler([&](TBoxKind, const QString&, const QString& text) {
        if (text == Saved)
            onDiskWhenShown.push_back(test::ReadFile(SettingPath()));
    });
    form.Control<"Button3">()->click();
    form.Control<"Button3">()->click(); // nothing changed: the same file again
    // The handler holds references to local variables, so it has to be replaced before they go out
    // of scope.
    SetMessageBoxHandler(previous);
    ASSERT_EQ(onDiskWhenShown.size(), 2u);
    EXPECT_EQ(onDiskWhenShown[0], DesignedBytes);
    EXPECT_EQ(onDiskWhenShown[1], DesignedBytes);
    EXPECT_EQ(test::ReadFile(SettingPath()), DesignedBytes);
}

TEST_F(SettingsForm, ASavedFileBringsEverythingBackAtTheNextStart) {
    const QString game = QStringLiteral("/home/j\u00fcrgen/My Games/\"mugen\" $(x);.exe");
    // Besides odd characters, the rows include an empty one, two equal ones and one of 50001
    // characters; all must return in this order.
    const QStringList folders = {QStringLiteral("/music/\u65e5\u672c"),
                                 QString(),
                                 QStringLiteral("/music/a"),
                                 QStringLiteral("/music/a"),
                                 QStringLiteral("/"),
                                 QStringLiteral("C:\\Music\\Stage"),
                                 QStringLiteral("/m/\U0001F600 \\ : *"),
                                 QStringLiteral("/") + QString(50000, QLatin1Char('d'))};
    // The interval is saved as text, not as a number: "abc" and the empty text have no value, yet
    // each must come back character for character.
    for (const QString& interval : {QStringLiteral("abc"), QStringLiteral("7000"), QString(),
                                    QStringLiteral(" 0x10 "), QStringLiteral("-1")}) {
        {
            // This window is destroyed at the end of the block, so the next one can know the
            // values only from the file. From the second interval on, it has itself loaded the
            // last round's file, which is why the list is cleared before rows are added.
            const auto started = StartUpForm();
            TForm1& form = *started;
            form.Control<"Edit1">()->setText(game);
            form.Control<"CSpinEdit1">()->SetText(interval);
            form.Control<"ListBox1">()->clear();
            form.Control<"ListBox1">()->addItems(folders);
            boxes.boxes.clear();
            form.Control<"Button3">()->click();
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].text, Saved);
        }
        boxes.boxes.clear();
        const auto started = StartUpForm();
        TForm1& next = *started;
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_EQ(next.Control<"Edit1">()->text(), game);
        EXPECT_EQ(next.Control<"CSpinEdit1">()->Text(), interval);
        EXPECT_EQ(Entries(next), folders);
    }
}

TEST_F(SettingsForm, AFailedSaveShowsTheErrorAndTheProgramGoesOn) {
    const auto started = StartUpForm();
    TForm1& form = *started;
    boxes.boxes.clear();
    const auto path = SettingPath();
    // The first case fails at opening, since a directory can't be opened for writing. In the
    // second the link leads to a device that can be opened but answers a write with "no space
    // left", so the message speaks of writing, not creating.
    const struct {
        const char* what;
        std::function<void()> make;
        QString text;
    } cases[] = {
        {"a directory in its place", [&] { mkdir(path.c_str(), 0755); },
         QStringLiteral("Cannot create file \"%1\". Is a directory.").arg(ShownSettingPath())},
        {"a disk that is full", [&] { (void)!symlink("/dev/full", path.c_str()); },
         QStringLiteral("Cannot write file \"%1\". No space left on device.")
             .arg(ShownSettingPath())},
    };
    for (const auto& c : cases) {
        c.make();
        boxes.boxes.clear();
        form.Control<"Button3">()->click();
        ASSERT_EQ(boxes.boxes.size(), 1u) << c.what;
        EXPECT_EQ(boxes.boxes[0].kind, TBoxKind::Error) << c.what;
        EXPECT_EQ(boxes.boxes[0].caption, ApplicationTitle());
        EXPECT_EQ(boxes.boxes[0].text, c.text) << c.what;
        // Put right, the same window saves.
        ASSERT_EQ(remove(path.c_str()), 0);
        // The removal above fits both cases: remove deletes an empty directory, and for a link the
        // link itself, not the device.
        boxes.boxes.clear();
        form.Control<"Button3">()->click();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, Saved) << c.what;
        EXPECT_EQ(test::ReadFile(path), DesignedBytes);
        // The saved file has to go as well, or the next case's symlink would find the name taken
        // and the save would simply succeed.
        ASSERT_EQ(remove(path.c_str()), 0);
    }
}

TEST_F(SettingsForm, ASaveRefusedByALockLeavesTheFileAsItWas) {
    const std::string before = "\xEF\xBB\xBF/old\r\n5\r\n/f\r\n";
    test::WriteFile(SettingPath(), before);
    const auto started = StartUpForm();
    TForm1& form = *started;
    form.Control<"Edit1">()->setText(QStringLiteral("/new"));
    // Taken only after the window is up, because a locked file would stop the start itself.
    test::LockHolder holder(SettingPath());
    boxes.boxes.clear();
    form.Control<"Button3">()->click();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, TBoxKind::Error);
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(
        QStringLiteral("Cannot create file \"%1\". ").arg(ShownSettingPath())));
    // The old bytes must survive whole, which they would not if the save emptied the file before
    // it met the lock.
    EXPECT_EQ(test::ReadFile(SettingPath()), before);
}

TEST_F(SettingsForm, TheFileStaysInTheStartDirectoryWhereverTheCurrentDirectoryMoves) {
    test::WriteFile(SettingPath(), "\xEF\xBB\xBF/g\r\n30\r\n/f\r\n");
    test::TempDir elsewhere;
    char original[4096];
    ASSERT_NE(getcwd(original, sizeof original), nullptr);
    ASSERT_EQ(chdir(elsewhere.Path().c_str()), 0);
    {
        const auto started = StartUpForm();
        TForm1& form = *started;
        EXPECT_EQ(form.Control<"Edit1">()->text(), QStringLiteral("/g"));
        form.Control<"CSpinEdit1">()->SetText(QStringLiteral("45"));
        form.Control<"Button3">()->click();
    }
    ASSERT_EQ(chdir(original), 0);
    EXPECT_EQ(test::ReadFile(SettingPath()), "\xEF\xBB\xBF/g\r\n45\r\n/f\r\n");
    EXPECT_TRUE(Names(elsewhere.Path()).empty());
}

TEST_F(SettingsForm, BadInputStartsOrFailsWithOurErrorAndIsNeverWritten) {
    // A fixed seed, and a generator whose sequence the C++ standard lays down, so a round that
    // fails can be run again with the same bytes.
    std::mt19937 random(20240601);
    // Line breaks, NUL, the bytes of the marks, a UTF-8 lead byte and the high bytes of UTF-16
    // surrogates: purely random bytes would seldom form such sequences.
    const char pieces[] = {'\r',   '\n',   '\0',   'a',    '\xEF', '\xBB', '\xBF',
                           '\xFF', '\xFE', '\xC3', '\xD8', '\xDC', '/'};
    int started = 0, failed = 0;
    for (int round = 0; round < 300; ++round) {
        std::string bytes(random() % 600, '\0');
        for (char& b : bytes)
            b = random() % 2 ? static_cast<char>(random()) : pieces[random() % sizeof pieces];
        // Every third round gets a UTF-16 mark: round 3 is odd and gets the little-endian FF FE,
        // round 6 is even and gets the big-endian FE FF.
        if (round % 3 == 0) // a mark first: the other decoders
            bytes.insert(0, round % 2 ? "\xFF\xFE" : "\xFE\xFF");
        test::WriteFile(SettingPath(), bytes);
        try {
            // Either outcome is accepted, but a failure must be an Exception; a type not derived
            // from it isn't caught and fails the test.
            StartUpForm();
            ++started;
        } catch (const Exception&) {
            ++failed;
        }
        ASSERT_EQ(test::ReadFile(SettingPath()), bytes) << "round " << round;
    }
    EXPECT_GT(started, 0);
    EXPECT_GT(failed, 0);
    EXPECT_EQ(Names(dir.Path()).size(), 1u);
}

TEST_F(SettingsForm, AFileOfManyMegabytesWithLongLinesLoads) {
    // The interval line alone has 40000 digits. Each entry is 27 characters of path, 7 digits and
    // a line break, 35 bytes in all, so 120000 of them make 4200000 bytes, just over the 4194304
    // that the assertion below asks for.
    std::string bytes = "/g\r\n" + std::string(40000, '9') + "\r\n";
    const int lines = 120000;
    for (int i = 0; i < lines; ++i)
        bytes += "/music/stage/folder/number/" + std::to_string(1000000 + i) + "\n";
    ASSERT_GT(bytes.size(), 4u << 20);
    test::WriteFile(SettingPath(), bytes);
    const auto started = StartUpForm();
    TForm1& form = *started;
    EXPECT_EQ(form.Control<"ListBox1">()->count(), lines);
    EXPECT_EQ(form.Control<"ListBox1">()->item(lines - 1)->text(),
              QStringLiteral("/music/stage/folder/number/%1").arg(1000000 + lines - 1));
    EXPECT_EQ(test::ReadFile(SettingPath()), bytes);
}

namespace {

// XDG_CONFIG_HOME and HOME set for one test, put back afterwards.
class Environment {
  public:
    Environment(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values) {
            // The old value is copied into a string before the change, since setenv may invalidate
            // the pointer getenv gave. An unset variable is kept as nullopt, apart from one set to
            // the empty string.
            const char* old = getenv(name);
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

} // namespace

TEST(UserSettings, TheFolderFollowsTheXdgRules) {
    // An absolute XDG_CONFIG_HOME wins and loses its trailing slashes, so "/cfg//" gives
    // "/cfg/vintorel" and "/" gives "/vintorel". Unset, empty or relative, it gives way to .config
    // under HOME, whose own trailing slash must not be doubled.
    const struct {
        const char* config;
        const char* home;
        const char* folder;
    } cases[] = {
        {"/cfg", "/home/u", "/cfg/vintorel"},
        {"/cfg//", "/home/u", "/cfg/vintorel"},
        {nullptr, "/home/u", "/home/u/.config/vintorel"},
        {"", "/home/u", "/home/u/.config/vintorel"},
        {"/", "/home/u", "/vintorel"},
        // Relative values are invalid and ignored.
        {"cfg", "/home/u/", "/home/u/.config/vintorel"},
    };
    for (const auto& c : cases) {
        Environment env{{"XDG_CONFIG_HOME", c.config}, {"HOME", c.home}};
        EXPECT_EQ(UserConfigFolderPath(), c.folder) << (c.config ? c.config : "(unset)");
    }
}

TEST_F(SettingsForm, UserSettingsAreReadAndSavedInTheUserConfigFolder) {
    test::TempDir config;
    // Neither the folder nor the one above it exists before the first save.
    const std::string home = config / "xdg";
    const std::string folder = home + "/vintorel";
    Environment env{{"XDG_CONFIG_HOME", home.c_str()}};

    {
        // A first start in the folder this program chose: no box, the
        // designed values.
        const auto started = StartUpForm(TSettingsPlace::UserConfigFolder);
        // Unlike a missing file in the start directory, a missing file in this place brings up no
        // "Can't load" message.
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_EQ(started->Control<"Edit1">()->text(), QStringLiteral("c:\\mugen\\mugen.exe"));
        EXPECT_EQ(started->Control<"CSpinEdit1">()->Text(), QStringLiteral("90"));
        EXPECT_FALSE(std::filesystem::exists(home)) << "nothing made before Save";
        started->Control<"ListBox1">()->addItem(QStringLiteral("/music"));
        started->Button3Click(nullptr);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, Saved);
    }
    const std::string bytes = "\xEF\xBB\xBF"
                              "c:\\mugen\\mugen.exe\r\n90\r\n/music\r\n";
    EXPECT_EQ(test::ReadFile(folder + "/Setting.dat"), bytes);
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // The mask drops the file type but keeps setuid, setgid and sticky beside the permission bits,
    // so the mode must be exactly owner-only.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(Names(dir.Path()).empty()) << "the start directory is left alone";

    // The next start reads it back; the start directory's file plays no part.
    test::WriteFile(SettingPath(), "/elsewhere\r\n5\r\n");
    boxes.boxes.clear();
    const auto again = StartUpForm(TSettingsPlace::UserConfigFolder);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(Entries(*again), QStringList{QStringLiteral("/music")});
    EXPECT_EQ(again->Control<"Edit1">()->text(), QStringLiteral("c:\\mugen\\mugen.exe"));
}

TEST_F(SettingsForm, AUserConfigFolderThatCantBeMadeFailsTheSaveNamingTheFile) {
    test::TempDir config;
    config.Write("file", "");
    // The configured folder is in fact a regular file, so no folder can be made beneath it.
    const std::string home = config / "file";
    Environment env{{"XDG_CONFIG_HOME", home.c_str()}};
    const auto started = StartUpForm(TSettingsPlace::UserConfigFolder);
    boxes.boxes.clear();
    Guarded([&] { started->Button3Click(nullptr); });
    ASSERT_EQ(boxes.boxes.size(), 1u) << "no \"Settings saved.\"";
    EXPECT_EQ(boxes.boxes[0].kind, TBoxKind::Error);
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(
        QStringLiteral("Cannot create file \"%1/vintorel/Setting.dat\". ")
            .arg(QString::fromStdString(home))))
        << boxes.boxes[0].text.toStdString();
}

// Every location holds its folder for as long as it lives: one taken before
// the next look-up still names the file it named, even once the folder
// number the look-up let go is in use again.
TEST(UserSettingsPlace, ALocationOutlivesTheNextLookUp) {
    test::TempDir home;
    ASSERT_EQ(mkdir((home / "vintorel").c_str(), 0700), 0);
    test::WriteFile(home / "vintorel/Setting.dat", "/game\r\n90\r\n/music\r\n");
    Environment env{{"XDG_CONFIG_HOME", home.Path().c_str()}};
    const TFileLocation first = SettingsFileAt(TSettingsPlace::UserConfigFolder);
    const TFileLocation second = SettingsFileAt(TSettingsPlace::UserConfigFolder);
    test::TempDir other;
    test::WriteFile(other / "Setting.dat", "/other\r\n5\r\n");
    // A new descriptor gets the lowest free number. Had the second look-up closed the first one's
    // folder, this call could be given that number, and reading through the first location would
    // find "/other" instead of "/game". It stays open until both have been read.
    const int taken = open(other.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const TFileLocation* file : {&first, &second}) {
        TStringList list;
        list.LoadFromFile(*file);
        EXPECT_EQ(list.Lines(), (std::vector<std::string>{"/game", "90", "/music"}));
    }
    close(taken);
}
