// What the launcher tells about Windows programs and Wine without starting
// it: the PE machine, whether this Wine runs 32-bit programs, the locale
// its children get, and how Wine's output is read after a start.
#include "launch/posix/wine.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Env = std::vector<std::string>;

namespace {
// A DOS header whose e_lfanew points at a PE signature and a machine.
std::string PeImage(std::uint16_t machine, std::uint32_t peAt = 0x80, std::size_t size = 0x200) {
    std::string image(size, '\0');
    // The size must be at least 0x40 bytes, since the two letters and the four offset bytes at
    // 0x3c are written without a check. Bytes not set here stay zero.
    image[0] = 'M';
    image[1] = 'Z';
    // The offset is stored low byte first, as the PE format has it: 0x1000 becomes 00 10 00 00.
    for (int i = 0; i < 4; ++i)
        image[0x3c + i] = static_cast<char>((peAt >> (8 * i)) & 0xff);
    // The signature takes four bytes and the machine two, so they are written when all six fit.
    // With peAt 0x4000 in 0x200 bytes the offset still points there, but nothing is written, which
    // gives the "header past the end" case.
    if (peAt + 6 <= size) {
        // The length 4 is needed: built from the bare literal, the string would stop at the first
        // NUL and hold just "PE".
        image.replace(peAt, 4, std::string("PE\0\0", 4));
        // Low byte first again: 0x8664 is stored as 64 86.
        image[peAt + 4] = static_cast<char>(machine & 0xff);
        image[peAt + 5] = static_cast<char>(machine >> 8);
    }
    return image;
}

// Debian's "wine" script, in the part that picks the loader.
std::string DebianScript(const std::string& wine32, const std::string& wine64) {
    // The two values go in unquoted unless the caller adds quotes, so the tests can give either
    // form. The order of the tests matters: the 32-bit loader wins when both can be executed, and
    // the 64-bit one is the fallback.
    return "#!/bin/sh -e\n\nwine32=" + wine32 + "\nwine64=" + wine64 +
           "\n\nif test -x $wine32; then\n    wine=$wine32\nelif test -x $wine64; then\n"
           "    wine=$wine64\nfi\nexec $wine \"$@\"\n";
}
} // namespace

TEST(WineRules, ThePeHeaderTellsTheMachine) {
    test::TempDir dir;
    // The damaged images each break one step of the lookup. "NE" over the first two signature
    // bytes leaves a valid offset to a wrong signature; the cut at 0x83 keeps three of the
    // signature's four bytes and no machine; the tiny and empty files end before the offset at
    // 0x3c.
    const struct {
        const char* name;
        std::string bytes;
        // Empty where no machine can be read. A machine the launcher has no name for here, such as
        // 0xaa64, must still come back as its number.
        std::optional<std::uint16_t> machine;
    } cases[] = {
        {"i386.exe", PeImage(0x14c), PeMachineI386},
        {"amd64.exe", PeImage(0x8664), PeMachineAmd64},
        {"arm64.exe", PeImage(0xaa64), 0xaa64},
        {"far header.exe", PeImage(0x14c, 0x1000, 0x1100), PeMachineI386},
        {"text.exe", "MZ this is not a program", std::nullopt},
        {"no signature.exe", PeImage(0x14c).replace(0x80, 2, "NE"), std::nullopt},
        {"header past the end.exe", PeImage(0x14c, 0x4000), std::nullopt},
        {"cut in the header.exe", PeImage(0x14c).substr(0, 0x83), std::nullopt},
        {"tiny.exe", "MZ", std::nullopt},
        {"empty.exe", "", std::nullopt},
        {"elf.exe",
         "\x7f"
         "ELF\x02\x01\x01",
         std::nullopt},
    };
    for (const auto& c : cases) {
        test::WriteFile(dir / c.name, c.bytes);
        EXPECT_EQ(ReadPeMachine(dir / c.name), c.machine) << c.name;
    }
    EXPECT_EQ(ReadPeMachine(dir / "missing.exe"), std::nullopt);
    // A folder can be opened for reading on Linux, but reading from it fails; that has to end as
    // "no machine" too.
    EXPECT_EQ(ReadPeMachine(dir.Path()), std::nullopt);
}

