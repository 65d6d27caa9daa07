#include "ui/startup.h"

#include "platform/clock.h"
#include "shuffle/random.h"

std::unique_ptr<TForm1> StartUpForm() {
    auto form = std::make_unique<TForm1>();
    form->LoadSettings();
    form->GameWatch->MugenExited.store(true);
    SeedRandom(GetTickCount());
    return form;
}
