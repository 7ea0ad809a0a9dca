// ISO15693 tags as the other commands use them: the UID in both byte orders, the tag's memory
// layout from its system information, and block access.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "args.h"
#include "connection.h"

namespace cli {

inline constexpr int kVicinityUidSize = 8;
using VicinityUid = std::vector<unsigned char>;  // 8 bytes in wire order: least significant first

// The UID as people read it, most significant byte first ("E0 04 01 00 ..."); --wire-order shows
// the order the reader sends (and the deck writes) instead.
std::string ShownUid(const Args& args, const VicinityUid& wire);
std::string WireUid(const VicinityUid& wire);

// A UID typed most significant byte first, or in wire order with --wire-order. False after a
// usage error.
bool ParseVicinityUid(const Args& args, const std::string& text, VicinityUid& wire);

int SwitchTo15693(Connection& link);

// The tags in the field (one inventory), DSFID and UID each.
struct VicinityTag {
  int dsfid = 0;
  VicinityUid uid;
};
int InventoryTags(Connection& link, std::vector<VicinityTag>& tags);

// Blocks and their size from the system information; 4-byte blocks and 256 of them when the tag
// does not tell.
struct VicinityLayout {
  int blocks = 256;
  int block_size = 4;
};
int ReadLayout(Connection& link, const VicinityUid& uid, VicinityLayout& layout);

int ReadVicinityBlock(Connection& link, const VicinityUid& uid, int block, int size, unsigned char* data,
                      unsigned char* security);
// Blocks [first, first + count) into data (count x size bytes) and their security status bytes into
// security (count bytes, may be null): with `multiple`, multiple-block reads of as many blocks as
// one answer of the reader carries; a tag that refuses them (not supported) is read block by block
// from there on, and `multiple` is cleared. `done` (may be null) hears of each block read.
int ReadVicinityBlocks(Connection& link, const VicinityUid& uid, int first, int count, int size,
                       bool& multiple, unsigned char* data, unsigned char* security,
                       const std::function<void(int)>& done = nullptr);

int WriteVicinityBlock(Connection& link, const VicinityUid& uid, int block, int size,
                       const unsigned char* data);

}  // namespace cli
