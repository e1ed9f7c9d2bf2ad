// The window's entry on Linux (the Qt face). Besides --version the command line is ignored;
// the window closes the port when it ends.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "ProjectVersion.h"
#include "ui/qt/QtForm1.h"

int main(int argc, char* argv[]) {
    // Before QApplication: it needs no display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("ctflash %s\n", ctflash::ProjectVersion);
        return 0;
    }
    QApplication app(argc, argv);
    ctflash::QtForm1 Form1;  // its creation may show the error box first
    Form1.show();
    return app.exec();
}
