/*
 * Runs StartUp on the finished form; a throw there destroys it.
 */
#include "win32/startup.h"

std::unique_ptr<TForm1> StartUpForm(TSettingsPlace place) {
    auto form = std::make_unique<TForm1>(place);
    form->Commands().StartUp();
    return form;
}
