#pragma once
// What the crash and lock tests ask of a folder after folder steps that were
// killed or ran side by side: every file still there, and the steps bringing
// the folder back to 0.mp3 ... (n-1).mp3.
#include "platform/fs.h"
#include "platform/posix/test_seams.h"

#include <map>
#include <set>
#include <string>
#include <sys/types.h>

namespace test {

using Files = std::map<std::string, std::string>; // name -> bytes

// A recovery that needs more steps than this counts as never coming back.
// A file blocked by its own leftover temporary name gets through pass 1
// with even odds at each step, so with a few thousand files a recovery
// takes about a dozen steps at most; 50 is far out in the tail.
constexpr int kMaxTicks = 50;

// Memory-backed where there is one: thousands of renames per step.
std::string FastBase();

bool IsMp3(const std::string& name);
// The mp3 names of the folder are exactly 0.mp3 ... (count-1).mp3.
bool IsRotation(const Files& files, std::size_t count);
// Names that are neither numbered nor other than mp3: what keeps the folder
// from its rotation (the first few, with where their bytes came from).
std::string Strays(const Files& files, std::size_t count);
// The bytes of every file of the folder, a file with two names counted
// once: what must never be lost.
std::multiset<std::string> FileContents(const std::string& folder, const Files& files);

// Steps until the folder's mp3 files are 0.mp3 ... (count-1).mp3 again,
// each file under one name; nothing may get lost on the way. Returns the
// steps taken, or -1 (then stuck names the strays).
// perName, when given: the bytes of every name, where a file of the user's
// has two (contents has each file once).
int Recover(const std::string& folder, std::size_t count,
            const std::multiset<std::string>& contents, std::string& stuck,
            const std::multiset<std::string>* perName = nullptr);

// The renames of this process on the folder's device start from method
// while it lives.
class UseMethod {
  public:
    UseMethod(const std::string& folder, TNoReplaceMethod method);
    ~UseMethod();
    UseMethod(const UseMethod&) = delete;
    UseMethod& operator=(const UseMethod&) = delete;

  private:
    dev_t dev_ = 0;
};

} // namespace test
