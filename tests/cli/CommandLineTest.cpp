// ctflash-cli's own failures: usage errors (status 2), a port that does not open and an
// image that cannot be read or fails its check (status 1, a message that says why, nothing
// on stdout); `info`, `--version` and the help texts; the port given back at the end.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>

#include "ProjectVersion.h"

#include "cli/CommandLine.h"
#include "cli/UsageError.h"
#include "run/RunSink.h"

#include "tests/cli/CliFixture.h"
#include "tests/support/Process.h"
#include "tests/support/PtyPair.h"

namespace ctflash::test {
namespace {

// Exercises the console program's command line from two sides. Some tests start the built program
// and compare its exit status and output; the others call ParseCommandLine, HelpText and UsageText
// in this process, which is quicker and shows the parsed fields and message ids that a run can't.
// The tests are mostly tables walked by a loop, with the row's own text in the failure message.
// Fields turns a parsed line into one string so that a row can state its whole expected result,
// and CheckRefused does the same for a value an option turns down. The tests share no state: each
// that needs files or a port makes its own scratch folder and pty.
struct UsageCase {
    std::vector<std::string> args;
    std::string says;
};

// In English (--lang comes last, after the error it names the language of).
TEST(CommandLine, UsageErrorsExitWith2AndShowTheUsage) {
    // The rows hold what follows the program's name. --lang en is appended to each, so in the row
    // {"read", "--port"} the word after --port is --lang, and the expected text holds only if that
    // word is not taken as the port's NAME. The text is looked for anywhere in the output, so a
    // row may give just the telling part of a message.
    const std::vector<UsageCase> cases{
        {{}, "no command given"},
        {{"flash", "x.upd"}, "unknown command 'flash'"},
        {{"write"}, "needs an IMAGE"},
        {{"read", "--port"}, "--port needs a NAME"},
        {{"write", "--speed", "9600", "x.upd"}, "unknown option '--speed'"},
        {{"read", "a.upd", "b.upd"}, "more than one IMAGE"},
        {{"ports", "extra"}, "takes no arguments but --verbose"},
        {{"station", "x.upd"}, "a station needs its ports"},
        {{"station", "--port", "ttyUSB0", "--units", "0", "x.upd"},
         "--units takes a whole number, 1 or more, not '0'"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{Cli};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv.insert(argv.end(), {"--lang", "en"});
        Process cli(argv, /*mergeStderr=*/true);
        // EXPECT rather than ASSERT, here and in the other loops: a wrong row is reported, named
        // by its text, and the rows after it still run.
        EXPECT_EQ(cli.wait(5000), 2) << c.says;
        EXPECT_NE(cli.output().find(c.says), std::string::npos) << cli.output();
        EXPECT_NE(cli.output().find("usage: ctflash-cli"), std::string::npos) << c.says;
    }
}

// Each ends with its code of the table: a port that does not open 4, an image that cannot be
// read 3.
TEST(CommandLine, FailuresBeforeTheExchangeSayWhyAndExitWithTheirCode) {
    TempDir dir;
    // The write row needs an image that passes its check. The image is looked at before the port,
    // so a bad one would end that row with the image's status and the port would never be tried.
    WriteFile(dir / "x.upd", MakeImage(3000));
    PtyPair held;
    // Makes the port busy: an flock belongs to the open file description, so the program, which
    // opens the port for itself, cannot get the lock while this descriptor holds it. It has to
    // stay open until the loop is over. LOCK_NB makes a failed lock return at once instead of
    // hanging the test, and O_NOCTTY keeps the pty from becoming the test's controlling terminal.
    const int lock = ::open(held.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    // A port that could be opened, so the row with missing.upd has nothing but the image to fail
    // on. Its master is also watched for stray bytes.
    PtyPair free;
    const struct {
        std::vector<std::string> args;
        std::string says;
        int status;
    } cases[] = {
        {{"write", "--port", "/dev/ctflash-no-such-port", dir / "x.upd"},
         "cannot open the port /dev/ctflash-no-such-port: no such device", run::ExitPortNotOpened},
        {{"read", "--port=" + held.slavePath(), dir / "x.upd"},
         "cannot open the port " + held.slavePath() + ": busy", run::ExitPortNotOpened},
        {{"write", "--port", free.slavePath(), dir / "missing.upd"},
         "cannot open the image file '" + (dir / "missing.upd") + "'", run::ExitImageRefused},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{Cli};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Here the language comes from LANG through /usr/bin/env, not from --lang, so these rows
        // also cover the choice by locale. The test main has unset LC_ALL and LC_MESSAGES, which
        // would otherwise outrank LANG.
        Process cli(InLocale("en_US.UTF-8", argv), /*mergeStderr=*/true);
        EXPECT_EQ(cli.wait(5000), c.status) << c.says;
        // rfind(text, 0) may match only at position 0, so a result of 0 means "starts with". The
        // message must therefore be the first thing printed, while more may follow it. The same
        // form is used in the tests below.
        EXPECT_EQ(cli.output().rfind("ctflash-cli: " + c.says, 0), 0u) << cli.output();
        // Both masters are read after each row, whichever port the row names: a run that fails
        // this early must not have put a byte on either line. Each read gives up after 50 ms,
        // which is the price of showing silence.
        EXPECT_TRUE(held.read(1, 50).empty());
        EXPECT_TRUE(free.read(1, 50).empty());
    }
    ::close(lock);
}

// An image whose size is not its stated length + 12 is refused before the port is even
// looked at, so the message is about the image although the port is wrong too.
TEST(ImageCheck, AWrongImageIsRefusedBeforeThePortAndNamesBothLengths) {
    TempDir dir;
    // The header is written for 3000 bytes, so it states 3000 - 12 = 2988. Dropping the last byte
    // leaves the header as it was and the size at 2999, one short of 2988 + 12. The 5-byte image
    // below ends inside the header, so there is no stated length to compare and it gets a message
    // of its own.
    Bytes cut = MakeImage(3000);
    cut.pop_back();
    WriteFile(dir / "cut.upd", cut);
    WriteFile(dir / "short.upd", MakeImage(5));
    std::filesystem::create_directory(dir / "folder.upd");
    const struct {
        std::string image;
        std::string says;
    } cases[] = {
        {dir / "cut.upd", "refused: the image file '" + (dir / "cut.upd") +
                              "' is 2999 bytes, but its header states 2988 + 12 = 3000 bytes"},
        {dir / "short.upd", "refused: the image file '" + (dir / "short.upd") +
                                "' is 5 bytes, shorter than the 12-byte header"},
        {dir / "folder.upd", "'" + (dir / "folder.upd") + "' is a folder, not an image file"},
    };
    for (const auto& c : cases) {
        Process cli({Cli, "--lang", "en", "write", "--port", "/dev/ctflash-no-such-port", c.image},
                    /*mergeStderr=*/true);
        // The port in the command does not exist. Were it tried first, the status would be
        // run::ExitPortNotOpened, so this status shows the order of the two checks.
        EXPECT_EQ(cli.wait(5000), run::ExitImageRefused) << c.says;
        EXPECT_EQ(cli.output().rfind("ctflash-cli: " + c.says, 0), 0u) << cli.output();
        // The word must be absent from the whole output, not just from the message. That also
        // rules out the usage text, which names --port: a refused image is not a usage error.
        EXPECT_EQ(cli.output().find("port"), std::string::npos) << cli.output();
    }
}

TEST(ImageCheck, InfoPrintsSizeStatedLengthAndAgreement) {
    TempDir dir;
    WriteFile(dir / "good.upd", MakeImage(3000));
    Bytes cut = MakeImage(3000);
    // Cutting to 2048 bytes keeps the header, so info still reads 2988 (0BAC hex: 11*256 + 10*16 +
    // 12) and reports the disagreement instead of refusing the file as write does.
    cut.resize(2048);
    WriteFile(dir / "cut.upd", cut);
    WriteFile(dir / "short.upd", MakeImage(5));
    const struct {
        std::string lang;
        std::string image;
        int exitCode;
        // The complete output, line by line. It is empty for the missing file because stderr is
        // not merged in this test: the reason goes there and stdout must stay clear. The status is
        // 1 for a disagreement and for a missing file alike.
        std::vector<std::string> out;
    } cases[] = {
        {"en", dir / "good.upd", 0,
         {"size: 3000 bytes", "stated length: 2988 bytes (0BAC hex), so the image should be "
                              "3000 bytes", "agrees: yes"}},
        {"en", dir / "cut.upd", 1,
         {"size: 2048 bytes", "stated length: 2988 bytes (0BAC hex), so the image should be "
                              "3000 bytes", "agrees: no"}},
        {"en", dir / "short.upd", 1,
         {"size: 5 bytes", "stated length: none (shorter than the 12-byte header)",
          "agrees: no"}},
        {"en", dir / "missing.upd", 1, {}},
        {"ru", dir / "cut.upd", 1,
         {"размер: 2048 байт", "заявленная длина: 2988 байт (0BAC в шестнадцатеричном виде), "
                               "значит, в образе должно быть 3000 байт", "совпадает: нет"}},
    };
    for (const auto& c : cases) {
        Process cli({Cli, "info", "--lang", c.lang, c.image});
        EXPECT_EQ(cli.wait(5000), c.exitCode) << c.image;
        EXPECT_EQ(Lines(cli.output()), c.out) << c.image;
    }
}

TEST(CommandLine, VersionAndHelpOfEachCommandExitWith0) {
    // Help wins over the rest of the line. "station --units 0" is a usage error by itself, and
    // "read --port x" lacks its image, yet with --help both print the help and end with 0.
    const struct {
        std::vector<std::string> args;
        std::string starts;
    } cases[] = {
        {{"--version"}, std::string("ctflash-cli ") + ProjectVersion + "\n"},
        {{"--help"}, "usage: ctflash-cli ports [--verbose]\n"},
        {{"ports", "--help"}, "usage: ctflash-cli ports [--verbose]\n"},
        {{"write", "--help"}, "usage: ctflash-cli write [--port NAME]... [--force] IMAGE\n"},
        {{"read", "--port", "x", "--help"}, "usage: ctflash-cli read [--port NAME] IMAGE\n"},
        {{"info", "-h"}, "usage: ctflash-cli info IMAGE\n"},
        {{"station", "--units", "0", "--help"},
         "usage: ctflash-cli station --port NAME... [--units N] [--rearm-gap SECONDS] IMAGE\n"
         "       ctflash-cli station [options] FILE.toml\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{Cli};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Process cli(argv, /*mergeStderr=*/true);
        EXPECT_EQ(cli.wait(5000), 0) << c.starts;
        EXPECT_EQ(cli.output().rfind(c.starts, 0), 0u) << cli.output();
    }
}

// A parsed command line as words: its verb, then each field that differs from a fresh
// CommandLine ("Station port=ttyUSB0 image=x.upd json").
std::string Fields(const CommandLine& c) {
    // Indexed by the verb's numeric value, so the names must stand in the order of the
    // enumerators. A verb put in the middle shifts the later names, and one added at the end
    // without a name here would read past the array.
    static const char* const verbs[] = {"Ports",   "Write", "Read",   "Info",
                                        "Station", "Journal", "Help", "Version"};
    std::string s = verbs[static_cast<int>(c.verb)];
    // Words come out in the order of the lines below, not in the order of the arguments, and
    // expected strings must follow it: "write --journal w.jsonl --port ttyUSB0 ..." gives "Write
    // port=ttyUSB0 ... journal=w.jsonl". A field that has no line here is not compared by the
    // tests at all.
    const auto add = [&s](const std::string& word) { s += " " + word; };
    for (const std::string& p : c.ports) add("port=" + p);
    if (c.anyPort) add("anyPort");
    if (!c.image.empty()) add("image=" + c.image);
    if (c.force) add("force");
    if (c.verbose) add("verbose");
    if (!c.helpFor.empty()) add("helpFor=" + c.helpFor);
    if (!c.journal.empty()) add("journal=" + c.journal);
    if (c.json) add("json");
    // Tests whether the option was given, not its value: a units of 0 would still be shown. The
    // same goes for rearmGap, operatorName, unitIds and since.
    if (c.units) add("units=" + std::to_string(*c.units));
    // count() is the bare number of ticks, so the "ms" is right only while the field is kept in
    // milliseconds.
    if (c.rearmGap) add("rearmGap=" + std::to_string(c.rearmGap->count()) + "ms");
    if (!c.stationFile.empty()) add("stationFile=" + c.stationFile);
    if (!c.unitId.empty()) add("unitId=" + c.unitId);
    if (c.operatorName) add("operator=" + *c.operatorName);
    // Whatever is neither Ask nor Required prints as "none", so a further mode would need its own
    // word here to be told apart.
    if (c.unitIds) add(std::string("unitIds=") + (*c.unitIds == run::UnitIdMode::Ask ? "ask" : *c.unitIds == run::UnitIdMode::Required ? "required" : "none"));
    for (const std::string& f : c.files) add("file=" + f);
    // Shown as seconds since the epoch, which do not depend on the time zone of the machine
    // running the test.
    if (c.since)
        add("since=" + std::to_string(std::chrono::system_clock::to_time_t(*c.since)));
    return s;
}

// For failure messages only. Words are not quoted, so "SN 0042" looks like two arguments and an
// empty last argument shows as a trailing space.
std::string Joined(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) s += (s.empty() ? "" : " ") + a;
    return s;
}

// What each command line sets: the new command and options, and the old forms beside them,
// read by the same table.
TEST(CommandLine, EachOptionSetsItsFieldForTheCommandsThatTakeIt) {
    const struct {
        // The words as the parser gets them, without the program's name. Rows to keep in mind: a
        // name ending in .toml, in either case, is a station file for station but an ordinary
        // image for info, and "-x.toml.upd" is an image because only the ending counts. After "--"
        // a leading dash is part of the name. "--port any" sets anyPort and adds no port. --force
        // may be repeated, and journal keeps its files in order, the repeated a.csv included.
        std::vector<std::string> args;
        // The gap is read as seconds and kept in whole milliseconds: 0.3 gives 300, .5 gives 500,
        // and 1.2345 is 1234.5 ms and becomes 1235. 600 is the largest gap taken and 4294967295,
        // 2^32 - 1, the largest number of units. The three times are one instant: 08:00 at +03:00
        // and 06:30 at +01:30 are both 05:00 UTC.
        std::string fields;
    } cases[] = {
        {{"station", "--port", "ttyUSB0", "--port", "/dev/ttyUSB1", "x.upd"},
         "Station port=ttyUSB0 port=/dev/ttyUSB1 image=x.upd"},
        {{"station", "--port=ttyUSB0", "--units", "3", "--rearm-gap", "0.3", "--journal", "j.csv",
          "--json", "x.upd"},
         "Station port=ttyUSB0 image=x.upd journal=j.csv json units=3 rearmGap=300ms"},
        {{"station", "Bench.TOML"}, "Station stationFile=Bench.TOML"},
        {{"station", "--units=1", "--rearm-gap=600", "--port", "ttyUSB2", "bays.toml"},
         "Station port=ttyUSB2 units=1 rearmGap=600000ms stationFile=bays.toml"},
        {{"station", "--port", "ttyUSB0", "--rearm-gap", ".5", "--", "-x.toml.upd"},
         "Station port=ttyUSB0 image=-x.toml.upd rearmGap=500ms"},
        {{"station", "--port", "ttyUSB0", "--rearm-gap", "1.2345", "x.upd"},
         "Station port=ttyUSB0 image=x.upd rearmGap=1235ms"},
        {{"station", "--port", "ttyUSB0", "--rearm-gap", "2", "--units", "4294967295", "x.upd"},
         "Station port=ttyUSB0 image=x.upd units=4294967295 rearmGap=2000ms"},
        {{"write", "--journal", "w.jsonl", "--port", "ttyUSB0", "--json", "--port=ttyUSB1",
          "--force", "x.upd"},
         "Write port=ttyUSB0 port=ttyUSB1 image=x.upd force journal=w.jsonl json"},
        {{"write", "--port", "any", "--port", "ttyUSB0", "--force", "--force", "x.upd"},
         "Write port=ttyUSB0 anyPort image=x.upd force"},
        {{"read", "--json", "--journal=r.csv", "--port", "ttyUSB0", "x.upd"},
         "Read port=ttyUSB0 image=x.upd journal=r.csv json"},
        {{"read", "-"}, "Read image=-"},
        {{"write", "--unit-id", "SN 0042", "--operator=Иванова", "x.upd"},
         "Write image=x.upd unitId=SN 0042 operator=Иванова"},
        {{"read", "--unit-id=A1", "x.upd"}, "Read image=x.upd unitId=A1"},
        {{"station", "--operator", "Petrov", "bays.toml"}, "Station stationFile=bays.toml operator=Petrov"},
        {{"station", "--unit-ids", "ask", "bays.toml"}, "Station stationFile=bays.toml unitIds=ask"},
        {{"station", "--port", "ttyUSB0", "--unit-ids=required", "x.upd"},
         "Station port=ttyUSB0 image=x.upd unitIds=required"},
        {{"info", "x.toml"}, "Info image=x.toml"},
        {{"ports", "-v"}, "Ports verbose"},
        {{"station", "--units", "0", "--help"}, "Help helpFor=station"},
        // 2026-12-18T05:00:00Z is 1797570000.
        {{"journal", "--since", "2026-12-18T08:00+03:00", "--json", "a.csv", "b.JSONL", "a.csv"},
         "Journal json file=a.csv file=b.JSONL file=a.csv since=1797570000"},
        {{"journal", "--since=2026-12-18T05:00:00Z", "--", "-x.csv"},
         "Journal file=-x.csv since=1797570000"},
        {{"journal", "--since", "2026-12-18T06:30:00.000+01:30", "x.csv"},
         "Journal file=x.csv since=1797570000"},
        {{"journal", "x.csv", "--json"}, "Journal json file=x.csv"},
    };
    for (const auto& c : cases) {
        // Caught row by row: an exception leaving the loop would end the test at the first bad row
        // and hide the rest.
        try {
            EXPECT_EQ(Fields(ParseCommandLine(c.args)), c.fields) << Joined(c.args);
        } catch (const UsageError& e) {
            ADD_FAILURE() << Joined(c.args) << ": " << e.what();
        }
    }
}

// Each refused line, with the text it is refused with (in English; what the text says in the
// other language is the catalogue's test).
TEST(CommandLine, StationAndTheNewOptionsRefuseWhatCannotStand) {
    const struct {
        // Rows that look alike differ in what is found wrong. "--unit-ids x.toml" takes the file
        // name as the value and refuses it as a bad one, while "--unit-ids" at the end of the line
        // has no value at all. ttyUSB0 and /dev/ttyUSB0 count as the same port. "any" is refused
        // for a station even when a station file is given, and --units does not stand in for the
        // missing ports.
        std::vector<std::string> args;
        // The message's identity, checked in each row. It tells refusals apart without depending
        // on their wording.
        TextId id;
        // The full English text, or empty where the id is enough.
        std::string says;
    } cases[] = {
        {{"station"}, TextId::UsageStationNeedsPorts,
         "a station needs its ports: give --port NAME for each bay, or a station file FILE.toml"},
        {{"station", "--json", "--units", "2", "x.upd"}, TextId::UsageStationNeedsPorts, ""},
        {{"station", "--port", "ttyUSB0"}, TextId::UsageNeedsImage,
         "'station' needs an IMAGE file"},
        {{"station", "--port", "any", "x.upd"}, TextId::UsageAnyStation,
         "--port any is not for 'station': each bay has a port of its own"},
        {{"station", "--port", "ttyUSB0", "--port", "any", "bays.toml"}, TextId::UsageAnyStation,
         ""},
        {{"station", "--port", "ttyUSB0", "--port", "/dev/ttyUSB0", "x.upd"},
         TextId::UsagePortTwice, "port ttyUSB0 named twice"},
        {{"station", "--port", "ttyUSB0", "--force", "x.upd"}, TextId::UsageUnknownOption,
         "unknown option '--force' for 'station'"},
        {{"station", "--port", "ttyUSB0", "a.upd", "b.toml"}, TextId::UsageTwoImages, ""},
        {{"station", "--port", "ttyUSB0", ""}, TextId::UsageEmptyImage, ""},
        {{"station", "--port", "ttyUSB0", "--units"}, TextId::UsageOptionNeedsValue,
         "--units needs N"},
        {{"station", "--rearm-gap=", "x.toml"}, TextId::UsageOptionNeedsValue,
         "--rearm-gap needs SECONDS"},
        {{"write", "--journal"}, TextId::UsageOptionNeedsValue, "--journal needs FILE"},
        {{"station", "--units", "2", "--units", "3", "x.toml"}, TextId::UsageOptionTwice,
         "--units given twice"},
        {{"station", "--rearm-gap", "1", "--rearm-gap", "1", "x.toml"}, TextId::UsageOptionTwice,
         "--rearm-gap given twice"},
        {{"read", "--journal", "a.csv", "--journal=b.csv", "x.upd"}, TextId::UsageOptionTwice,
         "--journal given twice"},
        {{"write", "--units", "2", "x.upd"}, TextId::UsageUnknownOption,
         "unknown option '--units' for 'write'"},
        {{"read", "--rearm-gap", "1", "x.upd"}, TextId::UsageUnknownOption,
         "unknown option '--rearm-gap' for 'read'"},
        {{"info", "--json", "x.upd"}, TextId::UsageUnknownOption,
         "unknown option '--json' for 'info'"},
        {{"info", "--journal", "j.csv", "x.upd"}, TextId::UsageUnknownOption,
         "unknown option '--journal' for 'info'"},
        {{"ports", "--json"}, TextId::UsagePortsArguments, ""},
        {{"write", "--port", "ttyUSB0", "--port", "ttyUSB1", "--unit-id", "A1", "x.upd"},
         TextId::UsageUnitIdOnePort,
         "--unit-id names one unit: it is for one --port only (not several, not any)"},
        {{"write", "--port", "any", "--unit-id", "A1", "x.upd"}, TextId::UsageUnitIdOnePort, ""},
        {{"station", "--unit-id", "A1", "x.toml"}, TextId::UsageUnknownOption, ""},
        {{"write", "--unit-id", "A\tB", "x.upd"}, TextId::UnitIdNotText, ""},
        {{"write", "--unit-id", std::string(65, '7'), "x.upd"}, TextId::UnitIdTooLong, ""},
        {{"read", "--operator", "\x1b[2J", "x.upd"}, TextId::OperatorNotText, ""},
        {{"write", "--unit-id", "A1", "--unit-id", "A2", "x.upd"}, TextId::UsageOptionTwice, ""},
        {{"ports", "--journal", "j.csv"}, TextId::UsagePortsArguments, ""},
        {{"journal"}, TextId::UsageJournalNeedsFile,
         "'journal' needs at least one journal FILE (.csv or .jsonl)"},
        {{"journal", "--json", "--since", "2026-12-18"}, TextId::UsageJournalNeedsFile, ""},
        {{"journal", "a.csv", ""}, TextId::UsageEmptyFile, "a FILE name is empty"},
        {{"journal", "--since", "2026-12-18", "--since=2026-12-19", "a.csv"},
         TextId::UsageOptionTwice, "--since given twice"},
        {{"journal", "--since"}, TextId::UsageOptionNeedsValue, "--since needs TIME"},
        {{"journal", "--port", "ttyUSB0", "a.csv"}, TextId::UsageUnknownOption,
         "unknown option '--port' for 'journal'"},
        {{"journal", "--journal", "j.csv", "a.csv"}, TextId::UsageUnknownOption,
         "unknown option '--journal' for 'journal'"},
        {{"station", "--since", "2026-12-18", "x.toml"}, TextId::UsageUnknownOption,
         "unknown option '--since' for 'station'"},
        {{"station", "--unit-ids", "ask", "--unit-ids", "ask", "x.toml"}, TextId::UsageOptionTwice,
         "--unit-ids given twice"},
        {{"station", "--unit-ids", "x.toml"}, TextId::UsageBadValue, ""},
        {{"station", "--unit-ids"}, TextId::UsageOptionNeedsValue, "--unit-ids needs ask|required"},
        {{"write", "--unit-ids", "ask", "x.upd"}, TextId::UsageUnknownOption,
         "unknown option '--unit-ids' for 'write'"},
    };
    for (const auto& c : cases) {
        try {
            // Returning at all is the failure here. What was parsed is printed, to show how the
            // line was understood.
            const CommandLine parsed = ParseCommandLine(c.args);
            ADD_FAILURE() << Joined(c.args) << " was taken:\n" << Fields(parsed);
        } catch (const UsageError& e) {
            // The names are compared instead of the ids so that a failure prints words, not two
            // numbers. The std::string makes it a comparison of contents.
            EXPECT_EQ(TextIdNames[static_cast<int>(e.message().id)],
                      std::string(TextIdNames[static_cast<int>(c.id)]))
                << Joined(c.args) << ": " << e.what();
            if (!c.says.empty()) {
                EXPECT_EQ(e.what(), c.says) << Joined(c.args);
            }
        }
    }
}

// `args` refused as a bad value of `option`, the value and what the option takes named.
void CheckRefused(const std::vector<std::string>& args, const std::string& option,
                  const std::string& value, const std::string& takes) {
    // The whole sentence is built from the parts and must match exactly: "--units takes a whole
    // number, 1 or more, not '0'". The value has to come back as it was typed, not as the number
    // it was read as. Failures are reported from this function, so the joined arguments are what
    // identifies the caller's row.
    try {
        const CommandLine parsed = ParseCommandLine(args);
        ADD_FAILURE() << Joined(args) << " was taken:\n" << Fields(parsed);
    } catch (const UsageError& e) {
        EXPECT_EQ(e.message().id, TextId::UsageBadValue) << Joined(args);
        EXPECT_EQ(e.what(), option + " takes " + takes + ", not '" + value + "'");
    }
}

TEST(CommandLine, UnitsAndRearmGapNameTheOptionAndTheValueTheyRefuse) {
    const std::string units = "a whole number, 1 or more";
    const std::string seconds = "a number of seconds above 0 and at most 600, such as 0.3";
    const std::string ids = "\"ask\" or \"required\"";
    // Several values sit just past a limit: 4294967296 is one more than the largest count taken,
    // and 600.001 is just over 600. 0.0004 is above 0 as written but is 0.4 ms, which leaves
    // nothing in whole milliseconds. 1e2 would be 100 and in range, but the exponent form is not
    // taken, nor is a plus sign or a decimal comma. "none" is a word Fields prints, not one the
    // option accepts.
    const struct {
        std::string option;
        std::string value;
        std::string takes;
    } cases[] = {
        {"--units", "0", units},        {"--units", "-1", units},
        {"--units", "abc", units},      {"--units", "3x", units},
        {"--units", "+3", units},       {"--units", "2.5", units},
        {"--units", "4294967296", units},
        {"--rearm-gap", "0", seconds},  {"--rearm-gap", "0.0", seconds},
        {"--rearm-gap", "-0.3", seconds}, {"--rearm-gap", "601", seconds},
        {"--rearm-gap", "600.001", seconds}, {"--rearm-gap", "0,3", seconds},
        {"--rearm-gap", "1e2", seconds}, {"--rearm-gap", ".", seconds},
        {"--rearm-gap", "0.0004", seconds}, {"--rearm-gap", "abc", seconds},
        {"--unit-ids", "Ask", ids}, {"--unit-ids", "none", ids},
    };
    for (const auto& c : cases) {
        // The port and the image are good, so the value is the only thing to refuse. It is a word
        // of its own, which matters for -1 and -0.3: they must be taken as the option's value and
        // named in the message, not mistaken for unknown options.
        const std::vector<std::string> args{"station", "--port", "ttyUSB0", c.option, c.value,
                                            "x.upd"};
        CheckRefused(args, c.option, c.value, c.takes);
    }
}

// --since takes what the journal writes, or less of it (no seconds, no time, no offset); a
// day or hour that does not exist, another layout or a cut offset is refused.
TEST(CommandLine, SinceNamesTheValueItRefuses) {
    const std::string time =
        "a local date and time such as 2026-12-18T08:00, or a date such as 2026-12-18";
    // Each value is one step away from a form that is taken. 2026 is not a leap year, so it has no
    // 29 February; hours stop at 23, so 24:00 is out; +3 is a cut +03:00; an offset needs a time
    // before it, so a date with Z is refused. The fraction .5 is refused although .000 is taken in
    // the table of accepted lines.
    for (const std::string value :
         {"2026-13-01", "2026-02-29", "2026-12-32", "2026-12-18T24:00", "2026-12-18T08:60",
          "2026-12-18T08", "2026-12-18 08:00", "18.12.2026", "2026-12-18T08:00:61",
          "2026-12-18T08:00+3", "2026-12-18T08:00+03:00x", "2026-12-18T08:00:00.5Z",
          "2026-12-18Z", "today", "26-12-18"}) {
        CheckRefused({"journal", "--since", value, "a.csv"}, "--since", value, time);
    }
}

// A refused station is said in the user's language, and the console then exits with 2.
TEST(CommandLine, AStationUsageErrorIsSaidInEitherLanguageWithStatus2) {
    const struct {
        std::string lang;
        std::string says;
    } cases[] = {
        {"ru", "ctflash-cli: станции нужны порты: укажите --port NAME для каждого отсека или "
               "файл станции FILE.toml\n"},
        {"en", "ctflash-cli: a station needs its ports: give --port NAME for each bay, or a "
               "station file FILE.toml\n"},
    };
    for (const auto& c : cases) {
        Process cli({Cli, "station", "--lang", c.lang, "--json", "x.upd"}, /*mergeStderr=*/true);
        EXPECT_EQ(cli.wait(5000), 2) << c.lang;
        // The usage must follow directly after the message's line break, with nothing between
        // them. It opens with the same "usage:" in both languages, so one check serves both rows.
        EXPECT_EQ(cli.output().rfind(c.says + "usage: ctflash-cli ", 0), 0u) << cli.output();
    }
}

// The usage text and each command's help show just the options that command takes.
TEST(CommandLine, HelpShowsEachCommandItsOwnOptions) {
    const struct {
        std::string command;
        // The line break and two spaces before an option pin it to its own description line, so a
        // mention in the synopsis is not enough. The texts in lacks are bare, so a mention
        // anywhere counts against the command. For journal, "one JSON object" must be there and
        // "JSON Lines" must not, which keeps its --json apart from that of the other commands.
        std::vector<std::string> has;
        std::vector<std::string> lacks;
    } cases[] = {
        {"station",
         {"\n  --port NAME ", "\n  --units N ", "\n  --rearm-gap SECONDS ", "\n  --journal FILE ",
          "\n  --json "},
         {"--force", "--verbose"}},
        {"write",
         {"\n  --port NAME ", "\n  --force ", "\n  --journal FILE ", "\n  --json "},
         {"--units", "--rearm-gap", "--verbose"}},
        {"read", {"\n  --port NAME ", "\n  --journal FILE ", "\n  --json "},
         {"--force", "--units", "--rearm-gap"}},
        {"info", {}, {"--port", "--journal", "--json", "--units"}},
        {"journal",
         {"usage: ctflash-cli journal [--since TIME] [--json] FILE...\n", "\n  --since TIME ",
          "\n  --json ", "one JSON object"},
         {"--port", "--journal FILE", "JSON Lines", "--units"}},
        {"ports", {"\n  --verbose, -v "}, {"--journal", "--json", "--units"}},
        {"",
         {"\n       ctflash-cli station --port NAME... [--units N] [--rearm-gap SECONDS] IMAGE\n"
          "       ctflash-cli station [options] FILE.toml\n",
          "\n--journal FILE (write, read and station): ", "\n--json (write, read and station): ",
          "\n       ctflash-cli journal [--since TIME] [--json] FILE...\n"},
         {}},
    };
    for (const auto& c : cases) {
        // An empty command gives the general usage. It covers the options of the commands
        // together, so that row has nothing to lack.
        const std::string help = HelpText(c.command);
        for (const std::string& s : c.has)
            EXPECT_NE(help.find(s), std::string::npos) << c.command << " lacks " << s << ":\n"
                                                       << help;
        for (const std::string& s : c.lacks)
            EXPECT_EQ(help.find(s), std::string::npos) << c.command << " has " << s << ":\n"
                                                       << help;
    }
}

// The man page names every command of the usage in its synopsis and every option any help
// shows (roff writes "-" as "\-").
TEST(CommandLine, TheManPageHasEveryCommandAndOptionOfTheUsage) {
    const std::string man = FileText(CTFLASH_CLI_MAN);
    // Stops here with the path if the page could not be read; otherwise each search below would
    // fail and bury the cause.
    ASSERT_FALSE(man.empty()) << CTFLASH_CLI_MAN;
    const auto roff = [](std::string s) {
        // Each step goes past the backslash just put in and the dash after it. A step of 1 would
        // land on the same dash again and never end. "--port" becomes "\-\-port".
        for (std::size_t at = 0; (at = s.find('-', at)) != std::string::npos; at += 2)
            s.insert(at, "\\");
        return s;
    };
    std::set<std::string> commands, options;
    std::istringstream usage(UsageText());
    for (std::string line; std::getline(usage, line);) {
        // The synopses: "usage: ctflash-cli ports ..." and "       ctflash-cli write ...".
        const std::string lead = "ctflash-cli ";
        const std::size_t at = line.find(lead);
        // Both "usage: " and the indent of the later synopses are 7 characters long, so the
        // program's name starts at column 7 in either. A mention elsewhere in the text, or a line
        // without the name, is passed over.
        if (at != 7 || (line.rfind("usage: ", 0) != 0 && line.rfind("       ", 0) != 0)) continue;
        // The word ends at the next space. If there is none, the computed length is huge and
        // substr stops at the end of the line.
        const std::string word = line.substr(at + lead.size(), line.find(' ', at + lead.size()) -
                                                                   at - lead.size());
        if (word.rfind("-", 0) != 0 && word != "COMMAND") commands.insert(word);
    }
    // Guards the scan itself: if the layout of the usage changed and no command were found, the
    // loops below would have nothing to check and would pass. The station's two synopses count
    // once in the set. A new command means raising this number.
    EXPECT_EQ(commands.size(), 6u);
    for (const std::string& c : commands) {
        std::istringstream help(HelpText(c) + UsageText());
        for (std::string word; help >> word;) {
            // Options may stand inside brackets or before punctuation, so the name is cut out of
            // the word: "[--verbose]" gives "--verbose". Short forms such as -v are not collected.
            const std::size_t start = word.find("--");
            if (start == std::string::npos) continue;
            std::size_t end = start + 2;
            while (end < word.size() && (std::isalnum(static_cast<unsigned char>(word[end])) ||
                                         word[end] == '-'))
                ++end;
            // Drops a bare "--", which has no name after it.
            if (end > start + 2) options.insert(word.substr(start, end - start));
        }
    }
    // A lower bound, for the same reason as the count of commands: it fails if the scan stops
    // finding options, but leaves room for new ones.
    EXPECT_GE(options.size(), 10u);
    for (const std::string& c : commands)
        EXPECT_NE(man.find(".B ctflash-cli " + c), std::string::npos) << c;
    for (const std::string& o : options) EXPECT_NE(man.find(roff(o)), std::string::npos) << o;
}

// The port's exclusive mode must not outlive a run: a pty keeps it while its master lives,
// and another user's next run would find the port busy. The probe is opened before the run:
// once the flag is set, an open by anyone but root is refused with EBUSY, so the test runs
// the same for root and for any other user.
TEST(PortAtTheEnd, IsNoLongerExclusiveOnceTheRunEnds) {
    TempDir dir;
    WriteFile(dir / "image.upd", MakeImage(3000));
    PtyPair pty;
    // O_CLOEXEC keeps this descriptor out of the program started next, and O_NONBLOCK keeps the
    // open from waiting on the line.
    const int probe = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(probe, 0) << std::strerror(errno);
    Process cli({Cli, "write", "--port", pty.slavePath(), dir / "image.upd"});
    ASSERT_FALSE(cli.readLine().empty());  // the port is open
    int exclusive = 0;
    // The flag belongs to the terminal, not to a descriptor, so the probe sees what the program
    // set through its own. Finding 1 here is what gives the later 0 its meaning: without it the
    // test would also pass if the mode were never set.
    ASSERT_EQ(::ioctl(probe, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    // Nothing answers on the master, so the run is ended by a signal. The port must be given back
    // on this way out too, not just after a finished transfer.
    cli.signal(SIGINT);
    EXPECT_EQ(cli.wait(5000), run::ExitAborted);
    ASSERT_EQ(::ioctl(probe, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    // As the next run meets it (root would be let in even with the flag left set).
    const int next = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // Not an ASSERT, so that the descriptors are still closed when the open is refused.
    EXPECT_GE(next, 0) << std::strerror(errno);
    if (next >= 0) ::close(next);
    ::close(probe);
}

}  // namespace
}  // namespace ctflash::test
