// Runs the application's start-up with a QML file named on the command line
// in place of the main window, then shuts down as the application does.
// Usage: zrm-qml <file.qml>. Exit code: the event loop's, or -1 when the
// file gives no root object, 2 on a usage error.

#include "shell/cSystemStartup.h"

#include <QFileInfo>
#include <QUrl>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zrm-qml <file.qml>\n");
        return 2;
    }
    const QUrl page = QUrl::fromLocalFile(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath());
    return cSystemStartup::Run(argc, argv, page);
}
