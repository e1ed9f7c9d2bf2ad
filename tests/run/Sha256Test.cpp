// SHA-256 from the system's implementation: the published test vectors, fed whole and in
// uneven pieces, and a file's digest against the digest of its bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "run/Sha256.h"
#include "tests/support/TempDir.h"
#include "tests/support/Files.h"
#include "text/Catalogue.h"

namespace ctflash::run {
namespace {

// Checks three ways to a digest against each other: Sha256Hex over a whole string, a Sha256 object
// fed by Update and closed by HexDigest, and Sha256OfFile. The first two are held to the fixed
// digests from Vectors. The file test then takes Sha256Hex as its reference, so it means something
// only while the vectors pass. The last test covers the failing side, where the result carries a
// problem and an empty hex.
struct Vector {
    std::string input;
    const char* digest;
};

std::vector<Vector> Vectors() {
    return {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
}

TEST(Sha256, PublishedVectorsWholeAndInUnevenPieces) {
    for (const Vector& v : Vectors()) {
        // Cut to 20 characters so that a failure does not print the million-letter input.
        SCOPED_TRACE(v.input.substr(0, 20));
        EXPECT_EQ(Sha256Hex(v.input), v.digest);
        Sha256 pieces;
        // Pieces grow 1, 4, 13, 40 and so on, the last one clipped to what is left: the 56-letter
        // input goes in as 1, 4, 13 and 38. For the empty input Update is not called at all, and
        // HexDigest must still give the digest of nothing.
        std::size_t at = 0, step = 1;
        while (at < v.input.size()) {
            const std::size_t n = std::min(step, v.input.size() - at);
            pieces.Update(v.input.data() + at, n);
            at += n;
            step = step * 3 + 1;
        }
        EXPECT_EQ(pieces.HexDigest(), v.digest);
    }
}

TEST(Sha256, AFilesDigestIsThatOfItsBytesAcrossReadPieces) {
    test::TempDir dir;
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{65536}, std::size_t{200003}}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        const std::string path = dir / ("image-" + std::to_string(size) + ".upd");
        test::WriteFile(path, bytes);
        const FileDigest d = Sha256OfFile(path);
        EXPECT_TRUE(d.problem.empty()) << Catalogue::English()(d.problem);
        EXPECT_EQ(d.size, size);
        EXPECT_EQ(d.hex, Sha256Hex(bytes));
    }
}

TEST(Sha256, AFileThatCannotBeReadSaysWhyAndGivesNoDigest) {
    test::TempDir dir;
    const std::string missing = dir / "missing.upd";
    const std::string folder = dir / "";
    // The expected words are built from the very path passed in, so they match however TempDir
    // spells it.
    for (const auto& [path, words] : std::vector<std::pair<std::string, std::string>>{
             {missing, "cannot open the image file '" + missing + "': no such file or folder"},
             {folder, "'" + folder + "' is a folder, not an image file"}}) {
        const FileDigest d = Sha256OfFile(path);
        EXPECT_EQ(Catalogue::English()(d.problem), words);
        EXPECT_TRUE(d.hex.empty());
    }
}

}  // namespace
}  // namespace ctflash::run
