// What the JSON record and --require-data say about where the data lies, checked against a
// model of the check that walks the address sequence itself: a block is fed when the walk
// reads one of its lines, its programmed bytes are those of the lines read, and a run that
// requires data fails exactly when no line read holds any, with the counts of where it went.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

using nlohmann::json;

// A run of data bytes at a global address, each the value given (0xFF is erased, no data).
struct sData {
  std::uint32_t address;
  std::uint32_t count;
  std::uint8_t value;
};

// S3 records of at most 16 bytes; the checksum is never read.
std::string SRecords(const std::vector<sData>& data) {
  std::string text = "S00600004844521B\n";
  for (const sData& d : data) {
    for (std::uint32_t done = 0; done < d.count; done += 16) {
      const std::uint32_t n = d.count - done < 16 ? d.count - done : 16;
      text += "S3" + Hex(n + 5, 2) + Hex(d.address + done, 8);
      for (std::uint32_t k = 0; k < n; ++k) text += Hex(d.value, 2);
      text += "00\n";
    }
  }
  return text;
}

// The settings that the model needs, as the command line gives them.
struct sCheck {
  std::string flash;  // cf, df, dfo
  std::uint32_t base;
  bool interleaved;
  int bank;
  bool proprietary;
  std::uint32_t arraySize;
};

sCheck CheckOf(const std::string& args) {
  const std::vector<std::string> words = Split(args);
  sCheck check{"", 0, false, 0, false, 0};
  std::uint32_t mcr = 0;
  for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
    const std::string& name = words[i];
    const std::string& value = words[i + 1];
    if (name == "-t") check.flash = value;
    if (name == "-ba") check.base = static_cast<std::uint32_t>(std::stoul(value, nullptr, 16));
    if (name == "-i") check.interleaved = value == "1" || value == "true";
    if (name == "-bi") check.bank = std::stoi(value);
    if (name == "-as") check.proprietary = value == "0";
    if (name == "-m") mcr = static_cast<std::uint32_t>(std::stoul(value, nullptr, 16));
  }
  const std::uint32_t sizes[] = {0x20000, 0x40000, 0x80000, 0x100000, 0x180000, 0x200000, 0x10000};
  check.arraySize = sizes[mcr >> 8 & 7];
  return check;
}

enum Fate { IN_IMAGE, OUTSIDE, OTHER_BANK };

// Where the loader puts a byte: the bank rule of an interleaved C Flash, then the array
// bounds. (The cases keep clear of the high window of base 0x180000.)
Fate MapAddress(const sCheck& check, std::uint32_t address, std::uint32_t* offset) {
  std::uint32_t target = address;
  if (check.flash == "cf" && check.interleaved) {
    int bank;
    if (address < 0x40000) {
      bank = 0;
    } else if (address < 0x80000) {
      bank = 1;
    } else {
      const std::uint32_t d = address - 0x80000;
      bank = (d >> 4 & 1) != 0 ? 1 : 0;
      target = (bank == 0 ? 0x40000 : 0x80000) + 16 * (d / 32) + d % 16;
    }
    if (bank != check.bank) return OTHER_BANK;
  }
  if (target < check.base || target - check.base >= check.arraySize) return OUTSIDE;
  *offset = target - check.base;
  return IN_IMAGE;
}

struct sBlock {
  std::string name;
  std::uint32_t start;
  std::uint32_t end;
  bool selected;
};

// The offsets of the lines that the check feeds: the sequential order walks every line of the
// selected blocks; the proprietary order visits the five walks over its extent, and a visit
// feeds the line when it lies in a selected block.
std::vector<bool> ReadLines(const sCheck& check, const std::vector<sBlock>& blocks) {
  const std::uint32_t step = check.flash == "dfo" ? 4 : 16;
  std::vector<bool> read(check.arraySize / step, false);
  std::vector<bool> selected(check.arraySize / step, false);
  for (const sBlock& b : blocks) {
    if (!b.selected) continue;
    for (std::uint32_t x = b.start; x < b.end; x += step) selected[x / step] = true;
  }
  if (!check.proprietary) return selected;
  const auto visit = [&](std::uint32_t x) {
    if (x / step < selected.size() && selected[x / step]) read[x / step] = true;
  };
  const std::uint32_t e = check.interleaved || check.base == 0x280000 ? 0x200000 : 0x80000;
  for (std::uint32_t f = 16; f < e; f *= 2) {
    for (std::uint32_t h = 0; h < f; h += 16) {
      for (std::uint32_t x = h; x < e; x += f) visit(x);
    }
  }
  visit(0);
  for (std::uint32_t x = 0; x < e; x += 16) visit(x);
  for (std::uint32_t j = 16; j < e; j *= 2) {
    visit(0);
    visit(e - 16 - j);
    visit(0);
  }
  for (std::uint32_t j = 16; j < e; j *= 2) {
    visit(e - 16);
    visit(j);
    visit(e - 16);
  }
  return read;
}

