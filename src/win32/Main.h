#pragma once
// The settings window on Win32: the controls as system controls at their
// designed places, scaled by the monitor's DPI, each event routed to the
// command of the same name. Split as the Qt window is: Main.cpp its life and
// message routing, layout.cpp the controls made from the design and placed
// for the DPI, commands.cpp the handlers and the controls' values,
// dialogs.cpp the boxes and dialogs, restore_commands.cpp the folder list's
// context menu, startup.cpp what start-up does before the window shows.
#include "commands/form_commands.h"
#include "commands/form_design.h"
#include "commands/report_queue.h"
#include "commands/spin_value.h"
#include "win32/dialog_focus.h"
#include "win32/timer.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

class TForm1 : public TFormControls {
  public:
    // Makes the window, still hidden, and its commands.
    explicit TForm1(TSettingsPlace place);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    HWND Handle() const { return hwnd_; }
    TFormCommands& Commands() { return *commands_; }

    // TFormControls
    std::string GamePath() const override;
    void SetGamePath(const std::string& path) override;
    std::string IntervalText() const override;
    void SetIntervalText(const std::string& text) override;
    std::int32_t IntervalValue() override;
    std::size_t FolderCount() const override;
    std::string Folder(std::size_t index) const override;
    void AddFolder(const std::string& folder) override;
    std::optional<std::size_t> SelectedFolder() const override;
    void DeleteFolder(std::size_t index) override;
    void SetTimerInterval(std::uint32_t milliseconds) override;
    void SetTimerEnabled(bool on) override;
    void SetReleaseTimer(std::uint32_t milliseconds) override;
    std::uintptr_t NativeHandle() const override;
    void ShowMessage(const std::string& text) override;
    bool AskYesNo(const std::string& question) override;
    void ShowNotice(const std::string& text) override;
    std::optional<std::string> PickFolder(const std::string& instruction,
                                          const std::string& start) override;
    std::optional<std::string> PickGameFile(const std::string& current) override;

    // The event handlers.
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void LinkLabel1LinkClick(const std::wstring& link);
    void Timer1Timer();
    void RestoreFormerNames1Click();
    void CheckStages1Click();             // "Check stages...": win32/stage_dialog.h
    void FilesKindClick(TMusicKind kind); // "mp3 files" ... "wav files"

    // The designed controls (commands/form_design.h) by their names:
    // Control<"Edit1">() is the game path.
    template <TControlName Name> HWND Control() const { return controls_[Name.Index]; }

  private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK SpinEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR data);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(int id, int code);
    // layout.cpp
    void FitFrameToDesign();
    void CreateControls();
    void MakeSpinButtons(HWND box);
    void LayOut();
    int Scale(int pixels) const;
    // restore_commands.cpp
    void OnContextMenu(HWND from, LPARAM at);
    // commands.cpp: the interval box's steps and focus loss.
    void SpinStep(int direction);
    void SpinFocusLost();

    HWND hwnd_ = nullptr;
    std::array<HWND, std::size(FormControls)> controls_{};
    // The spin edit's step buttons, inside its box.
    HWND spinButtons_ = nullptr;
    UINT dpi_ = 96;
    HFONT font_ = nullptr;
    // Outlives the commands, whose launch thread posts here.
    TReportQueue reports_;
    std::unique_ptr<TFormCommands> commands_;
    TSpinRules spinRules_ = IntervalRules;

    TDialogFocus focus_;

    std::unique_ptr<TTimer> Timer1;
    // Windows tells of no file let go: a held track is looked at on this one.
    std::unique_ptr<TTimer> releaseTimer_;
    TTickErrorBox tickErrors_;

    // The file dialog's filter in use at the last pick, counted from 1.
    DWORD filterIndex_ = GameFileFilterIndex;
};
