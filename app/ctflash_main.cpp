// The window's entry on Linux (the Qt face): --version, --lang, --journal and --station
// (read by ui/WindowCommandLine.h, as on Windows); the rest of the command line is ignored.
// The window closes the port when it ends. With --station [FILE.toml]: the station window.
#include <QApplication>
#include <clocale>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "ProjectVersion.h"
#include "run/RunSink.h"
#include "text/Catalogue.h"
#include "ui/WindowCommandLine.h"
#include "ui/qt/ErrorBox.h"
#include "ui/qt/QtForm1.h"
#include "ui/qt/QtStationForm.h"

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
    if (line.station) {
        // Numbers read and written as the console does ("2.5"), whatever the system's locale.
        std::setlocale(LC_NUMERIC, "C");
        std::unique_ptr<ctflash::run::StationFile> file;
        try {
            if (!line.stationFile.empty())
                file = std::make_unique<ctflash::run::StationFile>(
                    ctflash::run::ReadStationFile(line.stationFile));
        } catch (const ctflash::run::StationFileError& e) {
            ctflash::ShowErrorBox(nullptr, texts(e.message()));
            return ctflash::run::ExitUsage;
        }
        const ctflash::Catalogue& spoken =
            file && file->lang && !line.languageNamed ? ctflash::Catalogue::For(*file->lang) : texts;
        if (!line.journal.empty()) {
            if (!file) file = std::make_unique<ctflash::run::StationFile>();
            file->journal = line.journal;
        }
        ctflash::QtStationForm station(spoken, file.get());
        station.show();
        return app.exec();
    }
    ctflash::QtForm1 Form1(nullptr, {}, texts, line.journal);
    // A journal that does not open has been shown in the error box: nothing may run
    // unrecorded, so the window is never shown.
    if (Form1.Logic().JournalRefused()) return ctflash::run::ExitJournalFailed;
    Form1.show();  // its creation may have shown the error box first
    return app.exec();
}
