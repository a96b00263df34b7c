#include "psd/packbits.h"

#include <algorithm>
#include <cstring>

namespace varnholt {

namespace {

using TChunk = uint8_t __attribute__((vector_size(16)));

// The longest packet: a header and 128 literal bytes, or 128 bytes of output.
constexpr ptrdiff_t LongestPacketSource = 129;
constexpr ptrdiff_t LongestPacketOutput = 128;

// The whole-packet loop stores 32 bytes for a packet of up to 32 and 128 for a longer one, so
// past its output it may leave up to 95 bytes of scratch, which the packets after it overwrite.
// To be sure they do, it stops before a stretch at the source's end that holds 256 bytes other
// than 0x80, and the careful path decodes from there: every two bytes give at least one byte of
// output (only the no-operation header, 0x80, gives none), so at least 127, or the room fills
// first. The search goes back at most SearchedBack bytes; without such a stretch, the careful
// path decodes everything.
constexpr size_t StretchBytes = 256;
constexpr size_t SearchedBack = 4096;

// How many of the eight bytes at `at` are other than 0x80, all eight compared at once.
unsigned BytesOtherThanNoOperation(const uint8_t* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  constexpr uint64_t Lows = 0x7F7F7F7F7F7F7F7F;
  const uint64_t other = word ^ ~Lows;  // 0x80 becomes 0
  // The top bit of each byte that is not 0: its low bits carried into it, or it was set.
  const uint64_t tops = (((other & Lows) + Lows) | other) & ~Lows;
  return static_cast<unsigned>((tops >> 7) * 0x0101010101010101 >> 56);
}

// Goes back from the end eight bytes at a time, so the stretch may begin up to seven bytes
// earlier than it must: the careful path then takes those few more.
const uint8_t* WholePacketsEnd(const uint8_t* source, const uint8_t* sourceEnd) {
  const size_t searched = std::min<size_t>(static_cast<size_t>(sourceEnd - source), SearchedBack);
  size_t counted = 0;
  for (const uint8_t* at = sourceEnd; static_cast<size_t>(sourceEnd - at) + 8 <= searched;) {
    at -= 8;
    counted += BytesOtherThanNoOperation(at);
    if (counted >= StretchBytes) return at;
  }
  return source;
}

inline TChunk Load(const uint8_t* from) {
  TChunk chunk;
  std::memcpy(&chunk, from, sizeof chunk);
  return chunk;
}

inline void Store(uint8_t* to, TChunk chunk) { std::memcpy(to, &chunk, sizeof chunk); }

// Decodes whole packets while the longest packet's bytes lie before sourceEnd and its output has
// room before destinationEnd. A packet's bytes are stored in fixed sizes whatever its length,
// as branches on the length are mispredicted for the short packets that most are.
void DecodeWholePackets(const uint8_t*& sourceAt, const uint8_t* sourceEnd, uint8_t*& destinationAt,
                        const uint8_t* destinationEnd) {
  const uint8_t* source = sourceAt;
  uint8_t* destination = destinationAt;
  // Signed distances: the careful path may have taken the source past sourceEnd already.
  while (sourceEnd - source >= LongestPacketSource && destinationEnd - destination >= LongestPacketOutput) {
    const unsigned header = *source;
    if (header > 128) {
      const size_t count = 257 - header;  // a run of 2 to 128 copies of the next byte
      const TChunk fill = TChunk{} + source[1];
      Store(destination, fill);
      Store(destination + 16, fill);
      if (count > 32)
        for (size_t at = 32; at < 128; at += 16) Store(destination + at, fill);
      destination += count;
      source += 2;
    } else if (header < 128) {
      const size_t count = header + 1;  // a literal of 1 to 128 bytes
      Store(destination, Load(source + 1));
      Store(destination + 16, Load(source + 17));
      if (count > 32)
        for (size_t at = 32; at < 128; at += 16) Store(destination + at, Load(source + 1 + at));
      destination += count;
      source += 1 + count;
    } else {
      ++source;  // 0x80: no operation
    }
  }
  sourceAt = source;
  destinationAt = destination;
}

}  // namespace

TPackBitsDecoder StartPackBits(int64_t sourceCount) {
  TPackBitsDecoder decoder;
  decoder.SourceLeft = sourceCount > 0 ? sourceCount : 0;
  return decoder;
}

bool PackBitsFinished(const TPackBitsDecoder& decoder) {
  // A run whose value is in hand still produces without source; a literal or a run header waiting
  // for its value byte needs a block byte that is no longer there.
  return decoder.SourceLeft == 0 && decoder.Pending != TPackBitsDecoder::Run;
}

size_t DecodePackBits(TPackBitsDecoder& decoder, const uint8_t* source, size_t available, uint8_t* destination,
                      size_t room, size_t& taken) {
  available = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(available), decoder.SourceLeft));
  const uint8_t* const sourceStart = source;
  const uint8_t* const sourceEnd = source + available;
  const uint8_t* const wholePacketsEnd =
      room >= static_cast<size_t>(LongestPacketOutput) ? WholePacketsEnd(source, sourceEnd) : source;
  uint8_t* const destinationStart = destination;
  uint8_t* const destinationEnd = destination + room;
  // The careful path: a packet at a time, each cut to the room and to the source at hand, and
  // left pending where it is cut. Whenever no packet is pending, the far faster whole-packet loop
  // takes what it can first.
  while (destination < destinationEnd) {
    if (decoder.Pending == TPackBitsDecoder::Run) {
      // A run: its copies, cut to the room; the rest waits for the next call.
      const size_t count = std::min<size_t>(decoder.PendingLeft, static_cast<size_t>(destinationEnd - destination));
      std::memset(destination, decoder.Value, count);
      destination += count;
      decoder.PendingLeft -= static_cast<uint32_t>(count);
      if (decoder.PendingLeft == 0) decoder.Pending = TPackBitsDecoder::None;
      continue;
    }
    if (decoder.Pending == TPackBitsDecoder::None) {
      DecodeWholePackets(source, wholePacketsEnd, destination, destinationEnd);
      if (destination == destinationEnd) break;
    }
    if (source == sourceEnd) break;  // every byte given is taken (or the block has ended)
    if (decoder.Pending == TPackBitsDecoder::Literal) {
      // A literal: its bytes as they are, cut to the room and to the source at hand.
      const size_t count = std::min({size_t{decoder.PendingLeft}, static_cast<size_t>(destinationEnd - destination),
                                     static_cast<size_t>(sourceEnd - source)});
      std::memcpy(destination, source, count);
      destination += count;
      source += count;
      decoder.PendingLeft -= static_cast<uint32_t>(count);
      if (decoder.PendingLeft == 0) decoder.Pending = TPackBitsDecoder::None;
    } else if (decoder.Pending == TPackBitsDecoder::RunValue) {
      decoder.Value = *source++;
      decoder.Pending = TPackBitsDecoder::Run;
    } else {
      // NOLINTNEXTLINE(bugprone-signed-char-misuse): a packet header is a signed byte by the format.
      const int header = static_cast<int8_t>(*source++);
      if (header >= 0) {
        decoder.Pending = TPackBitsDecoder::Literal;
        decoder.PendingLeft = static_cast<uint32_t>(header + 1);
      } else if (header != -128) {
        // A run header as the block's last byte produces nothing; -128 is a no-operation header.
        decoder.Pending = TPackBitsDecoder::RunValue;
        decoder.PendingLeft = static_cast<uint32_t>(1 - header);
      }
    }
  }
  taken = static_cast<size_t>(source - sourceStart);
  decoder.SourceLeft -= static_cast<int64_t>(taken);
  // A packet left waiting for bytes that the block no longer has is over.
  if (decoder.SourceLeft == 0 && decoder.Pending != TPackBitsDecoder::Run) decoder.Pending = TPackBitsDecoder::None;
  return static_cast<size_t>(destination - destinationStart);
}

}  // namespace varnholt
