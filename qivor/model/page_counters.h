#pragma once

#include <cstdint>

namespace qivor {

// The page counters of a printer beyond its life count: what it printed in
// monochrome, in colour and on both sides, and on how many sheets.
enum PageCounterKind : int {
    kTotalImpressions,
    kMonoImpressions,
    kColorImpressions, // full colour and highlight colour together
    kTwoSidedImpressions,
    kSheets,
    kPageCounterKinds,
};

// Where the counters came from.
enum class PageCounterSource : int32_t {
    None = 0,
    ImagingCounters = 1, // the PWG Imaging System Counter MIB
    MakerCounters = 2,   // a maker's private counters
};

// Plain data, cleared with the record it belongs to: zero bytes are "nothing
// read". A counter the printer did not give is not given, never 0.
struct PageCounters {
    int64_t Counts[kPageCounterKinds];
    uint8_t Given[kPageCounterKinds]; // 1 where Counts holds what the printer gave
    int32_t Unit;                     // prtMarkerCounterUnit of the life count, 0 when not given
    PageCounterSource Source;
    char Serial[256]; // prtGeneralSerialNumber, trailing blanks cut; empty when not given
};

} // namespace qivor
