// The station file: what a good file gives (names relative to the file's folder, the bays in
// the order written, the defaults), which fault each bad file is refused for and on which
// line, a file that cannot be read, and the words for an image that is not the pinned one.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "run/StationFile.h"
#include "text/Catalogue.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace ctflash::run {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Writes TOML texts into a temporary folder, hands them to ReadStationFile and checks either the
// StationFile that comes back or the StationFileError it throws. Good files are compared field by
// field; refused ones by message id, by the arguments (path first, then line) and by pieces of the
// English text. IsStationFile and PinnedHashMismatch are called directly, with no file behind
// them. This digest has 64 lower-case hex digits, the form the reader must return, and the bad
// digests below are made by lengthening, shortening or altering it.
const std::string Hex = "3f5a0c1e9b7d2468ace013579bdf02468ace13579bdf02468ace13579bdf0246";

// Changes ASCII letters only and leaves digits alone, whatever the locale: \"3f5a\" becomes
// \"3F5A\". The good file pins the digest in this form while the test expects Hex back, which
// shows that the reader folds it to lower case.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Writes `content` as `name` below `dir` (its folders made) and returns the file's path.
std::string Put(const test::TempDir& dir, const std::string& name, const std::string& content) {
    const fs::path file = dir.path() / name;
    // Folders that already exist are no error here, so several files can be put below one dir.
    fs::create_directories(file.parent_path());
    test::WriteFile(file.string(), content);
    return file.string();
}

// Flattens the bays to (label, port) pairs in the station's order, so that one comparison covers
// count, order and both texts.
std::vector<std::pair<std::string, std::string>> Bays(const StationFile& station) {
    std::vector<std::pair<std::string, std::string>> bays;
    for (const StationBay& bay : station.bays) bays.emplace_back(bay.label, bay.port);
    return bays;
}

