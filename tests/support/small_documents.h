// Small documents to break: every prefix of each, and a fixed series of random byte mutations.
// The unit tests convert all of them in process against the model; the end-to-end tests run a
// sample of them through the program.
#pragma once

#include <string>
#include <vector>

#include "support/psd_writer.h"

namespace varnholt::fixtures {

// Raw with five channels and three non-empty sections; PackBits with runs and literals; PackBits
// with five channels, image resources and a row of one long run.
struct TSmallDocument {
  const char* Name;
  TPsdFixture Psd;
  size_t CodeOffset;  // where the compression code stands
};

std::vector<TSmallDocument> SmallDocuments();

// Mutations that claim an image of more than this are left to the tables of huge claims.
inline constexpr uint64_t MutationSizeLimit = 16u << 20;

struct TMutatedDocument {
  const char* Source;   // the small document's name
  std::string Changes;  // " [offset]=value" for each byte changed
  Bytes Document;
};

// Fifty mutations of each small document, one to four bytes each, the same on every run.
std::vector<TMutatedDocument> RandomMutations();

}  // namespace varnholt::fixtures
