// Standard input by lines, the three questions and the Filmstrip tail they produce.
#include <gtest/gtest.h>

#include <cstring>

#include "filmstrip/frame_dialogue.h"
#include "runtime/console.h"
#include "runtime/failure.h"
#include "support/console_text.h"
#include "support/filmstrip_tail.h"
#include "support/memory_host.h"

namespace varnholt {
namespace {

using fixtures::AllPrompts;
using fixtures::Bytes;
using fixtures::FilmstripTail;
using fixtures::TMemoryConsoleDevice;

// Copies the tail's memory byte for byte, so each expected byte string is held against the
// struct's own layout; the hand-laid 64 x 32 case has 36 bytes, so a tail of any other size fails
// there.
Bytes TailBytes(const TFilmstripTail& tail) {
  Bytes bytes(sizeof tail);
  std::memcpy(bytes.data(), &tail, sizeof tail);
  return bytes;
}

TEST(ConsoleReadLine, SplitsAtLineFeedOrCarriageReturnLineFeed) {
  // The console reads 4096 bytes at a time: the first long line ends with its CR as the last byte
  // of the first read and its LF as the first of the second; the next one, as long as a line may
  // be, spans the second and third reads.
  const std::string head = "one\ntwo\r\n\r\n\nin\rside\r\r\n";
  // head is 22 bytes, so longLine is 4073 and head plus longLine fill 4095 bytes: the CR after it
  // is byte 4096, the last of the first read, and its LF opens the second read.
  const std::string longLine(4095 - head.size(), '7');
  const std::string longest(TConsole::LongestLine, '8');
  TMemoryConsoleDevice device(head + longLine + "\r\n" + longest + "\r\n" + longest + "\nlast without end\r");
  TConsole console(device);
  // Only a CR directly before the LF is dropped: a lone CR stays in the line, "\r\r\n" leaves one
  // CR, and a final CR with no LF is kept; once the input is spent, every further call returns an
  // empty line.
  for (const std::string& expected :
       {std::string("one"), std::string("two"), std::string(""), std::string(""), std::string("in\rside\r"), longLine,
        longest, longest, std::string("last without end\r"), std::string(""), std::string("")})
    EXPECT_EQ(console.ReadLine(), expected);
  // Every byte of the input was consumed, including the trailing CR.
  EXPECT_EQ(device.InputRead, device.Input.size());
}

// A line longer than the longest comes back as its first LongestLine + 1 bytes, whatever follows:
// what is read of an endless line stays within a few reads.
TEST(ConsoleReadLine, ALineLongerThanTheLongestIsCutOneBytePastIt) {
  const std::string longest(TConsole::LongestLine, '9');
  const struct {
    const char* Name;
    std::string Input;
  } cases[] = {
      {"one byte more", longest + "0\n"},
      {"one byte more before CR LF", longest + "0\r\n"},
      {"a CR more, at the end of the input", longest + "0\r"},
      {"a mebibyte without a line end", longest + std::string(1 << 20, '0')},
  };
  for (const auto& [name, input] : cases) {
    SCOPED_TRACE(name);
    TMemoryConsoleDevice device(input);
    TConsole console(device);
    // The line returned holds one byte past LongestLine, so a caller can tell an over-long answer
    // from one of exactly the longest length.
    EXPECT_EQ(console.ReadLine(), longest + "0");
    // Three reads of 4096 bound what is taken from the mebibyte case, so the rest of an endless
    // line is never read.
    EXPECT_LE(device.InputRead, size_t{3} * 4096);
  }
}

// Empty input is not a failure here; AskFrameGeometry later refuses the empty answer as "'' is not
// a valid integer value".
TEST(ConsoleReadLine, EmptyInputGivesEmptyLines) {
  TMemoryConsoleDevice device("");
  TConsole console(device);
  EXPECT_EQ(console.ReadLine(), "");
  EXPECT_EQ(console.ReadLine(), "");
}

struct TGeometryCase {
  const char* Name;
  uint32_t Rows;
  uint32_t Columns;
  std::string Answers;
  Bytes Tail;
};

// The frame count is Rows / (height + leading), with each answer cut to 16 bits first: 64 / (30 +
// 2) = 2; -1 becomes 65535 and 70000 becomes 4464, giving 70000 / 69999 = 1; the sum 65535 + 1 is
// 65536, not 0, so 200000 / 65536 = 3. Prefixes $, x and 0x all read hexadecimal.
TEST(AskFrameGeometry, BuildsTheTailFromTheAnswers) {
  const TGeometryCase cases[] = {
      // Laid out by hand: the tail's first 20 bytes, then its reserved 16.
      // clang-format off
      {"the 64 x 32 example", 64, 32, "30\n2\n12\n",
       {0x52, 0x61, 0x6E, 0x64, 0, 0, 0, 2, 0, 0, 0, 0, 0x00, 0x20, 0x00, 0x1E, 0x00, 0x02, 0x00, 0x0C,
        0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0,    0,    0,    0}},
      // clang-format on
      {"rows left below the last whole frame", 100, 8, "32\n2\n1\n", FilmstripTail(2, 8, 32, 2, 1)},
      {"fewer rows than one frame", 10, 8, "32\n2\n1\n", FilmstripTail(0, 8, 32, 2, 1)},
      {"answers cut to their low 16 bits", 70000, 70000, "-1\n70000\n-65536\n",
       FilmstripTail(70000 / (65535 + 4464), 4464, 65535, 4464, 0)},
      {"Columns 70000 stored as 11 70", 1, 70000, "1\n0\n0\n", FilmstripTail(1, 0x1170, 1, 0, 0)},
      {"65535 and 1 sum to 65536, not 0", 200000, 1, "65535\n1\n25\n", FilmstripTail(3, 1, 65535, 1, 25)},
      {"frame height 0 with a leading", 9, 1, "0\n3\n0\n", FilmstripTail(3, 1, 0, 3, 0)},
      {"hexadecimal and signed answers", 96, 3, "$20\n+0\nx20\n", FilmstripTail(3, 3, 32, 0, 32)},
      {"leading blanks and CR LF", 64, 2, "  0x20\r\n 0\r\n$FFFFFFFF\r\n", FilmstripTail(2, 2, 32, 0, 65535)},
      {"Rows 0", 0, 0, "1\n1\n1\n", FilmstripTail(0, 0, 1, 1, 1)},
      {"an answer as long as a line may be", 64, 2, std::string(TConsole::LongestLine - 2, '0') + "32\r\n2\n12\n",
       FilmstripTail(1, 2, 32, 2, 12)},
  };
  for (const TGeometryCase& test : cases) {
    TMemoryConsoleDevice device(test.Answers);
    TConsole console(device);
    const TFilmstripTail tail = AskFrameGeometry(console, test.Rows, test.Columns);
    // Prompts may still be held in the console's buffer; without this, device.Output would not yet
    // hold them.
    console.WritePending();
    EXPECT_EQ(TailBytes(tail), test.Tail) << test.Name;
    EXPECT_EQ(device.Output, AllPrompts) << test.Name;
  }
}

struct TFailureCase {
  const char* Name;
  std::string Answers;
  // The prompts written up to and including the question whose answer failed.
  std::string PromptsShown;
  const char* ClassName;
  std::string Message;
};

// A bad answer stops the questions at once. The zero-slot check comes only after all three answers
// are read and parsed, so a bad third answer wins over a zero slot. 2147483648 is refused even
// though $FFFFFFFF is accepted.
TEST(AskFrameGeometry, FailsOnTheFirstBadAnswerAndOnAZeroFrameSlot) {
  const std::string first = "Enter cursor frame height: ";
  const std::string second = first + "Enter cursor leading frame height: ";
  const TFailureCase cases[] = {
      {"a word", "abc\n2\n12\n", first, "EConvertError", "'abc' is not a valid integer value"},
      {"a trailing blank", "32 \n2\n12\n", first, "EConvertError", "'32 ' is not a valid integer value"},
      {"leading blanks quoted as read", "  -$20\n", first, "EConvertError", "'  -$20' is not a valid integer value"},
      {"a tab", "\t5\n", first, "EConvertError", "'\t5' is not a valid integer value"},
      {"an empty line", "\n2\n12\n", first, "EConvertError", "'' is not a valid integer value"},
      {"no input at all", "", first, "EConvertError", "'' is not a valid integer value"},
      {"input ends after one answer", "30\n", second, "EConvertError", "'' is not a valid integer value"},
      {"a bad third answer", "30\r\n2\r\n2147483648\r\n", AllPrompts, "EConvertError",
       "'2147483648' is not a valid integer value"},
      {"0 and 0", "0\n0\n12\n", AllPrompts, "EDivByZero", "Division by zero"},
      {"65536 and 0", "65536\n0\n12\n", AllPrompts, "EDivByZero", "Division by zero"},
      {"a bad third answer before a zero slot", "-65536\n$10000\nnone\n", AllPrompts, "EConvertError",
       "'none' is not a valid integer value"},
      {"an answer one byte longer than a line may be, quoted up to there",
       std::string(TConsole::LongestLine - 1, '0') + "32\n2\n12\n", first, "EConvertError",
       "'" + std::string(TConsole::LongestLine - 1, '0') + "3' is not a valid integer value"},
  };
  for (const TFailureCase& test : cases) {
    TMemoryConsoleDevice device(test.Answers);
    TConsole console(device);
    try {
      AskFrameGeometry(console, 64, 32);
      // Reached only if AskFrameGeometry returned; the case is then counted as failed instead of
      // ending the loop.
      ADD_FAILURE() << test.Name << ": no failure";
    } catch (const EFailure& failure) {
      EXPECT_STREQ(failure.ClassName, test.ClassName) << test.Name;
      EXPECT_EQ(failure.Message, test.Message) << test.Name;
    }
    // Output is flushed and checked even after a failure, so the prompts shown before the bad
    // answer are still verified.
    console.WritePending();
    EXPECT_EQ(device.Output, test.PromptsShown) << test.Name;
  }
}

// Records what standard output had received when standard input was first read.
class TPromptWitness : public TMemoryConsoleDevice {
 public:
  using TMemoryConsoleDevice::TMemoryConsoleDevice;
  // The snapshot is taken only on the first read, before any input is consumed, and later reads
  // leave it alone.
  size_t ReadInput(char* bytes, size_t count) override {
    if (!Read) OutputBeforeRead = Output;
    Read = true;
    return TMemoryConsoleDevice::ReadInput(bytes, count);
  }
  bool Read = false;
  std::string OutputBeforeRead;
};

// On a device that reports itself as a console, the prompt must be written before input is read,
// with no WritePending call. The last check shows that nothing else is written.
TEST(AskNumber, ShowsThePromptBeforeReadingOnAConsole) {
  TPromptWitness device("17\n", /*console=*/true);
  TConsole console(device);
  EXPECT_EQ(AskNumber(console, "Enter cursor frame height: "), 17);
  EXPECT_EQ(device.OutputBeforeRead, "Enter cursor frame height: ");
  EXPECT_EQ(device.Output, "Enter cursor frame height: ");
}

}  // namespace
}  // namespace varnholt
