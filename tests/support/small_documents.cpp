/*
 * Supplies three small documents, each with a number derived from its layout, and a fixed,
 * repeatable set of random byte mutations of them that the model does not rule too large.
 */
#include "support/small_documents.h"

#include <random>

#include "support/conversion_model.h"

namespace varnholt::fixtures {

std::vector<TSmallDocument> SmallDocuments() {
  TPsdFixture raw;
  raw.Channels = 5;
  raw.Rows = 2;
  raw.Columns = 3;
  raw.ColourModeData = {0xC1, 0xC2, 0xC3};
  raw.ImageResources = {0xD1, 0xD2, 0xD3, 0xD4, 0xD5};
  raw.LayerAndMask = {0xE1, 0xE2};
  for (uint8_t c = 0; c < 5; ++c)
    raw.Planes.push_back({uint8_t(c << 4 | 1), uint8_t(c << 4 | 2), uint8_t(c << 4 | 3), uint8_t(c << 4 | 4),
                          uint8_t(c << 4 | 5), uint8_t(c << 4 | 6)});

  TPsdFixture rle;
  rle.Compression = 1;
  rle.Rows = 3;
  rle.Columns = 4;
  rle.LayerAndMask = {0, 0, 0, 0};
  // Rows mix runs, literals and a run followed by a literal, such as 7,7,7,8.
  rle.Planes = {{9, 9, 9, 9, 1, 2, 3, 4, 7, 7, 7, 8},
                {0x20, 0x21, 0x20, 0x21, 5, 5, 5, 5, 5, 6, 6, 6},
                FilledPlane(3, 4, 0x80),
                {0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 1, 1, 1, 1}};

  TPsdFixture rleFive;
  rleFive.Compression = 1;
  rleFive.Channels = 5;
  rleFive.Rows = 2;
  rleFive.Columns = 6;
  rleFive.ImageResources = {'8', 'B', 'I', 'M'};
  for (uint8_t c = 0; c < 5; ++c)
    rleFive.Planes.push_back({uint8_t(0x30 + c), uint8_t(0x30 + c), uint8_t(0x30 + c), uint8_t(0x30 + c),
                              uint8_t(0x30 + c), uint8_t(0x30 + c), 1, 2, 3, 4, 5, uint8_t(c)});

  // The number adds the 26-byte header to each section's four-byte length and contents; for raw,
  // 26 + 4 + 3 + 4 + 5 + 4 + 2 = 48.
  return {{"raw 2 x 3, five channels, three sections", raw, 26 + 4 + 3 + 4 + 5 + 4 + 2},
          {"PackBits 3 x 4", rle, 26 + 4 + 4 + 4 + 4},
          {"PackBits 2 x 6, five channels, image resources", rleFive, 26 + 4 + 4 + 4 + 4}};
}

std::vector<TMutatedDocument> RandomMutations() {
  std::vector<TMutatedDocument> mutations;
  std::mt19937 random(20261211);  // fixed: the same documents on every run
  for (const TSmallDocument& small : SmallDocuments()) {
    const Bytes document = WritePsd(small.Psd);
    int tried = 0;
    // tried counts only kept mutations, so each document yields 50; a mutation the model calls
    // TooLarge is drawn again.
    while (tried < 50) {
      TMutatedDocument mutated{small.Name, "", document};
      // One to four bytes change, possibly the same one twice; Changes records each as "
      // [position]=value".
      const uint32_t changes = 1 + random() % 4;
      for (uint32_t i = 0; i < changes; ++i) {
        const size_t at = random() % mutated.Document.size();
        mutated.Document[at] = static_cast<uint8_t>(random());
        mutated.Changes += " [" + std::to_string(at) + "]=" + std::to_string(mutated.Document[at]);
      }
      if (ModelConversion(mutated.Document, {}, MutationSizeLimit).Kind == TModelOutcome::TooLarge) continue;
      mutations.push_back(std::move(mutated));
      ++tried;
    }
  }
  return mutations;
}

}  // namespace varnholt::fixtures