TEST(WineRules, WhetherThisWineRuns32BitProgramsWhereItCanBeTold) {
    test::TempDir dir;
    // The byte after "ELF" is the class: 1 for 32-bit, 2 for 64-bit. The literal is split after
    // \x7f because a hex escape takes every hex digit that follows, and the E would be read as
    // part of it.
    test::WriteScript(dir / "loader32", "\x7f"
                                        "ELF\x01\x01\x01");
    test::WriteScript(dir / "loader64", "\x7f"
                                        "ELF\x02\x01\x01");
    const std::string missing = dir / "no-such-loader";

    // "No" needs proof: a script in Debian's form whose wine32 path is absent. A script that just
    // runs a 64-bit loader proves nothing, and neither does a path with a shell variable in it,
    // which can't be followed without running the shell.
    const struct {
        const char* name;
        std::string bytes;
        TWine32Bit expected;
    } cases[] = {
        // Debian without wine32:i386: the script falls back to wine64.
        {"debian-64-only", DebianScript(missing, dir / "loader64"), TWine32Bit::No},
        {"debian-with-32", DebianScript(dir / "loader32", dir / "loader64"), TWine32Bit::Yes},
        {"debian-quoted", DebianScript("\"" + missing + "\"", dir / "loader64"), TWine32Bit::No},
        // A loader of its own class.
        {"elf32",
         "\x7f"
         "ELF\x01\x01\x01",
         TWine32Bit::Yes},
        // A 64-bit loader may be a WoW64 build; only Wine can tell.
        {"elf64",
         "\x7f"
         "ELF\x02\x01\x01",
         TWine32Bit::Unknown},
        {"wrapper", "#!/bin/sh\nexec " + dir / "loader64" + " \"$@\"\n", TWine32Bit::Unknown},
        {"computed", "#!/bin/sh\nwine32=$PREFIX/wine\nexec $wine32 \"$@\"\n", TWine32Bit::Unknown},
        {"other", "just text", TWine32Bit::Unknown},
    };
    for (const auto& c : cases) {
        test::WriteScript(dir / c.name, c.bytes);
        EXPECT_EQ(WineRuns32Bit(dir / c.name), c.expected) << c.name;
    }
    // A wine that isn't there is Unknown, not No: nothing was learned about its 32-bit side.
    EXPECT_EQ(WineRuns32Bit(missing), TWine32Bit::Unknown);

    // The real thing on a Debian machine, where its own check agrees.
    if (test::Exists("/usr/lib/wine/wine64") && test::Exists("/usr/bin/wine") &&
        test::ReadFile("/usr/bin/wine").find("wine32=/usr/lib/wine/wine\n") != std::string::npos) {
        // The expected value comes from the same question the script asks with "test -x", so this
        // holds whether or not the 32-bit package is installed.
        EXPECT_EQ(WineRuns32Bit("/usr/bin/wine"),
                  access("/usr/lib/wine/wine", X_OK) == 0 ? TWine32Bit::Yes : TWine32Bit::No);
    }
}

TEST(WineRules, TheServerBesideTheWineComesFirst) {
    test::TempDir dir;
    fs::create_directories(dir / "opt/bin");
    fs::create_directories(dir / "usr/bin");
    test::WriteScript(dir / "opt/bin/wine", "#!/bin/sh\n");
    test::WriteScript(dir / "opt/bin/wineserver", "#!/bin/sh\n");
    test::WriteScript(dir / "usr/bin/wine", "#!/bin/sh\n");
    test::WriteScript(dir / "usr/bin/wineserver", "#!/bin/sh\n");
    const std::string path = dir / "usr/bin";
    // Both servers exist at this point, so this shows the order: the folder of the given wine is
    // looked at before the search path.
    EXPECT_EQ(FindWineServer(dir / "opt/bin/wine", path), dir / "opt/bin/wineserver");
    fs::remove(dir / "opt/bin/wineserver");
    EXPECT_EQ(FindWineServer(dir / "opt/bin/wine", path), dir / "usr/bin/wineserver");
    // The search path now names just the folder whose server was removed, so both places fail and
    // the result is an empty string.
    EXPECT_EQ(FindWineServer(dir / "opt/bin/wine", dir / "opt/bin"), "");

    // An explicit prefix wins over the home folder. With neither known the answer is empty, rather
    // than "/.wine" at the root.
    EXPECT_EQ(WinePrefixOf("/p", "/home/u"), "/p");
    EXPECT_EQ(WinePrefixOf("", "/home/u"), "/home/u/.wine");
    EXPECT_EQ(WinePrefixOf("", ""), "");
}

