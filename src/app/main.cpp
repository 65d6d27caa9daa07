#include "platform/application.h"
#include "platform/fs.h"
#include "settings/start_directory.h"
#include "ui/Main.h"

#include <memory>

int main(int argc, char** argv) {
    IgnoreLeaseBreakSignal();
    // Before anything could move the current directory: "Setting.dat" lives here.
    CaptureStartDirectory();
    try {
        TApplication app(argc, argv);
        std::unique_ptr<TForm1> form;
        try {
            form = std::make_unique<TForm1>();
            Form1 = form.get();
            SetMessageBoxOwner(form.get());
            form->show();
            app.exec();
        } catch (...) {
            Form1 = nullptr;
            ShowException(std::current_exception());
        }
        SetMessageBoxOwner(nullptr);
        Form1 = nullptr;
    } catch (...) {
        // No application object to show a box with.
    }
    return 0;
}