struct sExpected {
  std::map<std::string, std::uint64_t> read, unread;
  std::map<std::string, bool> fed;
  std::uint64_t dataBytes = 0, outside = 0, otherBank = 0;
  std::uint64_t readTotal = 0, notSelected = 0, unreadSelected = 0, noBlock = 0;
};

sExpected Model(const sCheck& check, const std::vector<sBlock>& blocks,
                const std::vector<sData>& data) {
  sExpected x;
  std::vector<bool> programmed(check.arraySize, false);
  for (const sData& d : data) {
    for (std::uint32_t k = 0; k < d.count; ++k) {
      ++x.dataBytes;
      std::uint32_t offset = 0;
      const Fate fate = MapAddress(check, d.address + k, &offset);
      if (fate == OUTSIDE) ++x.outside;
      if (fate == OTHER_BANK) ++x.otherBank;
      if (fate == IN_IMAGE && d.value != 0xFF) programmed[offset] = true;
    }
  }
  const std::vector<bool> read = ReadLines(check, blocks);
  const std::uint32_t step = check.flash == "dfo" ? 4 : 16;
  std::vector<bool> inBlock(check.arraySize, false);
  for (const sBlock& b : blocks) {
    x.fed[b.name] = false;
    x.read[b.name] = x.unread[b.name] = 0;
    for (std::uint32_t k = b.start; k < b.end; ++k) {
      inBlock[k] = true;
      if (read[k / step]) x.fed[b.name] = true;
      if (!programmed[k]) continue;
      if (read[k / step]) {
        ++x.read[b.name];
        ++x.readTotal;
      } else {
        ++x.unread[b.name];
        ++(b.selected ? x.unreadSelected : x.notSelected);
      }
    }
  }
  for (std::uint32_t k = 0; k < check.arraySize; ++k) x.noBlock += programmed[k] && !inBlock[k];
  return x;
}

std::string RequireDataMessage(const sExpected& x) {
  const auto n = [](std::uint64_t count) { return std::to_string(count); };
  return "No data of the s-record file lies in the lines that the check reads: in.sx.\nOf " +
         n(x.dataBytes) + " data bytes, " + n(x.outside) + " lie outside the array and " +
         n(x.otherBank) + " in the other bank; of " +
         n(x.notSelected + x.unreadSelected + x.noBlock) + " programmed bytes in the image, " +
         n(x.notSelected) + " lie in blocks not selected, " + n(x.unreadSelected) +
         " in lines of selected blocks that the check does not read and " + n(x.noBlock) +
         " in no block.\n";
}

// Runs the check once for its JSON record and once with --require-data true, and compares
// both with the model.
void ExpectCoverage(const std::string& args, const std::vector<sData>& data) {
  SCOPED_TRACE(args);
  TempDir dir;
  dir.Write("in.sx", SRecords(data));
  std::vector<std::string> words = Split(args + " -s in.sx --json-file r.json");
  const sProcessResult run = RunTolvane(words, dir.path());
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  const json record = json::parse(dir.Read("r.json"));
  std::vector<sBlock> blocks;
  for (const json& b : record.at("blocks")) {
    blocks.push_back(
        {b.at("space").get<std::string>() + " " + std::to_string(b.at("index").get<int>()),
         b.at("start"), b.at("end"), b.at("selected")});
  }
  const sCheck check = CheckOf(args);
  const sExpected x = Model(check, blocks, data);
  for (const json& b : record.at("blocks")) {
    const std::string name =
        b.at("space").get<std::string>() + " " + std::to_string(b.at("index").get<int>());
    SCOPED_TRACE(name);
    EXPECT_EQ(b.at("fed"), x.fed.at(name));
    EXPECT_EQ(b.at("programmed_bytes"), x.read.at(name));
    EXPECT_EQ(b.at("unread_programmed_bytes"), x.unread.at(name));
  }
  EXPECT_EQ(record.at("totals").at("data_bytes"), x.dataBytes);

  words.resize(words.size() - 2);
  words.insert(words.end(), {"--require-data", "true"});
  const sProcessResult required = RunTolvane(words, dir.path());
  EXPECT_EQ(required.err, "");
  if (x.readTotal > 0) {
    EXPECT_EQ(required.exitStatus, 0);
    EXPECT_EQ(required.out, run.out);
  } else {
    EXPECT_EQ(required.exitStatus, 1);
    EXPECT_EQ(required.out, PlatformText(RequireDataMessage(x)));
  }
}

// One byte of every value from address on, each value at every place of an 8-byte word.
std::vector<sData> EveryByteValue(std::uint32_t address) {
  std::vector<sData> data;
  for (std::uint32_t value = 0; value < 256; ++value) {
    for (std::uint32_t place = 0; place < 8; ++place) {
      data.push_back(
          {address + 8 * (value * 9 + place) + place, 1, static_cast<std::uint8_t>(value)});
    }
  }
  return data;
}

