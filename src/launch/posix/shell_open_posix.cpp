// The Linux desktop's "open": the plan's program started with posix_spawn,
// its process waited for on the worker.
#include "launch/shell_open.h"

#include "launch/posix/plan.h"
#include "launch/posix/wine.h"
#include "platform/errors.h"
#include "platform/posix/process.h"

namespace {
void OpenAndWait(const std::string& gamePath, const TLaunchEnvironment& env,
                 const TLaunchReporter& report, const std::function<void()>& ended) {
    TLaunchPlan plan;
    try {
        plan = PlanLaunch(gamePath, env);
    } catch (const Exception& e) {
        report(e.Message()); // the shell's own report: the text is whole
        return;
    }
    TSpawnOptions options;
    options.WorkingDirectory = plan.WorkingDirectory;
    options.Environment = plan.Environment;
    if (plan.UnderWine) {
        // Wine's exit status tells nothing; what it printed does.
        const TWineRun run = RunUnderWine(plan.Argv, options, plan.WineServer, plan.WinePrefix);
        if (run.SpawnError)
            report(CannotOpenText(gamePath, run.SpawnError.Text()));
        else if (run.Failure)
            report(CannotOpenText(gamePath, *run.Failure));
        return;
    }
    const TSpawnResult child = SpawnProcess(plan.Argv, options);
    if (child.Pid < 0) {
        report(CannotOpenText(gamePath, child.Error.Text()));
        return;
    }
    // xdg-open hands the file on and may linger: the watch ends now, and
    // the opener is only reaped.
    if (!plan.Waitable)
        ended();
    WaitForProcess(child.Pid);
}
} // namespace

TGameCheck CheckGamePath(const std::string& gamePath) {
    const TLaunchEnvironment env = TLaunchEnvironment::FromProcess();
    TGameCheck check{GamePathRefusal(gamePath, env)};
    if (!check.Refusal) {
        try {
            PlanLaunch(gamePath, env);
            check.CanHandOn = true;
        } catch (const Exception&) {
            // Not handed on: the launch itself says why.
        }
    }
    return check;
}

TShellOpen PrepareShellOpen(const TLaunchBlock& block) {
    // getenv here, on the launching thread: setenv elsewhere would race it.
    return [gamePath = block.GamePath, env = TLaunchEnvironment::FromProcess()](
               const TLaunchReporter& report, const std::function<void()>& ended) {
        OpenAndWait(gamePath, env, report, ended);
    };
}
