/*
 * Runs ConvertPsd against in-memory doubles and compares the run with the model. RunConversion
 * connects a byte stream, a console fed with the answer text and an in-memory file system in one
 * call. It then copies what each of them holds into a TConversionRun, recording a thrown EFailure
 * as text. ConversionDifference asks the model first, runs the conversion only when the model does
 * not say TooLarge, and returns the first mismatch as a sentence, or an empty string.
 */
#include "support/model_check.h"

#include "driver/convert_psd.h"
#include "runtime/console.h"
#include "runtime/failure.h"
#include "support/memory_host.h"

namespace varnholt::fixtures {

TConversionRun RunConversion(const Bytes& document, const std::string& answers, const TBandSizes& sizes,
                             size_t diskRoom, const THandOverOptions& handOver) {
  TBytesStream input(document);
  return RunConversion(input, answers, sizes, diskRoom, handOver);
}

TConversionRun RunConversion(TStream& input, const std::string& answers, const TBandSizes& sizes, size_t diskRoom,
                             const THandOverOptions& handOver) {
  TMemoryConsoleDevice device(answers);
  TConsole console(device);
  TMemoryFileSystem fileSystem;
  fileSystem.DiskRoom = diskRoom;
  TConversionRun run;
  try {
    ConvertPsd(input, ConversionOutputPath, console, fileSystem, sizes, handOver);
  } catch (const EFailure& failure) {
    // Recorded as "<ClassName>: <Message>", the same form ConversionDifference builds from the
    // model's FailureClass and FailureMessage.
    run.Failure = std::string(failure.ClassName) + ": " + failure.Message;
  }
  // Called after the conversion, failed or not, and before device.Output is copied, so whatever it
  // writes is part of run.Console.
  console.WritePending();
  run.Console = device.Output;
  run.InputPosition = input.Position();
  run.Asked = device.InputRead > 0;
  run.Saves = fileSystem.Saves;
  const auto output = fileSystem.Files.find(ConversionOutputPath);
  run.OutputExists = output != fileSystem.Files.end();
  if (run.OutputExists) run.Output = output->second;
  run.WriteSizes = fileSystem.WriteSizes;
  run.Reserved = fileSystem.Reserved;
  run.LeftOpen = fileSystem.OutputOpen;
  return run;
}

std::string ConversionDifference(const Bytes& document, const TModelAnswers& answers, const TBandSizes& sizes,
                                 uint64_t sizeLimit, const THandOverOptions& handOver) {
  const TModelOutcome expected = ModelConversion(document, answers, sizeLimit);
  if (expected.Kind == TModelOutcome::TooLarge) return "";

  // The answers become three lines: a frame height of 2, leading of 1 and 12 frames per second
  // give "2\n1\n12\n". The disk has unlimited room here.
  const TConversionRun run =
      RunConversion(document,
                    std::to_string(answers.FrameHeight) + "\n" + std::to_string(answers.Leading) + "\n" +
                        std::to_string(answers.FramesPerSecond) + "\n",
                    sizes, SIZE_MAX, handOver);
  const std::string failed = run.Failure.empty() ? "no failure" : run.Failure;
  // An output left open counts as a difference whatever the model expected, and is checked before
  // the outcome.
  if (run.LeftOpen) return "the output was left open";
  switch (expected.Kind) {
    case TModelOutcome::Refused:
      if (!run.Failure.empty()) return "a refused document failed with " + failed;
      // The refusal must be the whole console output, one line ended by CR LF, with nothing
      // printed before it.
      if (run.Console != expected.Refusal + "\r\n") return "refusal expected, console shows: " + run.Console;
      if (!run.Saves.empty()) return "a refused document was saved";
      return "";
    case TModelOutcome::Failed:
      if (run.Failure != expected.FailureClass + ": " + expected.FailureMessage)
        return expected.FailureClass + ": " + expected.FailureMessage + " expected, got " + failed;
      // A failure before any question leaves the console empty; one after them must show exactly
      // AllPrompts.
      if (run.Console != (expected.AskedQuestions ? AllPrompts : ""))
        return "console before the failure shows: " + run.Console;
      if (!run.Saves.empty()) return "a failed conversion touched the output";
      return "";
    case TModelOutcome::Saved:
      if (!run.Failure.empty()) return "a conversion failed with " + failed;
      if (run.Console != AllPrompts) return "console of a conversion shows: " + run.Console;
      // Exactly one output must have been created, at ConversionOutputPath.
      if (run.Saves != std::vector<std::string>{ConversionOutputPath}) return "not exactly one output created";
      if (run.Output != expected.Filmstrip) return "Filmstrip bytes differ";
      return "";
    case TModelOutcome::TooLarge:
      break;
  }
  return "unknown outcome";
}

}  // namespace varnholt::fixtures
