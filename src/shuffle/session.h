#pragma once
// The folders of the list, stepped once each at every tick, in list order;
// what a folder that fails does to the rest of the tick is set by
// TTickPolicy.
#include "platform/file_list.h"
#include "platform/release_watch.h"
#include "shuffle/name_record.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// How a tick goes on.
struct TTickPolicy {
    // Asked before each folder; true ends the tick there. None: never.
    std::function<bool()> Stop;
    // None: an error ends the tick at that folder and is raised; the next
    // tick starts again from the first folder.
    // Given: a folder that fails is reported once, with a message that names
    // it, and not again until it has been stepped without error; the tick
    // goes on with the next folder.
    std::function<void(const std::string& message)> Report;
};

class TShuffleSession {
  public:
    // The listing serves every folder in turn; the record learns former
    // names before any rename.
    TShuffleSession(TFileListBox& listing, TNameRecord& record)
        : listing_(listing), record_(record) {}

    using TCount = std::function<std::size_t()>;
    using TFolderAt = std::function<std::string(std::size_t)>;

    // Every folder once, the count read anew after each folder. The game
    // holds a stage's track for a whole match, and a step had to leave it:
    // each stepped folder is watched (platform/release_watch.h) until such a
    // track is let go, so that the folder can be stepped again for the next
    // match; one let go by the end of the tick is stepped again at once.
    void Tick(const TCount& count, const TFolderAt& folder, const TTickPolicy& policy = {});

    // Steps again each listed folder whose held track has been let go
    // since, as Tick steps it, so that the next match finds a fresh track
    // under its number; a folder no longer listed is only forgotten. Takes
    // what the watch has let go by now and waits for nothing (see
    // ReleaseWatch for when there is something to take).
    void StepReleased(const TCount& count, const TFolderAt& folder, const TTickPolicy& policy = {});

    // What waits for the game to let go; cleared when the game has ended.
    const TReleaseWatch& ReleaseWatch() const { return watch_; }
    void StopWatching() { watch_.Clear(); }

  private:
    void Step(const std::string& entry, const TTickPolicy& policy);

    TFileListBox& listing_;
    TNameRecord& record_;
    TReleaseWatch watch_;
    std::vector<std::string> held_;    // the last step's, reused
    std::vector<std::string> failing_; // folders whose failure was reported
};

// The message, led by the folder unless it names the folder itself (a
// listing error does).
std::string AboutFolder(const std::string& folder, const std::string& message);
