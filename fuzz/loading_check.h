/*
 * Builds the records a loading should hold, by one add call per datum in file order, then compares
 * them with what the loading stored. The hemisphere given to add must be the one the loading used,
 * or the directions may differ.
 */
#pragma once

#include "fuzz/fuzz_support.h"
#include "stereonet/diagram/diagram.h"
#include "stereonet/diagram/directions.h"
#include "stereonet/diagram/record_source.h"

#include <vector>

// What the reader targets share: the data a reader took one after another,
// and the check that a diagram's loading, which parses in batches, took the
// same ones.
namespace fuzz {

struct ReadData {
    std::vector<stereonet::OrientationRecord> ordinary;
    int special = 0;

    void add(const stereonet::DataLine& datum, stereonet::Hemisphere hemisphere) {
        // Only 'N' data become records; any other symbol is just counted, so its angles are never
        // compared.
        if (datum.symbolLetter != 'N') {
            ++special;
            return;
        }
        const stereonet::LoadedDirection d = stereonet::directionOfDatum(datum, hemisphere);
        // Every direction letter but 'L' makes a pole: 'P' gives true, 'L' false.
        ordinary.push_back({d.azimuth, d.colatitude, static_cast<std::int8_t>(d.sense),
                            datum.directionLetter != 'L'});
    }
};

inline void checkSameLoad(const stereonet::Diagram& diagram,
                          const stereonet::MemoryRecords& records, const ReadData& expected) {
    std::vector<stereonet::OrientationRecord> got;
    records.visitBlocks([&got](stereonet::RecordBlock block) {
        got.insert(got.end(), block.begin(), block.end());
    });
    check(got.size() == expected.ordinary.size(), "the loader takes every ordinary datum");
    for (std::size_t k = 0; k < got.size() && k < expected.ordinary.size(); ++k) {
        const stereonet::OrientationRecord& a = got[k];
        const stereonet::OrientationRecord& b = expected.ordinary[k];
        // No tolerance: a batch that rounds differently or swaps two unequal data stops the run.
        check(a.azimuth == b.azimuth && a.colatitude == b.colatitude && a.sense == b.sense &&
                  a.pole == b.pole,
              "the loader's records are the reader's data in order");
    }
    // Data left out still count: 3 kept and 2 left out match 5 read.
    check(diagram.data.specialCount + diagram.data.specialLeftOut == expected.special,
          "the loader counts every special datum");
}

} // namespace fuzz
