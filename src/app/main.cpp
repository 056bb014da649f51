#include "shell/cSystemStartup.h"

#include <QGuiApplication>

int main(int argc, char* argv[])
{
    cSystemStartup startup;
    startup.PrepareApplication();
    int exitCode = -1;
    {
        QGuiApplication application(argc, argv);
        startup.Start();
        if (startup.LoadMainWindow()) {
            startup.PrintBootTime();
            exitCode = application.exec();
        }
        startup.Shutdown();
    }
    return exitCode;
}
