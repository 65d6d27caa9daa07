#pragma once
// The window's controls as plain values, for the window's rules without a
// window (TFormControls), on either system: what a person would pick in a
// dialog is scripted, and every message is kept for the test to read.
#include "commands/form_commands.h"
#include "commands/interval_box.h"
#include "platform/utf8.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test {

// The controls' values as plain members; the dialogs answer from a script.
class FakeControls : public TFormControls {
  public:
    std::string game;
    std::string interval = "90";
    std::vector<std::string> folders;
    std::optional<std::size_t> selected;
    std::optional<std::uint32_t> timerInterval;
    bool timerEnabled = false;
    std::vector<std::string> messages;
    std::vector<std::string> notices;
    // What the dialogs were asked (instruction and start folder; the game
    // path), and what they answer, first to last; nothing is a cancel.
    std::vector<std::pair<std::string, std::string>> folderPicks;
    std::deque<std::optional<std::string>> folderAnswers;
    std::vector<std::string> gamePicks;
    std::optional<std::string> gameAnswer;
    std::function<void(const std::string&)> onMessage;

    std::string GamePath() const override { return game; }
    void SetGamePath(const std::string& path) override { game = path; }
    std::string IntervalText() const override { return interval; }
    void SetIntervalText(const std::string& text) override { interval = text; }
    // As the box reads it: a text that does not convert becomes the minimum.
    std::int32_t IntervalValue() override {
        const TSpinRules::TRead read = IntervalRules.Read(Wtf8ToUtf16(interval));
        if (read.FallBack)
            interval = std::to_string(read.Value);
        return read.Value;
    }
    std::size_t FolderCount() const override { return folders.size(); }
    std::string Folder(std::size_t index) const override { return folders.at(index); }
    void AddFolder(const std::string& folder) override { folders.push_back(folder); }
    std::optional<std::size_t> SelectedFolder() const override { return selected; }
    void DeleteFolder(std::size_t index) override {
        folders.erase(folders.begin() + static_cast<std::ptrdiff_t>(index));
        selected.reset();
    }
    void SetTimerInterval(std::uint32_t milliseconds) override { timerInterval = milliseconds; }
    void SetTimerEnabled(bool on) override { timerEnabled = on; }
    std::uintptr_t NativeHandle() const override { return 0; }
    void ShowMessage(const std::string& text) override {
        if (onMessage)
            onMessage(text);
        messages.push_back(text);
    }
    bool AskYesNo(const std::string&) override { return false; }
    void ShowNotice(const std::string& text) override { notices.push_back(text); }
    std::optional<std::string> PickFolder(const std::string& instruction,
                                          const std::string& start) override {
        folderPicks.emplace_back(instruction, start);
        if (folderAnswers.empty())
            return std::nullopt;
        std::optional<std::string> answer = std::move(folderAnswers.front());
        folderAnswers.pop_front();
        return answer;
    }
    std::optional<std::string> PickGameFile(const std::string& current) override {
        gamePicks.push_back(current);
        return gameAnswer;
    }
};

} // namespace test
