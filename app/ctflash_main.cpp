// The window's entry on Linux (the Qt face). Besides --version and --lang the command line
// is ignored; the window closes the port when it ends.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "ProjectVersion.h"
#include "text/Catalogue.h"
#include "text/Language.h"
#include "ui/qt/QtForm1.h"

int main(int argc, char* argv[]) {
    // Before QApplication: it needs no display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("ctflash %s\n", ctflash::ProjectVersion);
        return 0;
    }
    // --lang CODE (or --lang=CODE) names the language instead of the system's.
    std::string language = ctflash::SystemLanguage();
    for (int i = 1; i < argc; ++i) {
        std::string named;
        if (std::strcmp(argv[i], "--lang") == 0 && i + 1 < argc)
            named = argv[++i];
        else if (std::strncmp(argv[i], "--lang=", 7) == 0)
            named = argv[i] + 7;
        else
            continue;
        const std::optional<std::string> known = ctflash::LanguageNamed(named);
        if (!known) {
            const std::string says = ctflash::Catalogue::For(language)(
                {ctflash::TextId::UsageUnknownLanguage, {named, ctflash::KnownLanguages()}});
            std::fprintf(stderr, "ctflash: %s\n", says.c_str());
            return 2;
        }
        language = *known;
    }
    QApplication app(argc, argv);
    ctflash::QtForm1 Form1(nullptr, {}, ctflash::Catalogue::For(language));
    Form1.show();  // its creation may have shown the error box first
    return app.exec();
}