TEST(StationFile, AGoodFileGivesItsNamesBelowItsFolderItsBaysInOrderAndTheDefaults) {
    test::TempDir dir;
    // Absolute names go in as TOML's literal strings: a Windows name's backslashes are no
    // escapes there.
    const std::string elsewhere = (dir.path() / "elsewhere" / "other.upd").string();
    // What one file must give. An empty optional means that the reader must leave the field unset,
    // not fill in a value. The members from `locked` on have initializers, so a case that does not
    // care about them can end after its bays.
    struct Case {
        const char* what;
        std::string name;  // below dir
        std::string content;
        fs::path image;  // where the image must be (an absolute one: as written)
        std::optional<fs::path> journal;
        std::optional<std::string> sha256;
        // The file gives seconds, with a fraction allowed, and the reader gives milliseconds: 2.5
        // becomes 2500ms.
        std::optional<std::chrono::milliseconds> rearmGap;
        std::optional<unsigned> units;
        std::optional<std::string> lang;
        std::vector<std::pair<std::string, std::string>> bays;
        bool locked = false;
        // Named apart from `name`, which is the file's own name below dir.
        std::optional<std::string> stationName = std::nullopt;
        std::optional<std::string> operatorName = std::nullopt;
        std::optional<std::string> unitIds = std::nullopt;
        std::optional<std::string> unitIdPattern = std::nullopt;
    };
    // A bay without a label takes its port's last part, \"/dev/ttyUSB1\" giving \"ttyUSB1\", but
    // an rfc2217 address stays whole. Ports are not resolved against the folder as image and
    // journal are. The \"..\" parts are folded by text alone: \"./x/../receiver.upd\" works though
    // no folder x is made. No image is written either, so reading a station file does not need one
    // to exist. The BOM is a literal of its own because the \"ba\" of \"bay\" would otherwise be
    // read as more digits of the last hex escape.
    const std::vector<Case> cases{
        {"every key, relative names, labels written and not",
         "line1/station.toml",
         "# station.toml\n"
         "image = \"images/receiver-2.1.upd\"   # relative to this file\n"
         "sha256 = \"" + Upper(Hex) + "\"\n"
         "journal = \"../logs/line1.csv\"\n"
         "rearm_gap = 2.5\n"
         "units = 20\n"
         "lang = \"en\"\n"
         "locked = true\n"
         "name = \"line 1\"\n"
         "operator = \"Иванова\"\n"
         "unit_ids = \"required\"\n"
         "unit_id_pattern = 'SN\\d{6}(-[A-Z])?'\n"
         "[[bay]]\n"
         "label = \"right\"\n"
         "port = \"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.4:1.0-port0\"\n"
         "[[bay]]\n"
         "port = \"rfc2217://10.0.0.5:3001\"\n"
         "[[bay]]\n"
         "port = \"/dev/ttyUSB1\"\n"
         "[[bay]]\n"
         "port = \"ttyUSB0\"\n"
         "label = \"левый\"\n",
         dir.path() / "line1" / "images" / "receiver-2.1.upd",
         dir.path() / "logs" / "line1.csv",
         Hex,
         2500ms,
         20u,
         "en",
         {{"right", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.4:1.0-port0"},
          {"rfc2217://10.0.0.5:3001", "rfc2217://10.0.0.5:3001"},
          {"ttyUSB1", "/dev/ttyUSB1"},
          {"левый", "ttyUSB0"}},
         true,
         "line 1",
         "Иванова",
         "required",
         "SN\\d{6}(-[A-Z])?"},
        {"an image only, named absolutely", "station.toml", "image = '" + elsewhere + "'\n",
         elsewhere, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}},
        {"bays as one inline list, a whole number of seconds at the limit, a BOM, CRLF",
         "a/b/LINE2.TOML",
         "\xEF\xBB\xBF" "bay = [ { port = \"COM3\" }, { label = \"a\", port = \"COM1\" } ]\r\n"
         "rearm_gap = 600\r\n"
         "lang = \"ru\"\r\n"
         "units = 1\r\n"
         "image = \"./x/../receiver.upd\"\r\n",
         dir.path() / "a" / "b" / "receiver.upd",
         std::nullopt,
         std::nullopt,
         600s,
         1u,
         "ru",
         {{"COM3", "COM3"}, {"a", "COM1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Put(dir, c.name, c.content);
        StationFile station;
        try {
            station = ReadStationFile(path);
        } catch (const StationFileError& e) {
            ADD_FAILURE() << "refused: " << e.what();
            // The station is still empty after a refusal, so checking its fields would only add
            // noise; the remaining cases still run.
            continue;
        }
        EXPECT_EQ(station.path, path);
        // Compared as paths, not as strings, so that on Windows either kind of slash matches.
        EXPECT_EQ(fs::path(station.image), c.image) << station.image;
        // Presence is compared first and the values only when both are there, so a missing journal
        // is reported without reading an empty optional.
        EXPECT_EQ(station.journal.has_value(), c.journal.has_value());
        if (station.journal && c.journal) {
            EXPECT_EQ(fs::path(*station.journal), *c.journal);
        }
        EXPECT_EQ(station.sha256, c.sha256);
        EXPECT_EQ(station.rearmGap, c.rearmGap);
        EXPECT_EQ(station.units, c.units);
        EXPECT_EQ(station.lang, c.lang);
        EXPECT_EQ(Bays(station), c.bays);
        EXPECT_EQ(station.locked, c.locked);
        EXPECT_EQ(station.name, c.stationName);
        EXPECT_EQ(station.operatorName, c.operatorName);
        EXPECT_EQ(station.unitIds, c.unitIds);
        EXPECT_EQ(station.unitIdPattern, c.unitIdPattern);
    }
}

TEST(StationFile, AStationFileNamedRelativelyGivesNamesRelativeToTheSameFolder) {
    test::TempDir dir;
    Put(dir, "station.toml", "image = \"images/r.upd\"\njournal = \"units.jsonl\"\n");
    // The current folder belongs to the whole process, so it is kept here and put back before the
    // checks; a refusal is caught below so that it cannot skip that step.
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    StationFile station;
    try {
        station = ReadStationFile("station.toml");
    } catch (const StationFileError& e) {
        ADD_FAILURE() << "refused: " << e.what();
    }
    fs::current_path(before);
    // The names stay relative, with neither the current folder nor a \"./\" put in front: as
    // paths, \"./images/r.upd\" and \"images/r.upd\" are not equal.
    EXPECT_EQ(fs::path(station.image), fs::path("images") / "r.upd");
    EXPECT_EQ(station.journal, std::optional<std::string>("units.jsonl"));
}

TEST(StationFile, ABadFileIsRefusedForItsFirstFaultNamingTheLine) {
    const std::string image = "image = \"r.upd\"\n";
    struct Case {
        std::string content;
        TextId id;
        int line;  // 0: the message names none
        // Left empty, it adds no demand, since an empty string is found in any text.
        const char* words = "";  // more that the English message must say
    };
    // Limits are tried from just outside: digests of 63 and 65 digits, and one of 64 ending in
    // \"g\"; a gap of 0.0001 s, less than a millisecond, and one of 600.5 s; 4294967296 units, one
    // more than 32 bits hold. A whole number written 2.0 is a TOML float and is refused. A bay
    // without a port, or one that repeats an earlier bay, is reported at its own [[bay]] line.
    // \"ttyUSB0\" and \"/dev/ttyUSB0\" count as one port, and a written label \"COM2\" clashes
    // with the label another bay takes from its port.
    const std::vector<Case> cases{
        // Not TOML at all.
        {image + "units = \n", TextId::StationSyntax, 2, "line 2, column"},
        {"\n\nimage = \"r.upd\n", TextId::StationSyntax, 3, "line 3, column"},
        {image + "image = \"s.upd\"\n", TextId::StationSyntax, 2, "line 2, column"},
        // A mistyped key, at the top and in a bay; a second form of the bays.
        {image + "rearm_gp = 2.5\n", TextId::StationUnknownKey, 2, "'rearm_gp'"},
        {image + "[[bay]]\nport = \"ttyUSB0\"\nlable = \"left\"\n", TextId::StationUnknownKey, 4,
         "'lable'; allowed here: label, port"},
        {image + "bays = [ { port = \"ttyUSB0\" } ]\n", TextId::StationUnknownKey, 2, "'bays'"},
        {image + "[bays]\nport = \"ttyUSB0\"\n", TextId::StationUnknownKey, 2, "'bays'"},
        // Values of the wrong type.
        {"image = 5\n", TextId::StationNeedsText, 1, "image must be text"},
        {image + "sha256 = 3\n", TextId::StationNeedsText, 2, "sha256"},
        {image + "journal = [\"a.csv\"]\n", TextId::StationNeedsText, 2, "journal"},
        {image + "lang = 1\n", TextId::StationNeedsText, 2, "lang"},
        {image + "[[bay]]\nport = 3\n", TextId::StationNeedsText, 3, "port"},
        {image + "[[bay]]\nport = \"COM1\"\nlabel = true\n", TextId::StationNeedsText, 4, "label"},
        {image + "rearm_gap = \"2.5\"\n", TextId::StationNeedsNumber, 2, "rearm_gap"},
        {image + "units = 2.0\n", TextId::StationNeedsWholeNumber, 2, "units"},
        {image + "units = \"20\"\n", TextId::StationNeedsWholeNumber, 2, "units"},
        {image + "[bay]\nport = \"ttyUSB0\"\n", TextId::StationNeedsBays, 2},
        {image + "bay = \"ttyUSB0\"\n", TextId::StationNeedsBays, 2},
        {image + "bay = [ \"ttyUSB0\" ]\n", TextId::StationNeedsBays, 2},
        // Values out of their range.
        {"image = \"\"\n", TextId::StationEmptyText, 1, "image is empty"},
        {image + "[[bay]]\nport = \"\"\n", TextId::StationEmptyText, 3, "port is empty"},
        {image + "sha256 = \"" + Hex.substr(1) + "\"\n", TextId::StationBadSha256, 2},
        {image + "sha256 = \"" + Hex + "0\"\n", TextId::StationBadSha256, 2},
        {image + "sha256 = \"" + Hex.substr(1) + "g\"\n", TextId::StationBadSha256, 2},
        {image + "rearm_gap = 0\n", TextId::StationBadRearmGap, 2, "not 0"},
        {image + "rearm_gap = -1.5\n", TextId::StationBadRearmGap, 2, "not -1.5"},
        {image + "rearm_gap = 0.0001\n", TextId::StationBadRearmGap, 2},
        {image + "rearm_gap = 600.5\n", TextId::StationBadRearmGap, 2, "not 600.5"},
        {image + "rearm_gap = nan\n", TextId::StationBadRearmGap, 2},
        {image + "rearm_gap = inf\n", TextId::StationBadRearmGap, 2},
        {image + "units = 0\n", TextId::StationBadUnits, 2, "not 0"},
        {image + "units = -3\n", TextId::StationBadUnits, 2, "not -3"},
        {image + "units = 4294967296\n", TextId::StationBadUnits, 2},
        {image + "lang = \"xx\"\n", TextId::StationBadLang, 2, "'xx'; known: "},
        {image + "locked = \"yes\"\n", TextId::StationNeedsTrueOrFalse, 2, "locked must be true or false"},
        {image + "\noperator = \"a\\u0007b\"\n", TextId::StationBadValue, 3, "operator: an operator's name must be printable"},
        {image + "name = \"" + std::string(65, 'x') + "\"\n", TextId::StationBadValue, 2, "longer than 64 characters"},
        {image + "unit_ids = \"always\"\n", TextId::StationBadValue, 2, "\"ask\" or \"required\""},
        {image + "unit_ids = true\n", TextId::StationNeedsText, 2, "unit_ids"},
        {image + "\nunit_id_pattern = \"SN[0-9\"\n", TextId::StationBadValue, 3, "unit_id_pattern: not a regular expression"},
        {image + "unit_id_pattern = 'SN(\\d{6}'\n", TextId::StationBadValue, 2, "not a regular expression"},
        // Bays that cannot be told apart, or go nowhere.
        {image + "[[bay]]\nlabel = \"left\"\n", TextId::StationBayNoPort, 2, "bay 1 names no port"},
        {image + "[[bay]]\nport = \"COM1\"\n[[bay]]\nlabel = \"b\"\n", TextId::StationBayNoPort, 4,
         "bay 2"},
        {image + "[[bay]]\nport = \"ttyUSB0\"\n[[bay]]\nport = \"ttyUSB0\"\n",
         TextId::StationSamePort, 4, "bay 2 has the same port as bay 1"},
        {image + "[[bay]]\nport = \"ttyUSB0\"\nlabel = \"a\"\n[[bay]]\nport = \"ttyUSB1\"\n"
                 "[[bay]]\nport = \"/dev/ttyUSB0\"\nlabel = \"c\"\n",
         TextId::StationSamePort, 7, "bay 3 has the same port as bay 1"},
        {image + "[[bay]]\nport = \"COM1\"\nlabel = \"a\"\n[[bay]]\nport = \"COM2\"\nlabel = \"a\"\n",
         TextId::StationSameLabel, 5, "bay 2 has the same label as bay 1: 'a'"},
        {image + "[[bay]]\nport = \"COM1\"\nlabel = \"COM2\"\n[[bay]]\nport = \"COM2\"\n",
         TextId::StationSameLabel, 5, "'COM2'"},
        // No image; and the first of two faults is the one in the earlier line.
        {"[[bay]]\nport = \"COM1\"\n", TextId::StationNoImage, 0},
        {"# comment\n", TextId::StationNoImage, 0},
        {"units = 0\nimage = 5\n", TextId::StationBadUnits, 1},
        {"lang = \"xx\"\nbay = 1\nimage = \"\"\n", TextId::StationBadLang, 1},
    };
    test::TempDir dir;
    // One path serves all the cases, each writing its text over the last, so the expected first
    // argument stays the same.
    const std::string path = dir / "station.toml";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        test::WriteFile(path, c.content);
        try {
            ReadStationFile(path);
            // Reached only when nothing was thrown; the failure is recorded and the next case
            // still runs.
            ADD_FAILURE() << "accepted";
        } catch (const StationFileError& e) {
            const Message& m = e.message();
            const std::string what = e.what();
            EXPECT_EQ(m.id, c.id) << what;
            // An ASSERT, because the next check indexes args; when it fails it ends the whole
            // test, not just this case.
            ASSERT_FALSE(m.args.empty()) << what;
            EXPECT_EQ(m.args[0].text, path);
            // With no image there is no line to point at, so those cases check only the id, the
            // path and the words.
            if (c.line > 0) {
                ASSERT_GE(m.args.size(), 2u) << what;
                EXPECT_EQ(m.args[1].text, std::to_string(c.line)) << what;
                // The line is checked twice: as an argument, for code that reads the message, and
                // in the text that a person sees.
                EXPECT_NE(what.find("line " + std::to_string(c.line)), std::string::npos) << what;
            }
            EXPECT_NE(what.find(c.words), std::string::npos) << what;
        }
    }
}

TEST(StationFile, AFileThatCannotBeReadSaysWhichAndWhy) {
    test::TempDir dir;
    // A folder with the right ending shows that the refusal comes from what the path is, not from
    // its name.
    fs::create_directories(dir.path() / "folder.toml");
    const std::vector<std::pair<std::string, std::string>> cases{
        {dir / "missing.toml", "cannot read the station file '" + (dir / "missing.toml") +
                                   "': no such file or folder"},
        {dir / "folder.toml",
         "cannot read the station file '" + (dir / "folder.toml") + "': it is a folder"},
    };
    for (const auto& [path, words] : cases) {
        try {
            ReadStationFile(path);
            ADD_FAILURE() << path << " was read";
        } catch (const StationFileError& e) {
            EXPECT_EQ(e.message().id, TextId::StationCannotRead);
            // The whole text is compared, so the path, the quotes and the reason must all match
            // exactly.
            EXPECT_EQ(std::string(e.what()), words);
        }
    }
}

TEST(StationFile, TheNameSaysWhetherItIsAStationFile) {
    // Only the ending of the last path part counts, in upper or lower case:
    // \"stations.toml/x.upd\" is not a station file, nor is a bare \"toml\" without its dot. None
    // of these paths is created, so the answer comes from the name alone.
    const std::vector<std::pair<std::string, bool>> cases{
        {"station.toml", true},    {"lines/LINE2.TOML", true}, {"C:\\st\\a.Toml", true},
        {"receiver.upd", false},   {"station.toml.bak", false}, {"stations.toml/x.upd", false},
        {"toml", false},           {"", false},
    };
    for (const auto& [path, is] : cases) EXPECT_EQ(IsStationFile(path), is) << path;
}

TEST(StationFile, AnImageThatIsNotThePinnedOneIsNamedWithBothDigests) {
    // As long as a real digest but different from Hex, so each can be found on its own in the
    // message.
    const std::string actual(64, 'e');
    // The pinned digest goes in before the actual one, while the message names the actual one
    // first. Both are plain strings, so swapping them would still compile; the exact English text
    // below is what catches it.
    const Message m = PinnedHashMismatch("images/r.upd", Hex, actual);
    EXPECT_EQ(m.id, TextId::StationHashMismatch);
    EXPECT_EQ(Catalogue::English()(m),
              "image images/r.upd is not the pinned one: its SHA-256 is " + actual +
                  ", the station file pins " + Hex);
    const std::string russian = Catalogue::Russian()(m);
    const auto pinnedAt = russian.find(Hex), actualAt = russian.find(actual);
    // Both must be found before their places are compared: npos is the largest value, so a missing
    // pinned digest would otherwise pass the less-than check.
    ASSERT_NE(pinnedAt, std::string::npos) << russian;
    ASSERT_NE(actualAt, std::string::npos) << russian;
    // Checks only the order of the two digests, leaving the Russian wording free to change.
    EXPECT_LT(actualAt, pinnedAt) << russian;
}

}  // namespace
}  // namespace ctflash::run
