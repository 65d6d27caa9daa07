#include "platform/fs.h"
#include "settings/start_directory.h"
#include "ui/startup.h"
#include "widgets/application.h"

#include <memory>

int main(int argc, char** argv) {
    IgnoreLeaseBreakSignal();
    // Before anything could move the current directory: "Setting.dat" lives here.
    CaptureStartDirectory();
    try {
        TApplication app(argc, argv);
        std::unique_ptr<TForm1> form;
        try {
            form = StartUpForm();
            SetMessageBoxOwner(form.get());
            form->show();
            app.exec();
        } catch (...) {
            ShowException(std::current_exception());
        }
        SetMessageBoxOwner(nullptr);
    } catch (...) {
        // No application object to show a box with.
    }
    return 0;
}
