// The window's entry on Linux (the Qt face). The command line is ignored; the port stays
// open until the process ends, when the system releases it.
#include <QApplication>

#include "ui/qt/QtForm1.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    ctflash::QtForm1 Form1;  // its creation may show the error box first
    Form1.show();
    return app.exec();
}