TEST(WineRules, WinesChildrenGetAUtf8CharacterSetAndNothingElseChanges) {
    // In the LC_ALL case the variable has to go, as it would override the new LC_CTYPE. Its value
    // C is first spread over the other categories, so LC_TIME turns from C.UTF-8 into C: that is
    // what was in force before. LANG can stay as it is, since the categories now outrank it.
    const struct {
        const char* what;
        Env before;
        Env after;
    } cases[] = {
        {"UTF-8 already", {"LANG=C.UTF-8", "PATH=/bin"}, {"LANG=C.UTF-8", "PATH=/bin"}},
        {"UTF-8 by LC_CTYPE", {"LANG=C", "LC_CTYPE=C.UTF-8"}, {"LANG=C", "LC_CTYPE=C.UTF-8"}},
        {"C", {"LANG=C", "PATH=/bin"}, {"LANG=C", "PATH=/bin", "LC_CTYPE=C.UTF-8"}},
        {"POSIX LC_CTYPE",
         {"LANG=C.UTF-8", "LC_CTYPE=POSIX"},
         {"LANG=C.UTF-8", "LC_CTYPE=C.UTF-8"}},
        {"nothing set", {"PATH=/bin"}, {"PATH=/bin", "LC_CTYPE=C.UTF-8"}},
        // A locale that is not installed leaves the C library at "C".
        {"not installed", {"LANG=xx_NOWHERE.UTF-8"}, {"LANG=xx_NOWHERE.UTF-8", "LC_CTYPE=C.UTF-8"}},
        // LC_ALL outranks LC_CTYPE: every other category keeps its value.
        {"LC_ALL",
         {"LC_ALL=C", "LANG=C.UTF-8", "LC_TIME=C.UTF-8"},
         {"LANG=C.UTF-8", "LC_TIME=C", "LC_NUMERIC=C", "LC_COLLATE=C", "LC_MONETARY=C",
          "LC_MESSAGES=C", "LC_PAPER=C", "LC_NAME=C", "LC_ADDRESS=C", "LC_TELEPHONE=C",
          "LC_MEASUREMENT=C", "LC_IDENTIFICATION=C", "LC_CTYPE=C.UTF-8"}},
        {"LC_ALL UTF-8", {"LC_ALL=C.UTF-8", "LANG=C"}, {"LC_ALL=C.UTF-8", "LANG=C"}},
    };
    for (const auto& c : cases) {
        Env env = c.before;
        UseUtf8Ctype(env);
        // Both sides are sorted because the order of the variables doesn't matter. Duplicates
        // survive sorting, so an old LC_CTYPE left beside the new one would still fail the
        // comparison.
        std::sort(env.begin(), env.end());
        Env expected = c.after;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(env, expected) << c.what;
        // Checks that the two functions agree: what the one has set up, the other must accept,
        // including the environments that were left unchanged.
        EXPECT_TRUE(CtypeIsUtf8(env)) << c.what;
    }
}

