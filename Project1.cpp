// The program's entry: the application object, the main window, the message loop.

#include "Unit1.h"
#include "app/Identity.h"
#include "platform/controls/TApplication.h"

int main(int argc, char** argv) {
    controls::TApplication application(argc, argv, app::identity());
    controls::Application->Initialize();
    controls::Application->MainFormOnTaskBar = true;
    controls::Application->CreateForm(Form1);
    return controls::Application->Run();
}
