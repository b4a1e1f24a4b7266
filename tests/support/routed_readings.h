// The readings of zelk-sim's DMM when a scan routes it through the multiplexer in slot 3 of the
// default mainframe: channel n reads 30016 + n, so a reading tells which relay the switch held
// when the DMM took it, and a reading of no route shows.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace testing_support {

// What the DMM reads through multiplexer channel `channel`.
constexpr double MuxChannelReading(int channel) { return 30016 + channel; }

// Every reading of a scan of multiplexer channels 1 and 2, in turns, is its step's: readings[i] is
// the reading of the scan's step `first + i`, counted from its start.
inline void ExpectChannels1And2InTurns(const std::vector<double>& readings, std::size_t first = 0) {
  for (std::size_t i = 0; i < readings.size(); ++i) {
    ASSERT_EQ(readings[i], MuxChannelReading((first + i) % 2 == 0 ? 1 : 2)) << "reading " << i;
  }
}

}  // namespace testing_support
