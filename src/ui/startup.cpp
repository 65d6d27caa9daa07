/*
 * Builds the main form, setting its settings place before LoadSettings reads from it, and seeds
 * the shuffle.
 */
#include "ui/startup.h"

#include "platform/clock.h"
#include "shuffle/random.h"

std::unique_ptr<TForm1> StartUpForm(TSettingsPlace place) {
    auto form = std::make_unique<TForm1>();
    form->SettingsPlace = place;
    form->LoadSettings();
    form->GameWatch->MugenExited.store(true);
    SeedRandom(TickCount());
    return form;
}
