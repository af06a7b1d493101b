// Signature words that a run is compared with, as files hold them: a JSON record as
// --json-file writes it, a C file as --c-file writes it, or a text of words that a person
// types or a test station writes.
//
//   # words read from the device, one check a line when the run has a checks file
//   0x1f2e3d4c, 0x5b6a7988 0xd94ce9d2,6fa7325a
//   e03066d1
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The words of one check: its name (the check's name in a checks file, the array's name in a
// C file; empty for the words of a single run in a text or a JSON record) and its words in the
// order of the report.
struct sNamedWords {
  std::string name;
  std::vector<std::uint32_t> words;
};

// What a file of words is, told by its content: a JSON record starts with '{' (blanks before
// it allowed), a C file holds '/' or '[' outside the '#' comments of a text of words, where a
// text never does; the rest is a text.
enum WordsFileKind : std::uint8_t { WORDS_TEXT, WORDS_JSON, WORDS_C_FILE };

WordsFileKind KindOfWordsFile(const std::string& text);

// A word as typed: one to eight hex digits, with or without 0x or 0X, nothing else.
bool ParseHexWord(const std::string& text, std::uint32_t* word);

// "0x1f2e3d4c,0x5b6a7988,...": words as ParseHexWord takes them, separated by single commas,
// nothing else. False for any other text.
bool ParseWordList(const std::string& text, std::vector<std::uint32_t>* words);

// A text of words: hex words separated by blanks, tabs, commas or line ends (LF or CR LF),
// '#' to the end of a line a comment. Unnamed, every word of the text is one check's; named,
// each line that holds anything is one check, its first word the check's name. False with
// *line the first line that holds something else and *token that thing.
bool ParseWordsText(const std::string& text, bool named, std::vector<sNamedWords>* checks,
                    std::size_t* line, std::string* token);

// The words of a JSON record of tolvane ("tool": "tolvane"): of a single run ("misr" at the top,
// one unnamed check) or of a checks file ("checks", each with "name" and "misr"; *checksRecord
// set). False when the text is no such record.
bool ParseJsonRecordWords(const std::string& text, std::vector<sNamedWords>* checks,
                          bool* checksRecord);

// The arrays of a C file, each "TYPE NAME[] TOLVANE_MISR_ATTRIBUTES= {" (or without the macro,
// as C files of earlier versions write it) with one initializer row of hex words and "};",
// comments, preprocessor lines and the extern declarations "NAME[1] TOLVANE_MISR_ATTRIBUTES;"
// aside, in file order. False when the file holds none, or something of that shape that is
// not well formed.
bool ParseCFileWords(const std::string& text, std::vector<sNamedWords>* checks);
