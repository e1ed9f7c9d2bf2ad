// The window's entry on Linux (the Qt face): --version, --lang and --journal (read by
// ui/WindowCommandLine.h, as on Windows); the rest of the command line is ignored. The window
// closes the port when it ends.
#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "ProjectVersion.h"
#include "run/RunSink.h"
#include "text/Catalogue.h"
#include "ui/WindowCommandLine.h"
#include "ui/qt/QtForm1.h"

int main(int argc, char* argv[]) {
    const ctflash::WindowCommandLine line =
        ctflash::ParseWindowCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    // Before QApplication: it needs no display.
    if (line.version) {
        std::printf("ctflash %s\n", ctflash::ProjectVersion);
        return 0;
    }
    const ctflash::Catalogue& texts = ctflash::Catalogue::For(line.language);
    if (!line.problem.empty()) {
        std::fprintf(stderr, "ctflash: %s\n", texts(line.problem).c_str());
        return ctflash::run::ExitUsage;
    }
    QApplication app(argc, argv);
    ctflash::QtForm1 Form1(nullptr, {}, texts, line.journal);
    // A journal that does not open has been shown in the error box: nothing may run
    // unrecorded, so the window is never shown.
    if (Form1.Logic().JournalRefused()) return ctflash::run::ExitJournalFailed;
    Form1.show();  // its creation may have shown the error box first
    return app.exec();
}