namespace {
using Clock = TOutputTail::Clock;

// Wine's output as it came, each line at a time after the start.
struct Printed {
    std::chrono::milliseconds at;
    std::string text;
};

// Reads the lines as a run does and asks whether the start failed.
std::optional<QString> Judge(const std::vector<Printed>& printed, std::chrono::milliseconds ended,
                             std::chrono::milliseconds serverEnded, std::size_t keep = 8192) {
    // Times are built by adding to this one instant, so a run of ten minutes is judged without
    // waiting.
    const Clock::time_point start = Clock::now();
    TWineOutputReader reader(start);
    std::vector<TOutputTail::Line> tail;
    std::size_t bytes = 0;
    for (const Printed& p : printed) {
        const TOutputTail::Line line{start + p.at, p.text};
        // The reader gets each line before the tail is trimmed, so an error counts even when its
        // line is later dropped from what can be shown.
        reader.Read(line);
        tail.push_back(line);
        bytes += p.text.size() + 1;
        // Drops the oldest lines until the rest fits, counting one byte per line for its newline.
        // A single line longer than the limit empties the tail, which brings the count back to 0
        // and ends the loop.
        while (bytes > keep) {
            bytes -= tail.front().Text.size() + 1;
            tail.erase(tail.begin());
        }
    }
    // Asked for after the loop, because the end of the set-up is known only once the lines have
    // been read.
    TWineRunTimes times{reader.SetUp(), start + ended, start + serverEnded};
    // As the error box shows it.
    const std::optional<std::string> failure =
        WineStartFailure(times, reader.ErrorsAfterSetUp(), tail, "/home/u/.wine");
    if (!failure)
        return std::nullopt;
    return QString::fromStdString(*failure);
}

const std::vector<Printed> DebianHint = {
    {0ms, "it looks like wine32 is missing, you should install it."},
    {1ms, "multiarch needs to be enabled first.  as root, please"},
    {2ms, "execute \"dpkg --add-architecture i386 && apt-get update &&"},
    {3ms, "apt-get install wine32:i386\""},
};

// The times of the second list are kept as they are. Where it has to come after the first, shift
// it with Later before joining.
std::vector<Printed> Then(std::vector<Printed> first, const std::vector<Printed>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// What Wine 8.0 printed while it made a new prefix, before the program.
const std::vector<Printed> FreshPrefix = {
    {200ms, "wine: created the configuration directory '/home/u/.wine'"},
    {900ms, "0050:err:ole:StdMarshalImpl_MarshalInterface Failed to create ifstub, hr 0x80004002"},
    {1200ms, "0050:err:ole:start_rpcss Failed to open RpcSs service"},
    {10100ms, "wine: failed to open L\"C:\\\\windows\\\\syswow64\\\\rundll32.exe\": c0000135"},
    {12800ms, "wine: configuration in L\"/home/u/.wine\" has been updated."},
};

// The last line is empty on purpose: the message is expected to end with the ShellExecuteEx line,
// so trailing blank lines must not be shown.
const std::vector<Printed> Failed32 = {
    {100ms,
     "0118:err:environ:init_peb starting L\"Z:\\\\m\\\\mugen.exe\" in experimental wow64 mode"},
    {120ms, "0118:err:module:load_wow64_ntdll failed to load "
            "L\"\\\\??\\\\C:\\\\windows\\\\syswow64\\\\ntdll.dll\" error c0000135"},
    {130ms, "Application could not be started, or no application associated with the specified "
            "file."},
    {131ms, "ShellExecuteEx failed: Internal error."},
    {132ms, ""},
};

// Shifted by 12800ms, the first error moves from 100ms to 12900ms, just after the last set-up line
// of FreshPrefix.
std::vector<Printed> Later(std::vector<Printed> lines, std::chrono::milliseconds by) {
    for (Printed& p : lines)
        p.at += by;
    return lines;
}
} // namespace

TEST(WineOutput, AFailedStartIsToldWithItsCauseAndWinesLastLines) {
    // The program ends after 300ms and the server three seconds later, a gap most of the failing
    // runs here share.
    const auto failure = Judge(Then(DebianHint, Failed32), 300ms, 3300ms);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->startsWith(QStringLiteral("it is a 32-bit Windows program")))
        << failure->toStdString();
    EXPECT_TRUE(failure->contains(QStringLiteral("sudo apt install wine32:i386")));
    EXPECT_TRUE(failure->contains(QStringLiteral("(/home/u/.wine) must then be made again")));
    EXPECT_TRUE(failure->contains(QStringLiteral("\n\nWine printed:\n")));
    EXPECT_TRUE(failure->endsWith(QStringLiteral("\nShellExecuteEx failed: Internal error.")))
        << failure->toStdString();

    // On a new prefix the failure comes after the set-up, well past the
    // first seconds after the press; the set-up's own errors don't count.
    const auto fresh =
        Judge(Then(Then(DebianHint, FreshPrefix), Later(Failed32, 12800ms)), 13200ms, 16000ms);
    // The program ended at 13200ms, 400ms after the set-up's last line at 12800ms, so the start
    // has to be timed from there and not from the press.
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->startsWith(QStringLiteral("it is a 32-bit"))) << fresh->toStdString();
    EXPECT_FALSE(fresh->contains(QStringLiteral("rundll32"))) << "set-up lines are not shown";
    EXPECT_FALSE(fresh->contains(QStringLiteral("configuration")));
}

TEST(WineOutput, EachKnownFailureIsNamedInPlainWords) {
    // Several lines of one run can point to different causes, and the order of choice matters: in
    // the folder case the batch file isn't found either, but that follows from the folder, which
    // must be named. An unfamiliar module error still counts as a failure and gets the general
    // sentence.
    const struct {
        std::vector<Printed> printed;
        const char* cause;
    } cases[] = {
        {{{100ms, "0024:err:module:map_image_into_view Could not map L\"\\\\??\\\\Z:\\\\g.exe\" "
                  "section .text, file probably truncated"},
          {110ms, "wine: failed to start L\"Z:\\\\g.exe\""},
          {120ms, "Application could not be started, or no application associated with the "
                  "specified file."},
          {130ms, "ShellExecuteEx failed: Bad EXE format for Z:\\g.exe."}},
         "the file is damaged, or it is not a program for this kind of computer"},
        {{{100ms, "Application could not be started, or no application associated with the "
                  "specified file."},
          {110ms, "ShellExecuteEx failed: File not found."}},
         "Wine found no Windows program in it that it could start"},
        {{{100ms, "wine: could not open working directory L\"Z:\\\\M\\xc3\\xbcll\\\\\", starting "
                  "in the Windows directory."},
          {110ms, "Can't recognize '.\\go.bat' as an internal or external command, or batch "
                  "script."}},
         "Wine could not open the game's folder"},
        {{{100ms, "Can't recognize 'mugen.exe' as an internal or external command, or batch "
                  "script."}},
         "the batch file runs a command or program that could not be found"},
        {{{100ms, "wine: Unhandled page fault on read access to 00000000 at address 00401000 "
                  "(thread 0024), starting debugger..."}},
         "the program crashed as it started"},
        {{{100ms, "0050:err:module:something new"}}, "Wine could not run it"},
    };
    for (const auto& c : cases) {
        const auto failure = Judge(c.printed, 500ms, 3500ms);
        ASSERT_TRUE(failure) << c.cause;
        EXPECT_TRUE(failure->startsWith(QString::fromUtf8(c.cause) + QStringLiteral(".\n\n")))
            << failure->toStdString();
        // Wine's own last line closes the message, so the exact wording stays visible under the
        // plain sentence.
        EXPECT_TRUE(failure->endsWith(QString::fromStdString(c.printed.back().text)))
            << failure->toStdString();
    }
}

