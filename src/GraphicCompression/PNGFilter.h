// Undoing the PNG row filters Sub, Up, Average and Paeth, with SSE2 for
// pixels of 3, 4, 6 and 8 bytes on x86-64 and plain loops elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>

// Undoes filter type Filter in place over the RowBytes bytes of Row, with
// Previous the row above already unfiltered (zeros for a first row) and
// PixelBytes bytes per pixel (at least 1; a row narrower than a pixel
// counts as one pixel of RowBytes). Unknown types leave the bytes as stored.
void UnfilterRow(std::uint8_t Filter, std::uint8_t* Row, const std::uint8_t* Previous, std::size_t PixelBytes,
                 std::size_t RowBytes);
