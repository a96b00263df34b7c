// Edge cases and broken documents converted in process and held against the model of the
// conversion: the folder of small documents, each named for what it shows (the convert fuzzer's
// seeds, and the crashes it once found), every prefix of small valid documents, and random byte
// mutations of them.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/model_check.h"
#include "support/small_documents.h"

namespace varnholt::fixtures {
namespace {

// Pieces of the program's own sizes, and tiny ones that cut packets, rows and channel ends
// everywhere.
const TBandSizes ProgramSizes{};
const TBandSizes TinySizes{3, 2, 5};

#ifdef VARNHOLT_EDGE_CASE_DOCUMENTS  // a folder of the build machine's file system
TEST(BrokenDocuments, EachEndsAsTheModelSays) {
  size_t documents = 0;
  for (const auto& entry : std::filesystem::directory_iterator(VARNHOLT_EDGE_CASE_DOCUMENTS)) {
    SCOPED_TRACE(entry.path().filename().string());
    const Bytes document = ReadFileBytes(entry.path().string());
    EXPECT_EQ(ConversionDifference(document, {}, ProgramSizes), "");
    EXPECT_EQ(ConversionDifference(document, {}, TinySizes), "");
    ++documents;
  }
  EXPECT_GT(documents, 0u);
}
#endif

TEST(BrokenDocuments, EveryPrefixOfASmallDocumentEndsAsTheFileSays) {
  for (const TSmallDocument& small : SmallDocuments()) {
    const Bytes document = WritePsd(small.Psd);
    for (size_t length = 0; length <= document.size(); ++length) {
      SCOPED_TRACE(std::string(small.Name) + ", the first " + std::to_string(length) + " bytes");
      const Bytes prefix(document.begin(), document.begin() + static_cast<ptrdiff_t>(length));
      const TModelOutcome model = ModelConversion(prefix, {});
      // Independently of the model: a file that ends before the whole compression code (in the
      // header, a section length or the code) is refused as invalid; one that ends in the table
      // or the channel data is converted with what it holds.
      if (length < small.CodeOffset + 2) {
        ASSERT_EQ(model.Kind, TModelOutcome::Refused);
        ASSERT_EQ(model.Refusal, "Error: Invalid PSD file!");
      } else {
        ASSERT_EQ(model.Kind, TModelOutcome::Saved);
      }
      EXPECT_EQ(ConversionDifference(prefix, {}, ProgramSizes), "");
      EXPECT_EQ(ConversionDifference(prefix, {}, TinySizes), "");
    }
  }
}

TEST(BrokenDocuments, RandomByteMutationsEndAsTheModelSays) {
  for (const TMutatedDocument& mutated : RandomMutations()) {
    SCOPED_TRACE(std::string(mutated.Source) + " with" + mutated.Changes);
    EXPECT_EQ(ConversionDifference(mutated.Document, {}, ProgramSizes, MutationSizeLimit), "");
    // In tiny pieces only where the Filmstrip is small: a claim of megabytes takes seconds so.
    EXPECT_EQ(ConversionDifference(mutated.Document, {}, TinySizes, 64u << 10), "");
  }
}

}  // namespace
}  // namespace varnholt::fixtures