TEST(WineOutput, AGameThatRanShowsNothingWhateverWinePrinted) {
    const std::vector<Printed> noise = {
        {100ms, "0048:err:module:import_dll Library d3dx9_43.dll not found"},
        {200ms, "wine: Unhandled page fault on read access to 00000000"},
    };
    // Each case has one reason to stay silent. "ended late" uses the very lines that make a failed
    // start elsewhere, so its end past WineStartWindow decides; "launcher" ends within 500ms, so
    // the long life of the server decides; in "quiet" the kinds of error decide, as ole, systray
    // and winediag errors don't count.
    const struct {
        const char* what;
        std::vector<Printed> printed;
        std::chrono::milliseconds ended;
        std::chrono::milliseconds serverEnded;
    } cases[] = {
        {"played for a while", noise, 600s, 603s},
        // A launcher returned at once; the game it started kept the server.
        {"launcher", noise, 500ms, 600s},
        // Quick, but Wine said nothing wrong (the Debian hint is no error).
        {"quiet",
         Then(DebianHint,
              {{50ms, "0044:err:winediag:nodrv_CreateWindow Application tried to create a window, "
                      "but no driver could be loaded."},
               {60ms, "0044:err:systray:initialize_systray Could not create tray window"},
               {70ms, "0048:err:ole:start_rpcss Failed to open RpcSs service"},
               {80ms, "fixme:ver:GetCurrentPackageId stub"}}),
         500ms, 3500ms},
        // A new prefix's set-up errors, then a game that ended at once.
        {"set-up only", Then(DebianHint, FreshPrefix), 13000ms, 16000ms},
        {"ended late", Failed32, WineStartWindow + 1s, WineStartWindow + 4s},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(Judge(c.printed, c.ended, c.serverEnded)) << c.what;
}

TEST(WineOutput, OnlyTheLastLinesAreShownAndLongOnesAreCut) {
    std::vector<Printed> printed;
    for (int i = 0; i < 20; ++i)
        printed.push_back(
            {std::chrono::milliseconds(i), "0024:err:module:x line " + std::to_string(i)});
    // With this line there are 21, about 1500 bytes together. That is far below Judge's limit of
    // 8192, so the shortening checked below is done by the message itself.
    printed.push_back({30ms, std::string(1000, 'y')});
    const auto failure = Judge(printed, 100ms, 3100ms);
    ASSERT_TRUE(failure);
    // Takes everything after the heading, so each entry is one line as shown.
    const QStringList shown =
        failure->section(QStringLiteral("Wine printed:\n"), 1).split(QLatin1Char('\n'));
    // Eight lines are the seven numbered 13 to 19 and the long one. The check must stop the test
    // on failure, since front and back need a list that isn't empty.
    ASSERT_EQ(shown.size(), 8);
    EXPECT_EQ(shown.front(), QStringLiteral("0024:err:module:x line 13"));
    // Of 1000 characters 300 stay, and the ellipsis is added after them, making 301.
    EXPECT_EQ(shown.back(), QString(300, QLatin1Char('y')) + QChar(0x2026));

    // Wine's bytes need not be UTF-8.
    const auto odd = Judge({{10ms, "0024:err:module:x M\xfcll"}}, 100ms, 3100ms);
    ASSERT_TRUE(odd);
    // The byte 0xfc can't begin a UTF-8 character, so it alone becomes the replacement character
    // and the "ll" after it is kept.
    EXPECT_TRUE(odd->endsWith(QStringLiteral("0024:err:module:x M") + QChar(0xfffd) +
                              QStringLiteral("ll")));
}
