// The window's timer on a real window under Wine: the window library's
// rules over SetTimer, and ticks that keep coming while a modal box runs
// its own message loop.
#include "core_support.h"
#include "win32/timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

constexpr UINT_PTR TimerId = 7;

LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* timer = reinterpret_cast<TTimer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_TIMER && timer && timer->HandleTimerMessage(wParam))
        return 0;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

class WindowTimer : public ::testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSW c{};
        c.lpfnWndProc = &Proc;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"TimerTestWindow";
        RegisterClassW(&c);
        window_ = CreateWindowExW(0, L"TimerTestWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  c.hInstance, nullptr);
        ASSERT_NE(window_, nullptr);
        timer_ = std::make_unique<TTimer>(window_, TimerId);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(timer_.get()));
        timer_->OnTimer = [this] {
            ++ticks_;
            if (onTick_)
                onTick_();
        };
    }
    void TearDown() override {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        timer_.reset();
        DestroyWindow(window_);
    }

    // Runs the message loop for the time given, or until done() holds;
    // each turn may act first.
    bool Pump(std::chrono::milliseconds limit, const std::function<bool()>& done = {},
              const std::function<void()>& each = {}) {
        const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(limit.count());
        while (GetTickCount64() < end) {
            if (done && done())
                return true;
            if (each)
                each();
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
        }
        return done && done();
    }

    HWND window_ = nullptr;
    std::unique_ptr<TTimer> timer_;
    int ticks_ = 0;
    std::function<void()> onTick_;
};

} // namespace

TEST_F(WindowTimer, TicksUntilSwitchedOffAndZeroNeverTicks) {
    timer_->SetInterval(30);
    timer_->SetEnabled(true);
    EXPECT_TRUE(Pump(std::chrono::seconds(5), [this] { return ticks_ >= 3; }));
    timer_->SetEnabled(false);
    const int stopped = ticks_;
    Pump(std::chrono::milliseconds(300));
    EXPECT_EQ(ticks_, stopped);

    timer_->SetEnabled(true);
    timer_->SetInterval(0);
    const int zero = ticks_;
    Pump(std::chrono::milliseconds(300));
    EXPECT_EQ(ticks_, zero);
    // A new interval arms it again.
    timer_->SetInterval(30);
    EXPECT_TRUE(Pump(std::chrono::seconds(5), [&] { return ticks_ > zero; }));
}

TEST_F(WindowTimer, TheSameIntervalKeepsTheDeadlineAndANewOneRearms) {
    timer_->SetInterval(400);
    timer_->SetEnabled(true);
    // Assigned again every turn: the period runs on and ticks come.
    EXPECT_TRUE(Pump(
        std::chrono::seconds(5), [this] { return ticks_ >= 1; },
        [this] { timer_->SetInterval(400); }));

    // A changed value starts the period anew each time: no tick ever.
    const int before = ticks_;
    std::uint32_t next = 401;
    Pump(std::chrono::milliseconds(1500), {}, [&] {
        timer_->SetInterval(next);
        next = next == 401 ? 400 : 401;
    });
    EXPECT_EQ(ticks_, before);
}

TEST_F(WindowTimer, APeriodLongerThanOneWaitIsChained) {
    timer_->SetLongestWait(20);
    timer_->SetInterval(200);
    const ULONGLONG start = GetTickCount64();
    ULONGLONG first = 0;
    onTick_ = [&] {
        if (!first)
            first = GetTickCount64();
    };
    timer_->SetEnabled(true);
    EXPECT_TRUE(Pump(std::chrono::seconds(5), [this] { return ticks_ >= 2; }));
    // The short waits do not tick on their own (tick counts are coarse).
    EXPECT_GE(first - start, 180u);
}

TEST_F(WindowTimer, TicksKeepComingWhileAModalBoxIsOpen) {
    timer_->SetInterval(30);
    // The third tick closes the box: it came through the box's own loop.
    onTick_ = [this] {
        if (ticks_ == 3) {
            if (HWND box = FindWindowW(L"#32770", L"Timer test"))
                PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
    };
    timer_->SetEnabled(true);
    const int answer = MessageBoxW(nullptr, L"Waiting for ticks", L"Timer test", MB_OK);
    EXPECT_EQ(answer, IDOK);
    EXPECT_GE(ticks_, 3);
}
