#pragma once
// The folders of the list, stepped once each at every tick, in list order.
// Every front ticks through this: the window's timer and --wrap. They
// differ only in what a folder that fails does to the rest of the tick.
#include "platform/file_list.h"
#include "shuffle/name_record.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class TShuffleSession {
  public:
    // The listing is the window's hidden file list (or one of the mode's
    // own); the record learns former names before any rename.
    TShuffleSession(TFileListBox& listing, TNameRecord& record)
        : listing_(listing), record_(record) {}

    // The window's tick: every folder once, the count read anew after each
    // folder. An error ends the tick at that folder and goes to the caller,
    // which shows it; the next tick starts again from the first folder.
    void Tick(const std::function<std::size_t()>& count,
              const std::function<std::string(std::size_t)>& folder);

    // The window's shuffle at "Launch MUGEN": as Tick, but only the folders
    // that list mp3 files and no 0.mp3 (fresh names, names given back) are
    // stepped, so that the game's first match finds one; a numbered folder
    // is left for the first tick and draws nothing from the generator. A
    // folder that can't be listed ends it, as it ends a tick.
    void TickUnnumbered(const std::function<std::size_t()>& count,
                        const std::function<std::string(std::size_t)>& folder);

    // --wrap's tick: every folder once, asking stop before each. A folder
    // that fails is told to report once, with a message that names it, and
    // not again until it has been stepped without error; the tick goes on
    // with the next folder.
    void TickEach(const std::vector<std::string>& folders, const std::function<bool()>& stop,
                  const std::function<void(const std::string& message)>& report);

  private:
    TFileListBox& listing_;
    TNameRecord& record_;
    std::vector<std::string> failing_; // folders whose failure was reported
};

// The message, led by the folder unless it names the folder itself (a
// listing error does).
std::string AboutFolder(const std::string& folder, const std::string& message);