TEST(Coverage, FedBlocksAndProgrammedBytesFollowTheLinesRead) {
  // 1 MB at 0x40000 with low-space field 6: high block 1 is [0x70000, 0x90000), half of it
  // beyond the 512 KB that the proprietary order walks.
  const std::string straddling = "-t cf -m 0x360 -ba 0x40000 -hi 0x2 -ea hs ";
  struct sCase {
    std::string args;
    std::vector<sData> data;
  };
  const std::vector<sCase> cases = {
      {straddling + "-as 0", {{0xC0000, 16, 0x00}}},  // only past the extent: read by nothing
      {straddling + "-as 0", {{0xC0000, 16, 0x00}, {0xBFFF0, 16, 0x12}}},  // its last line read
      {straddling + "-as 1", {{0xC0000, 16, 0x00}}},  // the sequential order reads it
      {straddling + "-as 0", {{0xC0000, 16, 0xFF}, {0x40000, 8, 0x01}}},  // erased; unselected
      // Optimized D Flash, 128 KB with a 64 KB rest in no block, low block 0 selected: data in
      // low block 1, in no block, beyond the array, erased in the selected block.
      {"-t dfo -m 0x061 -ba 0x800000 -lo 1 -ea hm -as 1",
       {{0x804000, 4, 0x00}, {0x812000, 6, 0x21}, {0x820000, 16, 0x00}, {0x800000, 4, 0xFF}}},
      {"-t dfo -m 0x061 -ba 0x800000 -lo 1 -ea hm -as 1", {{0x803FFC, 4, 0x00}}},
      // Interleaved C Flash, bank 0, 2 MB extent: the other bank's lines, a selected mid block,
      // the first high block not selected.
      {"-t cf -m 0x570 -ba 0 -i 1 -bi 0 -mi 1 -ea hs -as 0",
       {{0x40000, 16, 0x00}, {0x80010, 16, 0x00}, {0x240000, 32, 0x07}}},
      {"-t cf -m 0x570 -ba 0 -i 1 -bi 0 -mi 1 -ea hs -as 0",
       {{0x40000, 16, 0x00}, {0x80000, 16, 0x00}}},
      // D Flash, 512 KB extent in a 2 MB array: selected high blocks above and below it.
      {"-t df -m 0x570 -ba 0 -hi 0x41 -ea hm -as 0", {{0x150000, 64, 0x3C}}},
      {"-t df -m 0x570 -ba 0 -hi 0x41 -ea hm -as 0", {{0x150000, 64, 0x3C}, {0x40000, 1, 0x00}}},
      {straddling + "-as 0", EveryByteValue(0xB0000)},  // read, below the extent
      {straddling + "-as 0", EveryByteValue(0xC0008)},  // beyond it
  };
  for (const sCase& c : cases) ExpectCoverage(c.args, c.data);
}

// Random masks and data over a 1 MB array walked to 512 KB: blocks below, across and above
// the extent, selected or not, and bytes in every kind of place.
TEST(Coverage, RandomMasksAndDataAgreeWithTheModel) {
  std::mt19937 random(19);
  for (int round = 0; round < 12; ++round) {
    const std::string sequence = round % 3 == 0 ? "1" : "0";
    const std::string args = "-t cf -m 0x" + std::string(round % 2 == 0 ? "360" : "370") +
                             " -ba 0x40000 -lo " + Hex(random() % 256, 2) + " -mi " +
                             Hex(random() % 4, 1) + " -hi " + Hex(random() % 256, 2) +
                             " -ea hs -as " + sequence;
    std::vector<sData> data;
    for (int i = 0; i < 3 + round % 4; ++i) {
      data.push_back({0x40000 + static_cast<std::uint32_t>(random() % 0x110000) / 4 * 4,
                      1 + static_cast<std::uint32_t>(random() % 40),
                      static_cast<std::uint8_t>(random() % 3 == 0 ? 0xFF : random() % 255)});
    }
    ExpectCoverage(args, data);
  }
}

}  // namespace

namespace {

// The block map reads the same facts: the block that the proprietary order reads only below
// its extent is fed, and its bytes beyond the extent are not counted as programmed.
TEST(Coverage, BlockMapCountsTheLinesRead) {
  TempDir dir;
  dir.Write("in.sx", SRecords({{0xC0000, 16, 0x00}, {0xBFFF0, 4, 0x12}}));
  const sProcessResult result =
      RunTolvane(Split("-t cf -m 0x360 -ba 0x40000 -hi 0x2 -ea hs -as 0 -s in.sx --map-file m.txt"),
                 dir.path());
  ASSERT_EQ(result.exitStatus, 0) << result.out;
  std::string row;
  for (std::istringstream in(dir.Read("m.txt")); std::getline(in, row);) {
    const std::vector<std::string> cells = Split(row);
    if (cells.size() > 2 && cells[0] == "high" && cells[1] == "1") {
      EXPECT_EQ(std::vector<std::string>(cells.end() - 3, cells.end()),
                (std::vector<std::string>{"yes", "yes", "4"}));
      return;
    }
  }
  ADD_FAILURE() << "no row of high block 1 in\n" << dir.Read("m.txt");
}

}  // namespace
