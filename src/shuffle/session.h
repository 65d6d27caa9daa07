#pragma once
// The folders of the list, stepped once each at every tick, in list order.
// Every front ticks through this; what a folder that fails does to the rest
// of the tick is the front's choice (TTickPolicy).
#include "platform/file_list.h"
#include "shuffle/name_record.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// How a tick goes on.
struct TTickPolicy {
    // Asked before each folder; true ends the tick there. None: never.
    std::function<bool()> Stop;
    // None: an error ends the tick at that folder and goes to the caller,
    // which shows it; the next tick starts again from the first folder.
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

    // Every folder once, the count read anew after each folder.
    void Tick(const std::function<std::size_t()>& count,
              const std::function<std::string(std::size_t)>& folder,
              const TTickPolicy& policy = {});

    // The shuffle as the game starts: as Tick, but only the folders
    // that list mp3 files and no 0.mp3 (fresh names, names given back) are
    // stepped, so that the game's first match finds one; a numbered folder
    // is left for the first tick and draws nothing from the generator. A
    // folder that can't be listed ends it, as it ends a tick without a
    // Report.
    void TickUnnumbered(const std::function<std::size_t()>& count,
                        const std::function<std::string(std::size_t)>& folder);

  private:
    TFileListBox& listing_;
    TNameRecord& record_;
    std::vector<std::string> failing_; // folders whose failure was reported
};

// The message, led by the folder unless it names the folder itself (a
// listing error does).
std::string AboutFolder(const std::string& folder, const std::string& message);
