#pragma once

#include <cstddef>
#include <cstdint>

#include "jet/format/PageFormat.h"

// Page 0. Offsets are of the unmasked image (see kMaskOffset).
namespace jet::headerpage {

constexpr size_t kMagic = 0x04;  // 16 bytes: kMagicText with its NUL
constexpr char kMagicText[16] = "Standard Jet DB";
constexpr size_t kVersion = 0x14;  // 1 byte
constexpr uint8_t kVersionJet4 = 1;
constexpr size_t kFreePagesMap = 0x18;      // row pointer of the global free-pages map
constexpr size_t kReleasedPagesMap = 0x1C;  // row pointer of the global released-pages map
constexpr size_t kSystemTdefPages = 0x20;   // 4 page numbers, 4 bytes each
constexpr size_t kSystemTdefCount = 4;
constexpr size_t kCodePage = 0x3C;        // 2 bytes
constexpr uint16_t kCodePageAnsi = 1252;  // what new files carry
constexpr size_t kDatabaseKey = 0x3E;     // 4 bytes; non-zero: pages are encoded with it
constexpr size_t kPassword = 0x42;        // UTF-16LE, masked a second time with the creation date
constexpr size_t kPasswordBytes = 40;
constexpr size_t kBuildStamp = 0x6A;           // 4 bytes, copied through
constexpr uint32_t kBuildStampValue = 0x11A6;  // what new files carry
constexpr size_t kSortOrder = 0x6E;            // 2 bytes, LCID of new Text/Memo columns
constexpr size_t kSortVersion = 0x71;          // 1 byte
constexpr size_t kCreationDate = 0x72;         // 8 bytes, OLE date
constexpr size_t kFormatStamp = 0x98;          // 4 bytes, always kFormatStampValue
constexpr uint32_t kFormatStampValue = 0x0654;
constexpr size_t kVersionText = 0x9C;  // kVersionTextValue with its NUL
constexpr char kVersionTextValue[4] = "4.0";
constexpr size_t kEncodingFlags = 0x298;  // 1 byte, outside the mask
// Encoding flags set by password-derived page encodings this engine does not read.
constexpr uint8_t kUnknownEncodingBits = 0x06;
// The commit-byte table: 2-byte slots to the end of the page; an idle slot is 00 01.
constexpr size_t kCommitTable = 0xE00;
constexpr size_t kCommitSlotSize = 2;
constexpr uint8_t kCommitSlotIdle = 0x01;  // its second byte

// Bytes kMaskOffset.. are XOR-ed with the RC4 keystream of kMaskKey.
constexpr size_t kMaskOffset = 0x18;
constexpr size_t kMaskLength = 128;
constexpr uint8_t kMaskKey[4] = {0xC7, 0xDA, 0x39, 0x6B};

// The fields follow one another as their widths say.
static_assert(kDatabaseKey == kCodePage + 2 && kPassword == kDatabaseKey + 4);
static_assert(kBuildStamp == kPassword + kPasswordBytes && kSortOrder == kBuildStamp + 4);
static_assert(kCreationDate == kSortVersion + 1 && kFormatStamp == kMaskOffset + kMaskLength);
static_assert(kVersionText == kFormatStamp + 4);

}  // namespace jet::headerpage
