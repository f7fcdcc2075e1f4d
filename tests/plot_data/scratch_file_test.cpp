/*
 * Checks the scratch file that holds direction records between loading and plotting, from the
 * bytes of one number to the life of the whole file. A record is two reals of six bytes and one
 * byte of sense. The order of use is create, append or addBlock, rewind, then readNext or
 * forEachBlock, with a further rewind for another pass. Faults end as a ProgramExit, and the file
 * must disappear however the program ends: on request, with its owner, on a failure or on an
 * interrupt.
 */
#include "apps/orivex/scratch_file.h"
#include "platform/process.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <numbers>
#include <random>
#include <vector>

using orivex::app::ScratchRecordFile;
using orivex::app::StoredReal;
using orivex::app::decodeStoredReal;
using orivex::app::encodeStoredReal;
using orivex::app::isStorableReal;
using orivex::platform::ProgramExit;
using orivex::platform::failWith;
using orivex::platform::installInterruptHandlers;
using orivex::platform::runProgram;

using namespace stereonet;

namespace {

constexpr double pi = std::numbers::pi;

// One trip through the six stored bytes, which shows what precision a value keeps.
double storedAgain(double value) {
    StoredReal bytes = encodeStoredReal(value);
    return decodeStoredReal(bytes.data());
}

} // namespace

TEST(ScratchFile, StoredRealsKeepFortySignificantBits) {
    const double values[] = {pi,   3 * pi,        2 * pi - 1e-12, pi / 2,    1.0 / 3.0,
                             -0.7, 1e-30,         -1e30,          1234.5678, 0.8726646259971648,
                             1e37, 6.283185307179};
    // Rounding moves the fraction by at most 2^-41, and the fraction is at least 0.5, so the
    // relative error is at most 2^-40.
    for (double value : values) {
        double back = storedAgain(value);
        EXPECT_LE(std::fabs(back - value), std::ldexp(std::fabs(value), -40)) << value;
    }
    // Values of at most 40 significant bits come back exactly.
    for (double value : {0.0, 1.0, -1.0, 0.5, 1.25, 3.0, 1024.0,
                         std::ldexp(static_cast<double>(0x8765432101ULL), -38)})
        EXPECT_EQ(storedAgain(value), value) << value;
}

