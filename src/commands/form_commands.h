#pragma once
// The settings window's rules, written once for every window: what "&Add...",
// "&Delete", "...", "&Save", "Launch MUGEN", the shuffle tick, the load at
// start-up and "Restore former names" do. A window (Qt on Linux, Win32 on
// Windows) draws its controls, answers TFormControls from them, and routes
// each event to the command of the same name.
#include "launch/launch.h"
#include "settings/settings_place.h"
#include "shuffle/restore_names.h"
#include "shuffle/shuffler.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The values of the window's controls, and what it shows. Texts are UTF-8;
// folder and file names are the system's bytes.
class TFormControls {
  public:
    virtual ~TFormControls() = default;

    // Edit1: the game path.
    virtual std::string GamePath() const = 0;
    virtual void SetGamePath(const std::string& path) = 0;

    // CSpinEdit1: the text as it stands, and the value as the box takes it
    // from the text (which it may replace by its minimum).
    virtual std::string IntervalText() const = 0;
    virtual void SetIntervalText(const std::string& text) = 0;
    virtual std::int32_t IntervalValue() = 0;

    // ListBox1: the folders, in list order.
    virtual std::size_t FolderCount() const = 0;
    virtual std::string Folder(std::size_t index) const = 0;
    virtual void AddFolder(const std::string& folder) = 0;
    virtual std::optional<std::size_t> SelectedFolder() const = 0;
    // Takes the entry out; nothing is selected afterwards.
    virtual void DeleteFolder(std::size_t index) = 0;

    // Timer1.
    virtual void SetTimerInterval(std::uint32_t milliseconds) = 0;
    virtual void SetTimerEnabled(bool on) = 0;

    // The window's native handle, for the shell.
    virtual std::uintptr_t NativeHandle() const = 0;

    // Calls the commands' Released every milliseconds (0: not at all), for
    // a system where the game's letting go of its track makes no event the
    // window can wait on (TFormCommands::ReleaseHandle).
    virtual void SetReleaseTimer(std::uint32_t milliseconds) { (void)milliseconds; }

    // The plain message box, and a yes/no question.
    virtual void ShowMessage(const std::string& text) = 0;
    virtual bool AskYesNo(const std::string& question) = 0;
    // A remark that needs no answer, from a tick (what the record of former
    // names can't vouch for): never a box, since ticks go on under one.
    virtual void ShowNotice(const std::string& text) = 0;

    // The folder picker: the instruction line and the folder it opens at;
    // nothing when the user cancels.
    virtual std::optional<std::string> PickFolder(const std::string& instruction,
                                                  const std::string& start) = 0;
    // The game file dialog, opened at the current path; nothing when the
    // user cancels.
    virtual std::optional<std::string> PickGameFile(const std::string& current) = 0;
};

class TFormCommands {
  public:
    // reporter: where the shell's "nothing could be started" goes; the
    // window posts it to its own thread.
    TFormCommands(TFormControls& controls, TSettingsPlace place, TLaunchReporter reporter);
    TFormCommands(const TFormCommands&) = delete;
    TFormCommands& operator=(const TFormCommands&) = delete;

    // Start-up after the controls exist: the settings into the controls,
    // MugenExited set, the random generator seeded.
    void StartUp();

    void LoadSettings();
    void SaveSettings();

    void Add();    // "&Add..."
    void Delete(); // "&Delete"
    void Browse(); // "..."
    void Save();   // "&Save"
    void Launch(); // "Launch MUGEN"
    void Tick();   // each tick of Timer1
    // The game let go of a track a step had to leave (its match is over):
    // that folder is stepped again, so the next match plays a fresh track.
    // Called when ReleaseHandle is readable, or as SetReleaseTimer asks;
    // raises as a tick does.
    void Released();
    // A descriptor to wait on for reading (Linux), or -1 (then the window
    // calls Released as SetReleaseTimer asks).
    std::intptr_t ReleaseHandle() const { return shuffler_.ReleaseWatch().Handle(); }
    void Restore(); // "Restore former names", for the selected folder

    TGameWatch& GameWatch() { return watch_; }
    const TLaunchBlock& LaunchBlock() const { return block_; }
    TSettingsPlace SettingsPlace() const { return place_; }

  private:
    // Runs one of the shuffler's ticks (or the press's draw, or a step after
    // a release) over the listed folders, each failing folder told once and
    // the record's remarks shown as notices; the error is raised after that.
    using TTickWork =
        std::function<void(TShuffler&, const TShuffler::TCount&, const TShuffler::TFolderAt&,
                           const TTickPolicy&, const TShuffler::TNotice&)>;
    void RunTick(const TTickWork& tick);
    // The game has ended: no track is waited for.
    void StopWatching();

    TFormControls& controls_;
    TSettingsPlace place_;
    TGameWatch watch_;
    TShuffler shuffler_;
    TLaunchBlock block_;
    // The folder "&Add..." picked last; empty until the first pick and
    // after it has vanished from disk.
    std::string lastPickedFolder_;
};

// A tick's errors, shown the way a window shows them: ticks go on under a
// modal box, so boxes must not stack one per tick, each a level deeper in
// the stack. While one tick's box is open, later ticks' errors wait, each
// text once and none that the open box shows, and are shown together in
// one box when it closes.
class TTickErrorBox {
  public:
    void Run(const std::function<void()>& tick,
             const std::function<void(const std::string& message)>& show);

  private:
    bool shown_ = false;
    std::string showing_;
    std::vector<std::string> waiting_;
};

// Several messages for one box, one a line.
std::string JoinedMessages(const std::vector<std::string>& messages);

// What the box after a restore says: how many came back, and each file
// kept with its reason (the first few).
std::string RestoreSummary(const TRestoreReport& report);
