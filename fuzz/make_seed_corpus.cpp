// Writes the fuzzers' seed corpora from the test fixtures: small valid and broken documents (into
// tests/edge_case_documents, which the unit tests run too), the PackBits cases of the decoder's
// table, answers, command lines and paths of the worked examples (into fuzz/corpus/<target>). Run
// once after a change to the fixtures; the seeds are kept in the repository.
//   fuzz_make_seed_corpus <top of the repository>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/psd_writer.h"

namespace {

using namespace varnholt::fixtures;
namespace fs = std::filesystem;

// main sets Root and Documents before any seeding function runs, and every Seed and SeedDocument
// call builds its path from them.
fs::path Root;       // fuzz/corpus
fs::path Documents;  // tests/edge_case_documents: the convert target's seeds

// A document named for what it shows, with the extension of its layout (.psd or .psb).
void SeedDocument(const std::string& name, const Bytes& bytes) {
  // create_directories is called on every write, so no caller has to create the folder first; it
  // is a no-op when the folder already exists.
  fs::create_directories(Documents);
  WriteFileBytes((Documents / name).string(), bytes);
}

void Seed(const std::string& target, const std::string& name, const Bytes& bytes) {
  fs::create_directories(Root / target);
  WriteFileBytes((Root / target / name).string(), bytes);
}

// The length comes from the std::string and not from a C string, so seeds that begin with a zero
// byte, such as the command lines, keep that byte.
void Seed(const std::string& target, const std::string& name, const std::string& text) {
  Seed(target, name, Bytes(text.begin(), text.end()));
}

// Keeps the first count bytes to cut a document short; resize would pad with zero bytes if count
// exceeded the size.
Bytes Prefix(Bytes bytes, size_t count) {
  bytes.resize(count);
  return bytes;
}

void ConvertSeeds() {
  TPsdFixture raw;
  raw.Rows = 2;
  raw.Columns = 3;
  raw.Channels = 5;
  raw.ColourModeData = Bytes(10, 0xC1);
  raw.ImageResources = Bytes(20, 0xC2);
  raw.LayerAndMask = Bytes(30, 0xC3);
  // Each of the five planes holds the 2x3 image's six samples, with the first and last sample
  // varying by channel: for c = 2 the plane is {33, 2, 3, 4, 5, 2}.
  for (uint8_t c = 0; c < 5; ++c) raw.Planes.push_back({uint8_t(c * 16 + 1), 2, 3, 4, 5, uint8_t(c)});
  SeedDocument("raw-2x3-five-channels-sections.psd", WritePsd(raw));

  TPsdFixture dot;
  dot.Rows = 1;
  dot.Columns = 1;
  dot.Planes = {{0x0A}, {0x14}, {0x1E}, {0x28}};
  SeedDocument("raw-1x1.psd", WritePsd(dot));

  TPsdFixture sprite;
  // Rows is 2 * (6 + 2) = 16, which gives the 16x12 in the file name.
  sprite.Rows = 2 * (6 + 2);
  sprite.Columns = 12;
  sprite.Compression = 1;
  sprite.Planes = SpriteSheetPlanes(2, 6, 2, 12);
  const Bytes rle = WritePsd(sprite);
  SeedDocument("rle-sprite-sheet-16x12.psd", rle);
  // The first cut keeps 40 + 2 * 4 * 16 / 2 + 1 = 105 bytes; the second keeps two fifths of the
  // whole document.
  SeedDocument("rle-cut-inside-table.psd", Prefix(rle, 40 + 2 * 4 * 16 / 2 + 1));
  SeedDocument("rle-cut-inside-channel-1.psd", Prefix(rle, rle.size() * 2 / 5));

  TPsdFixture rows;
  rows.Rows = 2;
  rows.Columns = 3;
  rows.Compression = 1;
  rows.Channels = 4;
  // The first plane holds three equal bytes followed by three different ones; each other plane is
  // filled with a single value.
  rows.Planes = {
      {0x41, 0x41, 0x41, 0x42, 0x43, 0x44}, FilledPlane(2, 3, 7), FilledPlane(2, 3, 8), FilledPlane(2, 3, 255)};
  SeedDocument("rle-2x3.psd", WritePsd(rows));

  // Each variant copies dot and changes one property (compression, mode or channel count). rgb
  // also drops a plane, leaving three planes to match its three channels.
  TPsdFixture zip = dot;
  zip.Compression = 2;
  SeedDocument("compression-2.psd", WritePsd(zip));
  TPsdFixture cmyk = dot;
  cmyk.Mode = 4;
  SeedDocument("mode-cmyk.psd", WritePsd(cmyk));
  TPsdFixture rgb = dot;
  rgb.Channels = 3;
  rgb.Planes.pop_back();
  SeedDocument("three-channels.psd", WritePsd(rgb));
  TPsdFixture empty;
  empty.Rows = 5;
  empty.Columns = 0;
  empty.Compression = 1;
  SeedDocument("rle-no-columns.psd", WritePsd(empty));

  // Section lengths that move before the start (refused, stays) and backwards within the file.
  Bytes backwards = WritePsd(dot);
  backwards[26] = 0x80;
  SeedDocument("section-before-start.psd", backwards);
  Bytes back = WritePsd(dot);
  back[34] = back[35] = back[36] = 0xFF;
  back[37] = 0xF8;
  SeedDocument("section-backwards.psd", back);
  // Only the first 20 bytes of a valid document are kept.
  SeedDocument("short-header.psd", Prefix(WritePsd(dot), 20));

  // Large documents: 8-byte layer section lengths and 4-byte row counts.
  TPsdFixture psb = sprite;
  psb.Version = 2;
  psb.LayerAndMask = Bytes(12, 0xC4);
  const Bytes psbRle = WritePsd(psb);
  SeedDocument("rle-sprite-sheet-16x12.psb", psbRle);
  // The cut keeps 48 + 4 * 4 * 16 / 2 + 3 = 179 bytes of the version-2 sprite sheet.
  SeedDocument("rle-cut-inside-table.psb", Prefix(psbRle, 48 + 4 * 4 * 16 / 2 + 3));
  SeedDocument("rle-cut-inside-channel-2.psb", Prefix(psbRle, psbRle.size() * 3 / 5));
  TPsdFixture psbRaw = raw;
  psbRaw.Version = 2;
  SeedDocument("raw-2x3-five-channels-sections.psb", WritePsd(psbRaw));
  Bytes psbBack = WritePsd(dot);
  psbBack[5] = 2;  // the layout changes with the version: the code moves to 42, the pixel to 44
  // Inserting four bytes at offset 34 shifts every later byte four places.
  psbBack.insert(psbBack.begin() + 34, 4, 0xFF);
  SeedDocument("layer-length-backwards.psb", psbBack);
}

// The count and capacity are copied in host byte order, which is how packbits_fuzzer copies them
// back with memcpy.
Bytes PackBitsCase(int32_t count, int32_t capacity, const Bytes& source) {
  Bytes out(8);
  std::memcpy(out.data(), &count, 4);
  std::memcpy(out.data() + 4, &capacity, 4);
  out.insert(out.end(), source.begin(), source.end());
  return out;
}

void PackBitsSeeds() {
  struct {
    const char* Name;
    int32_t Count;
    int32_t Capacity;
    Bytes Source;
  } cases[] = {
      {"literal", 4, 3, {0x02, 0x41, 0x42, 0x43}},
      {"run", 2, 3, {0xFE, 0x41}},
      {"no-operation", 5, 2, {0x00, 0x41, 0x80, 0x00, 0x42}},
      {"two-rows", 6, 6, {0xFE, 0x41, 0x02, 0x42, 0x43, 0x44}},
      {"run-into-next-row", 4, 6, {0xFC, 0x41, 0x00, 0x42}},
      {"literal-cut-to-capacity", 6, 3, {0x04, 0x41, 0x42, 0x43, 0x44, 0x45}},
      {"literal-cut-to-source", 3, 4, {0x03, 0x41, 0x42}},
      {"run-header-last", 4, 5, {0x01, 0x41, 0x42, 0xFE}},
      {"longest-run", 2, 128, {0x81, 0x7F}},
      {"negative-counts", -1, -5, {0x02, 0x41}},
  };
  // Before decoding, the fuzzer reduces a positive count modulo the available bytes plus one, so
  // these counts stay as written when they do not exceed the source length; negative counts are
  // kept unchanged.
  for (const auto& c : cases) Seed("packbits", c.Name, PackBitsCase(c.Count, c.Capacity, c.Source));
  // Each of the 16 rows of the plane at index 3 is encoded on its own and the rows are joined; the
  // capacity is 16 * 40 = 640, and the count is the encoded length, so the whole source is
  // offered.
  const std::vector<Bytes> planes = SpriteSheetPlanes(1, 16, 0, 40);
  Bytes encoded;
  for (uint32_t r = 0; r < 16; ++r) {
    const Bytes row = EncodePackBitsRow(planes[3].data() + r * 40, 40);
    encoded.insert(encoded.end(), row.begin(), row.end());
  }
  Seed("packbits", "sprite-alpha-16x40", PackBitsCase(static_cast<int32_t>(encoded.size()), 640, encoded));
}

void IntegerSeeds() {
  const char* answers[] = {"32",   "  32", "32 ",        "",           "$20",         "x20",        "0x20",
                           "-$20", "+7",   "-1",         "2147483648", "-2147483648", "4294967295", "$FFFFFFFF",
                           "012",  "\t5",  "0X000000FF", "$123456789", "-",           "0x"};
  int n = 0;
  // Seeds are named answer-0 to answer-19 in the order of the array.
  for (const char* answer : answers) Seed("integer_text", "answer-" + std::to_string(n++), std::string(answer));
}

void CommandLineSeeds() {
  // Every command-line seed starts with one byte before the text: 0 in each seed here except the
  // double-byte one, which uses 1.
  Seed("command_line", "quoted-path", std::string("\x00", 1) + "varnholt.exe \"C:\\My Art\\hero.psd\"");
  Seed("command_line", "two-arguments", std::string("\x00", 1) + "varnholt a.psd b.psd");
  Seed("command_line", "empty-quoted", std::string("\x00", 1) + "varnholt \"\"");
  Seed("command_line", "joined-stretches", std::string("\x00", 1) + "\"C:\\Program Files\\v.exe\" a\"b c\"d \t e\\\"f");
  Seed("command_line", "double-byte", "\x01varnholt \x81\x22x \"\x82\x20y\" \xe0");
}

void LongFileNameSeeds() {
  // Lines follow long_file_name_fuzzer: syntax, current directory, path, then the looked-up names
  // from the deepest up. The 31-character path is walked at lengths 31, 20 and 11, so three
  // lookups run and the result is C: followed by \Program Files\Sprite Sheets\hero walk.psd.
  Seed("long_file_name", "short-names",
       "W\nC:\\Work\nC:\\PROGRA~1\\SPRITE~1\\HERO~1.PSD\nhero walk.psd\nSprite Sheets\nProgram Files");
  // The walk stops at length 8, the delimiter after ART~1, so only HERO~1.PSD is looked up.
  Seed("long_file_name", "first-level-kept", "W\nC:\\Work\nC:\\ART~1\\HERO~1.PSD\nhero walk.psd");
  Seed("long_file_name", "relative", "W\nC:\\Work\\Sprites\nhero.psd\nHero.psd\nSprites");
  Seed("long_file_name", "network-path", "W\nC:\\Work\n\\\\srv\\art\\hero.psd");
  // No stored-name lines follow, so the first lookup fails and the expected result is empty.
  Seed("long_file_name", "lookup-fails", "W\nC:\\Work\nC:\\Work\\Sprites\\hero.psd");
  Seed("long_file_name", "trailing-delimiter", "W\nC:\\\nC:\\Artwork\\Sprites\\\nSprites\nArtwork");
  Seed("long_file_name", "posix", "P\n/home/artist\nsheets/hero walk.psd\nhero walk.psd\nsheets\nartist");
  Seed("long_file_name", "double-byte", "D\nC:\\\nC:\\\x95\x5c\\\x83\x5cx.psd\n\x83\x5cx.psd");
}

}  // namespace

int main(int argc, char** argv) {
  // A missing or extra argument writes nothing and ends with exit status 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <top of the repository>\n", argv[0]);
    return 2;
  }
  Root = fs::path(argv[1]) / "fuzz" / "corpus";
  Documents = fs::path(argv[1]) / "tests" / "edge_case_documents";
  // Each group writes into its own directories, so the groups do not depend on each other.
  ConvertSeeds();
  PackBitsSeeds();
  IntegerSeeds();
  CommandLineSeeds();
  LongFileNameSeeds();
  return 0;
}