// Byte 0 is the exponent plus 128 and bytes 1 to 5 the fraction, lowest byte first. The fraction's
// leading one is not stored, and its place, the top bit of byte 5, holds the sign. So 1.0 = 0.5 *
// 2^1 gives 129 and zeros, and 0.75 gives 128 with the next bit, 0x40.
TEST(ScratchFile, StoredRealLayout) {
    EXPECT_EQ(encodeStoredReal(0.0), (StoredReal{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(encodeStoredReal(1.0), (StoredReal{129, 0, 0, 0, 0, 0}));
    EXPECT_EQ(encodeStoredReal(-1.0), (StoredReal{129, 0, 0, 0, 0, 0x80}));
    EXPECT_EQ(encodeStoredReal(0.75), (StoredReal{128, 0, 0, 0, 0, 0x40}));
    // Halfway between two 40-bit values: to the even one.
    double one = 1.0;
    // Near 1 the stored values are 2^-39 apart. One half step rounds down to 1, and one and a half
    // steps round up to two, 1 + 2^-38.
    EXPECT_EQ(storedAgain(one + std::ldexp(1.0, -40)), one);
    EXPECT_EQ(storedAgain(one + 3 * std::ldexp(1.0, -40)), one + std::ldexp(1.0, -38));
    // Too small to hold: zero.
    EXPECT_EQ(storedAgain(1e-40), 0.0);
}

// The layout by its definition, both ways: the magnitude's fraction in [0.5, 1) from
// frexp, rounded to 40 bits by nearbyint (half to even), the exponent
// biased by 128; against values of every magnitude, halfway cases among them.
TEST(ScratchFile, StoredRealsFollowTheirDefinition) {
    auto defined = [](double value) {
        StoredReal bytes{};
        int exponent = 0;
        const double fraction = std::frexp(std::fabs(value), &exponent);
        auto significand = static_cast<std::uint64_t>(std::nearbyint(std::ldexp(fraction, 40)));
        // A fraction just below 1 can round up to 2^40, which needs 41 bits; halving it and
        // raising the exponent keeps the same value.
        if (significand == std::uint64_t{1} << 40) {
            significand >>= 1;
            ++exponent;
        }
        const int biased = exponent + 128;
        // An exponent that would be zero or less cannot be stored, so the value becomes six zero
        // bytes, without a sign even if it was negative.
        if (value == 0.0 || biased <= 0)
            return bytes;
        // Taking off the leading one leaves 39 bits, so the top bit of byte 5 is free for the
        // sign.
        std::uint64_t below = significand - (std::uint64_t{1} << 39);
        bytes[0] = static_cast<unsigned char>(biased);
        for (int i = 1; i < 6; ++i, below >>= 8)
            bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>(below & 0xFF);
        if (value < 0.0)
            bytes[5] |= 0x80;
        return bytes;
    };
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> unit(0.5, 1.0);
    // The low end reaches below the smallest storable value, so rounding to zero is covered. At
    // the top, 126 + 128 = 254 leaves room for a carry to 255, still within one byte.
    std::uniform_int_distribution<int> power(-140, 126);
    for (int k = 0; k < 200000; ++k) {
        double value = std::ldexp(unit(random), power(random));
        if (k % 3 == 0) {
            // Exactly halfway, or one unit of the double either side of it.
            const double step = std::ldexp(1.0, std::ilogb(value) - 40);
            value = std::ldexp(std::floor(std::ldexp(value, 40 - std::ilogb(value))),
                               std::ilogb(value) - 40) +
                    step / 2 + (k % 2 ? std::ldexp(step, -13) * (k % 5 == 0 ? -1 : 1) : 0.0);
        }
        if (k % 7 == 0)
            value = -value;
        const StoredReal bytes = defined(value);
        ASSERT_EQ(encodeStoredReal(value), bytes) << value;
        // And back: (2^39 + the 39 bits below the sign) times 2^(e - 168).
        std::uint64_t below = 0;
        // The bytes are joined from the highest down, with the sign bit masked out of byte 5. For
        // 1.0 this gives 0, and 2^39 * 2^(129 - 168) = 1.
        for (int i = 5; i >= 1; --i)
            below = (below << 8) | (i == 5 ? bytes[5] & 0x7F : bytes[static_cast<std::size_t>(i)]);
        const double magnitude =
            bytes[0] == 0
                ? 0.0
                : std::ldexp(static_cast<double>((std::uint64_t{1} << 39) + below), bytes[0] - 168);
        ASSERT_EQ(decodeStoredReal(bytes.data()), (bytes[5] & 0x80) ? -magnitude : magnitude)
            << value;
    }
}

TEST(ScratchFile, StorableRange) {
    EXPECT_TRUE(isStorableReal(0.0));
    EXPECT_TRUE(isStorableReal(1e38));
    EXPECT_TRUE(isStorableReal(-1e38));
    EXPECT_FALSE(isStorableReal(1e39));
    // 2^127 is 0.5 * 2^128, whose stored exponent would be 256, one more than a byte can hold. The
    // value 1e38 is still below this limit.
    EXPECT_FALSE(isStorableReal(std::ldexp(1.0, 127)));
    EXPECT_FALSE(isStorableReal(std::nan("")));
    EXPECT_FALSE(isStorableReal(INFINITY));
}

TEST(ScratchFile, RecordsAreThirteenBytesAndReadBackInOrder) {
    TemporaryFolder folder;
    // The third azimuth lies just under 3 pi, because an upper plot adds pi to an azimuth without
    // reducing it.
    std::vector<OrientationRecord> written = {{0.5235987755982988, 0.8726646259971648, 1},
                                              {3.6651914291880923, 0.8726646259971648, -1},
                                              {3 * pi - 1e-9, pi / 2, 1},
                                              {0.0, 0.0, -1}};
    ScratchRecordFile scratch;
    scratch.create();
    for (const auto& record : written)
        scratch.append(record);
    scratch.rewind();
    EXPECT_EQ(std::filesystem::file_size(folder / "ORIVEX.WKS"), 13u * written.size());
    EXPECT_EQ(scratch.recordCount(), 4);
    std::string bytes = readWholeFile(folder / "ORIVEX.WKS");
    // The sense is the last byte of a record, so it is found at 12 and at 12 + 13 = 25.
    EXPECT_EQ(static_cast<signed char>(bytes[12]), 1);
    EXPECT_EQ(static_cast<signed char>(bytes[25]), -1);

    // The second pass shows that rewind makes the file readable again after its end was reached.
    // Near 3 pi the stored values are 2^-36 apart, so rounding is off by at most 7.3e-12, inside
    // the tolerance of 1e-11.
    for (int pass = 0; pass < 2; ++pass) {
        OrientationRecord record;
        for (const auto& expected : written) {
            ASSERT_TRUE(scratch.readNext(record));
            EXPECT_NEAR(record.azimuth, expected.azimuth, 1e-11);
            EXPECT_NEAR(record.colatitude, expected.colatitude, 1e-11);
            EXPECT_EQ(record.sense, expected.sense);
        }
        EXPECT_FALSE(scratch.readNext(record));
        scratch.rewind();
    }
    scratch.closeAndErase();
    EXPECT_FALSE(std::filesystem::exists(folder / "ORIVEX.WKS"));
}

TEST(ScratchFile, CreateReplacesAnOldFileAndAnEmptyFileReadsNothing) {
    TemporaryFolder folder;
    // A file left by a run that did not clean up must be emptied, or its bytes would be read as
    // records.
    writeWholeFile(folder / "ORIVEX.WKS", "left over from an old run");
    ScratchRecordFile scratch;
    scratch.create();
    scratch.rewind();
    OrientationRecord record;
    EXPECT_FALSE(scratch.readNext(record));
    EXPECT_EQ(std::filesystem::file_size(folder / "ORIVEX.WKS"), 0u);
}

TEST(ScratchFile, ATruncatedRecordIsAFailure) {
    TemporaryFolder folder;
    ScratchRecordFile scratch;
    scratch.create();
    scratch.append({1.0, 0.5, 1});
    scratch.append({1.0, 0.5, 1});
    scratch.rewind();
    // Twenty bytes are one whole record and 7 bytes of the next. The second rewind starts the
    // reading afresh on the shortened file.
    std::filesystem::resize_file(folder / "ORIVEX.WKS", 20);
    scratch.rewind();
    OrientationRecord record;
    EXPECT_TRUE(scratch.readNext(record));
    EXPECT_THROW(scratch.readNext(record), ProgramExit);
}

// Read a block at a time, a file shorter than the records written gives
// the whole records before the fault, then ends the program naming it.
TEST(ScratchFile, AShortFileReadInBlocksEndsAfterItsWholeRecords) {
    struct Case {
        std::uintmax_t size;
        std::size_t whole;
        const char* message;
    };
    // A cut inside a record and a cut on a record's edge give different messages: 26 = 2 * 13
    // leaves no partial record, so there the missing records are told by the count written. The
    // last size lets thousands of records through before the fault.
    for (const Case& c : {Case{20, 1, "the last record is cut short"},
                          Case{26, 2, "the file ends after 2 of 5000 records"},
                          Case{13 * 4100 + 5, 4100, "the last record is cut short"}}) {
        SCOPED_TRACE(c.size);
        TemporaryFolder folder;
        ScratchRecordFile scratch;
        scratch.create();
        const std::vector<OrientationRecord> written(5000, OrientationRecord{1.0, 0.5, -1});
        scratch.addBlock(written);
        scratch.rewind();
        std::filesystem::resize_file(folder / "ORIVEX.WKS", c.size);
        std::size_t seen = 0;
        try {
            scratch.forEachBlock([&seen](RecordBlock block) {
                for (const OrientationRecord& record : block) {
                    EXPECT_EQ(record.azimuth, 1.0);
                    EXPECT_EQ(record.sense, -1);
                }
                // Counted as the blocks arrive, so after the exception it tells how many whole
                // records were handed over first.
                seen += block.size();
            });
            ADD_FAILURE() << "a short file read to its end";
        } catch (const ProgramExit& end) {
            EXPECT_NE(end.message.find(c.message), std::string::npos) << end.message;
        }
        EXPECT_EQ(seen, c.whole);
    }
}

TEST(ScratchFile, ADirectionTooLargeToStoreIsRefused) {
    TemporaryFolder folder;
    ScratchRecordFile scratch;
    scratch.create();
    // A value outside the storable range must stop the program here, since it would otherwise come
    // back as a different direction.
    EXPECT_THROW(scratch.append({1e300, 0.5, 1}), ProgramExit);
}

TEST(ScratchFile, ErasedWhenItsOwnerGoes) {
    TemporaryFolder folder;
    {
        // The inner scope ends the owner's life without closeAndErase, leaving the erasing to its
        // destructor.
        ScratchRecordFile scratch;
        scratch.create();
        scratch.append({1.0, 0.5, 1});
        EXPECT_TRUE(std::filesystem::exists(folder / "ORIVEX.WKS"));
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "ORIVEX.WKS"));
}

TEST(ScratchFile, ErasedWhenTheProgramFails) {
    TemporaryFolder folder;
    // Owned past the program's end, so only the failure path can erase it.
    auto* scratch = new ScratchRecordFile;
    // runProgram turns the ProgramExit into the exit code it returns, so the test goes on and can
    // look at the folder.
    int exitCode = runProgram("ORIVEX", [&] {
        scratch->create();
        scratch->append({1.0, 0.5, 1});
        failWith("reading DEMO.ORX, line 3", "\"x\" is not a number");
    });
    EXPECT_EQ(exitCode, 2);
    EXPECT_FALSE(std::filesystem::exists(folder / "ORIVEX.WKS"));
    // Deleted after the check, because the destructor erases the file too and would hide a failure
    // path that did not.
    delete scratch;
}

TEST(ScratchFileDeathTest, ErasedWhenTheProgramIsInterrupted) {
    TemporaryFolder folder;
    // The child is forked here, in this folder; its marker shows that it got
    // as far as writing the scratch file.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The code 130 is 128 plus the number of SIGINT, 2. The handler has to erase the file itself,
    // as the block is not left in the normal way.
    EXPECT_EXIT(
        {
            installInterruptHandlers();
            ScratchRecordFile scratch;
            scratch.create();
            scratch.append({1.0, 0.5, 1});
            scratch.rewind();
            writeWholeFile("WRITTEN", "");
            std::raise(SIGINT);
        },
        testing::ExitedWithCode(130), "");
    // Without the marker, a child that ended before creating the scratch file would leave the
    // folder looking the same.
    EXPECT_TRUE(std::filesystem::exists(folder / "WRITTEN"));
    EXPECT_FALSE(std::filesystem::exists(folder / "ORIVEX.WKS"));
}

// The scratch file has a fixed name in the user's folder: a link placed
// there is refused, so the records never overwrite the file it points to.
TEST(ScratchFile, ALinkInItsPlaceIsRefusedAndItsTargetKept) {
    TemporaryFolder folder;
    writeWholeFile("KEEP.ORX", "Lower * x\r\n");
    std::filesystem::create_symlink("KEEP.ORX", "ORIVEX.WKS");
    int exitCode = runProgram("ORIVEX", [] {
        ScratchRecordFile scratch;
        scratch.create();
        scratch.append({1.0, 0.5, 1});
    });
    // The refusal comes from create, so the append after it is not reached.
    EXPECT_EQ(exitCode, 2);
    EXPECT_EQ(readWholeFile("KEEP.ORX"), "Lower * x\r\n");
    // The link itself must stay as well: cleaning up may not remove an entry that the program did
    // not create.
    EXPECT_TRUE(std::filesystem::is_symlink("ORIVEX.WKS"));
}
