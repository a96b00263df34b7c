#include "filmstrip/frame_dialogue.h"

#include <cstring>

#include "runtime/failure.h"
#include "runtime/integer_text.h"

namespace varnholt {

int32_t AskNumber(TConsole& console, std::string_view prompt) {
  console.Write(prompt);
  console.Flush();
  const std::string answer = console.ReadLine();
  // A line past the longest is no answer, whatever it holds; its report quotes it up to there.
  if (answer.size() > TConsole::LongestLine) RaiseConvertError(answer.substr(0, TConsole::LongestLine));
  int32_t value = 0;
  if (!TextToInteger(answer, value)) RaiseConvertError(answer);
  return value;
}

TFilmstripTail AskFrameGeometry(TConsole& console, uint32_t rows, uint32_t columns) {
  TFilmstripTail tail{};
  std::memcpy(tail.Signature, "Rand", 4);
  tail.Width = static_cast<uint16_t>(columns);
  // The prompts stand as the program has always printed them ("frames per seconds" too): scripts
  // answer by them. Only the low 16 bits of each answer count; each is converted before the next.
  const uint16_t frameHeight = static_cast<uint16_t>(AskNumber(console, "Enter cursor frame height: "));
  const uint16_t leading = static_cast<uint16_t>(AskNumber(console, "Enter cursor leading frame height: "));
  const uint16_t framesPerSecond = static_cast<uint16_t>(AskNumber(console, "Enter frames per seconds: "));
  const uint32_t slot = FrameSlotRows(frameHeight, leading);
  if (slot == 0) RaiseDivByZero();
  tail.FrameCount = rows / slot;
  tail.FrameHeight = frameHeight;
  tail.Leading = leading;
  tail.FramesPerSecond = framesPerSecond;
  return tail;
}

}  // namespace varnholt
