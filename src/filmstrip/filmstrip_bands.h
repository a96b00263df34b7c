// The Filmstrip file assembled band by band: the four channels' samples of a band interleaved
// into pixels, gathered in pieces of at least the write size of TBandSizes that are written
// whole, and the tail behind the last pixel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/band_sizes.h"
#include "filmstrip/filmstrip_format.h"
#include "runtime/buffer.h"
#include "runtime/streams.h"

namespace varnholt {

// A piece of the file: the pixels of whole bands and, in the last piece, the tail.
struct TFilmstripPiece {
  TBuffer Bytes;
  size_t PixelBytes = 0;  // the pixel bytes of a full piece: whole bands, the tail's room not counted
  size_t Filled = 0;
};

// Sizes the piece to whole bands of at least the write size, with room for the tail behind
// them; EOutOfMemory when memory runs short.
void StartFilmstripPiece(TFilmstripPiece& piece, const TBandSizes& sizes);

// Whether a band of `count` samples still fits behind the pixels so far.
bool PieceHoldsBand(const TFilmstripPiece& piece, size_t count);

// Pixel i of `pixels` receives sample i of the bands of channels 0, 1, 2 and 3 as its bytes red,
// green, blue and alpha.
void InterleaveBand(const uint8_t* const (&bands)[4], size_t count, uint8_t* pixels);

// Interleaves a band behind the pixels so far; the band must fit.
void AppendBand(TFilmstripPiece& piece, const uint8_t* const (&bands)[4], size_t count);

// Puts the tail behind the last pixel; there is always room for it.
void AppendTail(TFilmstripPiece& piece, const TFilmstripTail& tail);

// Writes the piece's bytes and empties it; EWriteError when the file takes fewer.
void WriteFilmstripPiece(TOutputStream& output, TFilmstripPiece& piece);

}  // namespace varnholt
