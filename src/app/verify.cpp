/*
 * Compares the computed signature words of a run with words from outside it, and for a mismatch
 * under --explain looks for a single change that accounts for it. The work is split over three
 * calls that share the file-wide state. ValidateVerifyOptions parses the outside words into it,
 * StartExplainLoads notes there which image belongs to each bank change, and PrintVerdict reads
 * both once the signatures are computed and the loads have ended. PrintVerdict also copies its
 * findings into verdictRecord, from which the record outputs are written, so it has to run before
 * them.
 */
#include "app/verify.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "app/expected_words.h"
#include "app/explain.h"
#include "app/output_files.h"
#include "app/record_outputs.h"
#include "app/run_settings.h"
#include "lib/flash/flash_image.h"
#include "lib/input/formatted.h"
#include "lib/input/text_mark.h"
#include "lib/output/report.h"
#include "platform/paths.h"

namespace {

// A file of words holds a few lines; a larger one is refused rather than read on and on.
constexpr std::size_t MAX_WORDS_FILE_SIZE = 1 << 20;

// Filled before the signatures exist and read by PrintVerdict. The image pointers are set for
// --explain only and do not own their images: each is the image of the check itself or one made in
// the caller's FlashImages, which must live until the verdict is printed.
struct sVerifyState {
  std::vector<sNamedWords> expected;    // --expect: the words of each check of the run, in order
  std::vector<std::uint32_t> observed;  // --explain: the words that the device gave
  const std::uint8_t* bankImages[BANK_CHANGES];
};

sVerifyState state;

// The reader returns a fate rather than a message, so that each caller can name its own kind of
// file in the error.
enum ReadFate : std::uint8_t { READ_DONE, READ_CANNOT_OPEN, READ_FAILED, READ_TOO_LARGE };

// The content of a file of words, up to one byte past the largest size taken.
ReadFate ReadWordsFile(const char* path, std::string* text) {
  // Binary mode keeps the bytes as they are in the file, which the later test for a mark at its
  // start depends on.
  std::FILE* stream = OpenPathFile(path, "rb");
  if (stream == nullptr) return READ_CANNOT_OPEN;
  char buffer[1 << 14];
  std::size_t got;
  // The size is tested before each read, so reading stops soon after the limit is passed. A file
  // of exactly 1048576 bytes fills the buffer 64 times, finds nothing more and is accepted; one
  // byte more makes the text too large.
  while (text->size() <= MAX_WORDS_FILE_SIZE &&
         (got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
    text->append(buffer, got);
  }
  // The error mark has to be read before fclose, after which the stream may not be used.
  const bool failed = std::ferror(stream) != 0;
  std::fclose(stream);
  if (failed) return READ_FAILED;
  return text->size() > MAX_WORDS_FILE_SIZE ? READ_TOO_LARGE : READ_DONE;
}

// A UTF-8 mark at the start of a file of words (Notepad's "UTF-8 with BOM") is taken away; a
// UTF-16 or UTF-32 file (PowerShell's Out-File) is refused with a message that says so.
Status SkipWordsFileMark(std::string* text, const char* kind, const char* path) {
  const Result<std::size_t> mark = SkipInputMark(text->data(), text->size(), kind, path);
  if (!mark.ok()) return mark.error();
  // The mark holds the number of bytes to drop from the front; with 0 the text stays as it is.
  text->erase(0, *mark);
  return {};
}

// The message of a format with numbers and names.
std::string Format(const char* format, ...) {
  char text[400];
  va_list args;
  va_start(args, format);
  // A longer message is cut to 399 characters. Paths are not passed through here: FailureOfFile
  // joins them as strings, so a long path is kept whole.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// A word or a name of a file as a message shows it: its first 32 bytes, each that is no
// printable ASCII as \xNN, and "..." after them when there are more (a binary file given by
// mistake).
std::string ShownWord(const std::string& word) {
  // At most 32 bytes of four characters each and the dots make 131 characters, which leaves room
  // for the rest of the message in the buffer of Format.
  constexpr std::size_t MAX_SHOWN = 32;
  std::string shown;
  for (std::size_t k = 0; k < word.size() && k < MAX_SHOWN; ++k) {
    // As a plain char, a byte such as 0xFF could be negative and print as FFFFFFFF instead of FF.
    const unsigned char c = static_cast<unsigned char>(word[k]);
    // The space is escaped too, so "a b" is shown as a\x20b.
    if (c > ' ' && c < 0x7F) {
      shown += static_cast<char>(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    }
  }
  if (word.size() > MAX_SHOWN) shown += "...";
  return shown;
}

// "PATH: message" (or "PATH:LINE: message"), printed with the hint line.
Error FailureOfFile(const char* path, std::size_t line, const std::string& message) {
  return HintError(std::string(path) + (line != 0 ? ":" + std::to_string(line) : std::string()) +
                   ": " + message);
}

// The check of a single run has no name, and messages call it exp_MISR.
std::string CheckName(const sCheck& check) {
  return check.name != nullptr ? check.name : "exp_MISR";
}

// Reads the words of one of three kinds of file into state.expected, then holds them against the
// checks of the run. On success entry k belongs to check k and has exactly as many words as its
// report, which PrintVerdict relies on when it indexes both side by side.
Status ReadExpectFile(const char* path, const sCheck* checks, std::size_t count) {
  std::string text;
  const ReadFate fate = ReadWordsFile(path, &text);
  if (fate == READ_CANNOT_OPEN)
    return LineError(Formatted("Cannot open the expect file for reading: %s.\n", path));
  if (fate == READ_FAILED) return LineError(Formatted("Cannot read the expect file: %s.\n", path));
  if (fate == READ_TOO_LARGE)
    return LineError(Formatted("The expect file is larger than 1 MB: %s.\n", path));
  TOLVANE_TRY(SkipWordsFileMark(&text, "expect file", path));
  // Only the checks of a checks file have names, so the first one tells the kind of run. This
  // needs at least one check.
  const bool checksRun = checks[0].name != nullptr;
  std::vector<sNamedWords>& expected = state.expected;
  // The kind is judged from the content; the name of the file plays no part.
  const WordsFileKind kind = KindOfWordsFile(text);
  if (kind == WORDS_JSON) {
    bool checksRecord = false;
    if (!ParseJsonRecordWords(text, &expected, &checksRecord)) {
      return FailureOfFile(path, 0, "Not a JSON record of tolvane.");
    }
    if (checksRecord && !checksRun) {
      return FailureOfFile(path, 0, "A JSON record of a checks file, for a run of one check.");
    }
    if (!checksRecord && checksRun) {
      return FailureOfFile(path, 0, "A JSON record of one check, for a run of a checks file.");
    }
  } else if (kind == WORDS_C_FILE) {
    if (!ParseCFileWords(text, &expected))
      return FailureOfFile(path, 0, "Not a C file of tolvane.");
  } else {
    std::size_t line = 0;
    std::string token;
    if (!ParseWordsText(text, checksRun, &expected, &line, &token)) {
      return FailureOfFile(
          path, line,
          Format("Not a hex word of one to eight digits: %s.", ShownWord(token).c_str()));
    }
  }
  // This must come before the loop below, which indexes expected up to count.
  if (expected.size() != count) {
    return FailureOfFile(
        path, 0, Format("The words of %zu checks, for a run of %zu.", expected.size(), count));
  }
  for (std::size_t k = 0; k < count; ++k) {
    // A single run takes the one array of a C file under any name.
    if (checksRun && expected[k].name != checks[k].name) {
      return FailureOfFile(path, 0,
                           Format("Check %s where the run has check %s.",
                                  ShownWord(expected[k].name).c_str(), checks[k].name));
    }
    // PrintVerdict takes its word index from the expected words, so a list of another length would
    // compare the wrong number of signature words.
    const unsigned words = ReportedWordCount(checks[k].settings.flashType);
    if (expected[k].words.size() != words) {
      return FailureOfFile(path, 0,
                           Format("Check %s: %zu words, the report has %u.",
                                  CheckName(checks[k]).c_str(), expected[k].words.size(), words));
    }
  }
  return {};
}

// The text is first tried as a list of words and otherwise taken as the path of a file that holds
// them.
Status ReadObservedWords(const sRunSettings& settings, const char* text, const sCheck& check) {
  const unsigned words = ReportedWordCount(check.settings.flashType);
  std::vector<std::uint32_t>& observed = state.observed;
  // Only a list of five or two words counts as a list; three words, for example, are looked up as
  // a file name. Five words for a check that reports two are still a list, and get the message
  // about the count rather than one about a file.
  if (ParseWordList(text, &observed) && (observed.size() == 5 || observed.size() == 2)) {
    if (observed.size() != words) {
      return HintError(Format("Invalid input of observed words: %zu words, the report has %u.",
                              observed.size(), words));
    }
    return {};
  }
  // Known to be a path only from here on, the text can now be compared with the outputs of the
  // run, before the file is read.
  TOLVANE_TRY(RefuseOutputsOnFile(settings, text, "the file of observed words"));
  std::string content;
  const ReadFate fate = ReadWordsFile(text, &content);
  if (fate == READ_CANNOT_OPEN) {
    return LineError(Formatted("Cannot open the file of observed words for reading: %s.\n", text));
  }
  if (fate == READ_FAILED)
    return LineError(Formatted("Cannot read the file of observed words: %s.\n", text));
  if (fate == READ_TOO_LARGE) {
    return LineError(Formatted("The file of observed words is larger than 1 MB: %s.\n", text));
  }
  TOLVANE_TRY(SkipWordsFileMark(&content, "file of observed words", text));
  std::vector<sNamedWords> read;
  std::size_t line = 0;
  std::string token;
  if (!ParseWordsText(content, false, &read, &line, &token)) {
    return FailureOfFile(
        text, line, Format("Not a hex word of one to eight digits: %s.", ShownWord(token).c_str()));
  }
  // The assignment replaces anything that the attempt to parse a list left in observed.
  observed = read[0].words;
  if (observed.size() != words) {
    return FailureOfFile(
        text, 0, Format("The file holds %zu words, the report has %u.", observed.size(), words));
  }
  return {};
}

// The bank matters only when both placements are interleaved: two that are not map the input alike
// even if their banks differ.
bool SameMapping(const sCheckSettings& a, const sCheckSettings& b) {
  const sPlacement first = PlacementOf(a);
  const sPlacement second = PlacementOf(b);
  return first.interleaved == second.interleaved &&
         (!first.interleaved || first.bank == second.bank);
}

}  // namespace

// Options that exclude each other are refused before any file is opened, and outputs that would
// fall on the expect file before it is read.
Status ValidateVerifyOptions(const sRunSettings& settings, const sCheck* checks,
                             std::size_t count) {
  const char* expectPath = settings.expectPath;
  const char* explainText = settings.explainText;
  if (explainText != nullptr && settings.checksPath != nullptr) {
    return HintError(
        "Option --explain cannot be given with --checks-file: it explains the words of one "
        "check.");
  }
  if (explainText != nullptr && expectPath != nullptr) {
    return HintError("Options --expect and --explain cannot be given together.");
  }
  if (expectPath != nullptr) {
    TOLVANE_TRY(RefuseOutputsOnFile(settings, expectPath, "the expect file"));
    TOLVANE_TRY(ReadExpectFile(expectPath, checks, count));
  }
  // With --checks-file refused above, the first check is the only one.
  if (explainText != nullptr) return ReadObservedWords(settings, explainText, checks[0]);
  return {};
}

// Gives each bank change an image to be computed from, and starts a load only where the check's
// own image will not do. The images are complete only when the caller has seen the loads through.
Result<std::size_t> StartExplainLoads(const sRunSettings& settings, const sCheck& check,
                                      sImageLoad loads[MAX_EXPLAIN_LOADS], FlashImages* images) {
  if (settings.explainText == nullptr) return std::size_t{0};
  sBankChange changes[BANK_CHANGES];
  ListBankChanges(check.settings, changes);
  std::size_t count = 0;
  for (unsigned k = 0; k < BANK_CHANGES; ++k) {
    // This name hides the run's settings inside the loop: from here it means the check's settings
    // with the change applied.
    const sCheckSettings settings = WithBankChange(check.settings, changes[k]);
    if (SameMapping(settings, check.settings)) {
      // The check's own image is shared here, so check.image must already be set.
      state.bankImages[k] = check.image;
      continue;
    }
    const Result<std::uint8_t*> image = images->Create(settings.arraySize);
    if (!image.ok()) return image.error();
    state.bankImages[k] = *image;
    // The loads are packed while k still numbers the changes. If change 0 shares the check's image
    // and change 1 does not, the load of change 1 goes into loads[0] and 1 is returned.
    StartImageLoad(&loads[count++], settings, *image);
  }
  return count;
}

Result<sVerdict> PrintVerdict(const sRunSettings& settings, const sCheck* checks,
                              const sMISR* misrs, std::size_t count) {
  if (settings.expectPath != nullptr) {
    // The differences are gathered first because the heading, the record and the returned status
    // all depend on whether there are any.
    std::vector<std::string> differing;
    for (std::size_t k = 0; k < count; ++k) {
      const std::vector<std::uint32_t>& words = state.expected[k].words;
      for (std::size_t i = 0; i < words.size(); ++i) {
        if (misrs[k].word[i] == words[i]) continue;
        char line[160];
        std::snprintf(line, sizeof line, "  check %s word %u: 0x%08x, expected 0x%08x\n",
                      CheckName(checks[k]).c_str(), static_cast<unsigned>(i),
                      static_cast<unsigned>(misrs[k].word[i]), static_cast<unsigned>(words[i]));
        differing.push_back(line);
      }
    }
    verdictRecord.expectPath = settings.expectPath;
    for (const sNamedWords& check : state.expected) verdictRecord.expected.push_back(check.words);
    verdictRecord.match = differing.empty();
    // --quiet: a run that succeeds prints nothing, the verdict that the words match included.
    if (differing.empty()) {
      if (settings.quiet == 0) std::printf("Signatures match %s.\n", settings.expectPath);
      return sVerdict{0, true};
    }
    // Differences are printed even with --quiet, which silences only a match.
    std::printf("Signatures differ from %s:\n", settings.expectPath);
    for (const std::string& line : differing) std::fputs(line.c_str(), stdout);
    return sVerdict{2, false};
  }
  if (settings.explainText != nullptr) {
    const sCheck& check = checks[0];
    // Starts at zero, so when two words were observed the remaining words stay 0.
    sMISR observed{};
    for (std::size_t i = 0; i < state.observed.size(); ++i) observed.word[i] = state.observed[i];
    bool same = true;
    // Only as many words are compared as were observed, so signature words beyond the reported
    // ones cannot cause a mismatch.
    for (std::size_t i = 0; i < state.observed.size(); ++i) {
      same = same && misrs[0].word[i] == observed.word[i];
    }
    verdictRecord.explain = true;
    verdictRecord.observed = state.observed;
    verdictRecord.match = same;
    if (same) {
      if (settings.quiet == 0) std::fputs("The observed words match.\n", stdout);
      return sVerdict{0, true};
    }
    std::vector<std::string> explanations;
    // Reached only on a mismatch. It reads the images noted by StartExplainLoads, whose loads must
    // have ended by now.
    TOLVANE_TRY(ExplainWords(check, state.bankImages, observed, &explanations));
    verdictRecord.explanations = explanations;
    for (const std::string& change : explanations) {
      std::printf("Explained by: %s\n", change.c_str());
    }
    if (explanations.empty()) std::fputs("No single change explains the observed words.\n", stdout);
    // The status is 2 whether or not an explanation was found, but unlike a mismatch with the
    // expect file this one keeps the outputs, so the record can hold the explanations.
    return sVerdict{2, true};
  }
  return sVerdict{0, true};
}
